#include "accessibility/DesktopScript.h"
#include "context/PasteService.h"
#include "support/Eventually.h"
#include "support/FakeDesktop.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::AXError;
using Outcome = PasteService::Outcome;

class ReplaceSelectionTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        const auto editor = DesktopScript::launch(*desktop, 700, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        field = DesktopScript::focusControl(*desktop, editor, QStringLiteral("AXTextArea"), QStringLiteral("hello world"));
        ax().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QStringLiteral("hello")), true);
        ax().setSelection(field, QStringLiteral("hello"), {0, 5});
        desktop->pasteboard().setString(QStringLiteral("the user's clipboard"));
    }
    platform::fake::FakeAccessibility& ax() { return desktop->accessibility(); }
    QString fieldText() { return ax().attribute(field, QStringLiteral("AXValue"))->toString().value_or(QString()); }

    platform::Element field;
};

TEST_F(ReplaceSelectionTest, TheAnswerGoesInByTheRouteThatWorks)
{
    struct Case {
        const char* name;
        AXError writeError;    // what the application makes of the accessibility write
        bool vanish;           // the element is gone before the answer arrives
        bool trusted;
        bool keysCanBeMade;
        Outcome expected;
        const char* fieldAfter;
        bool pasteboardHoldsAnswer;
        int postedKeys;
    };
    const Case cases[] = {
        {"write taken", AXError::success, false, true, true, Outcome::written, "Good morning world", false, 0},
        // Answers the write as done and changes nothing: the paste replaces the selection.
        {"write ignored", AXError::cannotComplete, false, true, true, Outcome::pasted, "hello world", true, 2},
        // Takes text only from the keyboard (no accessible way to write).
        {"keyboard only", AXError::attributeUnsupported, false, true, true, Outcome::pasted, "hello world", true, 2},
        {"write ignored, no key events", AXError::cannotComplete, false, true, false, Outcome::failed, "hello world", true, 0},
        // A paste would land wherever the focus is now.
        {"element gone", AXError::success, true, true, true, Outcome::failed, nullptr, false, 0},
        {"no trust", AXError::success, false, false, true, Outcome::failed, "hello world", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ax().setTextWriteError(field, c.writeError);
        if (c.vanish)
            ax().vanish(field);
        ax().setTrusted(c.trusted);
        desktop->keyEvents().setCreationFails(true, !c.keysCanBeMade);

        std::optional<Outcome> outcome;
        PasteService::shared().replaceSelectedText(field, QStringLiteral("Good morning"), nullptr,
                                                   [&outcome](Outcome o) { outcome = o; });
        // The application is asked in the background: never on the spot.
        EXPECT_FALSE(outcome);
        settleAccessibility();
        EXPECT_EQ(outcome, c.expected);

        ax().setTrusted(true);
        if (c.fieldAfter) {
            EXPECT_EQ(fieldText(), QString::fromUtf8(c.fieldAfter));
        }
        EXPECT_EQ(desktop->pasteboard().string(),
                  c.pasteboardHoldsAnswer ? QStringLiteral("Good morning") : QStringLiteral("the user's clipboard"));
        const auto posted = desktop->keyEvents().postedEvents();
        ASSERT_EQ(posted.size(), c.postedKeys);
        if (c.postedKeys > 0) {
            EXPECT_EQ(posted[0].event, (platform::KeyboardEvent{platform::keycode::v, true, platform::modifier::command,
                                                                platform::ownEventMarker}));
        }
    }
}

// An application that does not answer (a browser waiting for the clipboard the program owns)
// is never waited for: nothing is asked of it on the spot, the main loop keeps turning, and the
// replacement goes in once it answers; a caller gone by then is not called, and nothing is pasted
// for it.
TEST_F(ReplaceSelectionTest, AnApplicationThatDoesNotAnswerIsNeverWaitedFor)
{
    struct Case {
        const char* name;
        AXError writeError;
        bool callerLeaves;
        std::optional<Outcome> expected;
        const char* fieldAfter;
        int postedKeys;
    };
    const Case cases[] = {
        {"the write is taken once it answers", AXError::success, false, Outcome::written, "Good morning world", 0},
        {"the write is not taken: pasted once it answers", AXError::cannotComplete, false, Outcome::pasted,
         "hello world", 2},
        {"the caller is gone by then", AXError::cannotComplete, true, std::nullopt, "hello world", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ax().setTextWriteError(field, c.writeError);
        ax().setApplicationHangs(700, true);
        auto caller = std::make_unique<QObject>();
        std::optional<Outcome> outcome;
        PasteService::shared().replaceSelectedText(field, QStringLiteral("Good morning"), caller.get(),
                                                   [&outcome](Outcome o) { outcome = o; });
        int turns = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&turns] { ++turns; });
        ticks.start(0);
        EXPECT_EVENTUALLY(turns >= 20);
        ticks.stop();
        EXPECT_EQ(ax().callsWhileHung(), 0);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(ax().pendingBackgroundReads(), 1);

        if (c.callerLeaves)
            caller.reset();
        ax().setApplicationHangs(700, false);
        settleAccessibility();
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(fieldText(), QString::fromUtf8(c.fieldAfter));
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), c.postedKeys);
    }
}

TEST_F(ReplaceSelectionTest, PasteSaysWhetherItsKeyStrokeWentOut)
{
    EXPECT_TRUE(PasteService::shared().paste(QStringLiteral("a")));
    desktop->keyEvents().setCreationFails(true, true);
    EXPECT_FALSE(PasteService::shared().paste(QStringLiteral("b")));
    EXPECT_EQ(desktop->pasteboard().string(), QStringLiteral("b"));
}

} // namespace
