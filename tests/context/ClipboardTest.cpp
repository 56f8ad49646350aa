#include "accessibility/DesktopScript.h"
#include "accessibility/TextSelectionManager.h"
#include "core/NotificationCenter.h"
#include "context/Clipboard.h"
#include "context/PasteService.h"
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace {

class ClipboardTest : public PlatformFake {
protected:
    // What the app shell posts when the change count moves: the general pasteboard is the object.
    static void post()
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                                 &platform::current().pasteboard().changes());
    }
    // Lets in the answers the pasteboard has given to the clipboard's background reads.
    static void answered(Clipboard& clipboard) { QCoreApplication::sendPostedEvents(&clipboard); }
    // A change noticed and its read answered.
    static void tick(Clipboard& clipboard)
    {
        post();
        answered(clipboard);
    }
};

TEST_F(ClipboardTest, FollowsTheTextOnThePasteboard)
{
    desktop->pasteboard().setString(QStringLiteral("at start"));
    Clipboard clipboard;
    EXPECT_TRUE(clipboard.isObserving());
    answered(clipboard);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("at start"));
    QSignalSpy spy(&clipboard, &Clipboard::currentTextChanged);

    desktop->pasteboard().setString(QStringLiteral("copied"));
    tick(clipboard);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("copied"));

    // The same text copied again publishes nothing.
    desktop->pasteboard().setString(QStringLiteral("copied"));
    tick(clipboard);
    EXPECT_EQ(spy.count(), 1);

    // An image only: no text.
    desktop->pasteboard().restore({{{QStringLiteral("image/png"), "png"}}});
    tick(clipboard);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(clipboard.currentText());

    // A notification about another object or none, or another notification, is ignored.
    desktop->pasteboard().setString(QStringLiteral("later"));
    QObject other;
    NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"), &other);
    NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"));
    NotificationCenter::defaultCenter().post(QStringLiteral("somethingElse"),
                                             &platform::current().pasteboard().changes());
    answered(clipboard);
    EXPECT_EQ(spy.count(), 2);

    // Stopped: nothing more; started again: the next tick catches up.
    clipboard.stopObserving();
    tick(clipboard);
    EXPECT_EQ(spy.count(), 2);
    clipboard.startObserving();
    clipboard.startObserving();
    tick(clipboard);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("later"));
}

TEST_F(ClipboardTest, PasswordManagerSecretsAreNeverTaken)
{
    const platform::PasteboardContents secret{{{platform::Pasteboard::stringType, "p4ssw0rd"},
                                               {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}};
    desktop->pasteboard().restore(secret);
    Clipboard clipboard;
    answered(clipboard);
    EXPECT_FALSE(clipboard.currentText());

    desktop->pasteboard().setString(QStringLiteral("plain"));
    tick(clipboard);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("plain"));
    desktop->pasteboard().restore(secret);
    tick(clipboard);
    EXPECT_FALSE(clipboard.currentText());

    // Another hint value is not a secret.
    desktop->pasteboard().restore({{{platform::Pasteboard::stringType, "shown"},
                                    {QStringLiteral("x-kde-passwordManagerHint"), "public"}}});
    tick(clipboard);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("shown"));
}

// The pasteboard's owner may take long to answer: the text changes only once it has, and the
// answer about older contents never replaces the text of a newer change, whatever the order
// the answers come in. A secret is never offered, also when its answer comes last.
TEST_F(ClipboardTest, TheTextIsTheLatestChangesOnceAnswered)
{
    using Held = QList<int>; // the order the owner answers the held reads in (0: the first asked)
    const platform::PasteboardContents secret{{{platform::Pasteboard::stringType, "p4ssw0rd"},
                                               {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}};
    const struct {
        const char* name;
        QList<platform::PasteboardContents> copies; // one change each, after the first read
        Held answers;
        std::optional<QString> expected;
        int published; // changes of currentText
    } cases[] = {
        {"in order", {DesktopScript::textContents(QStringLiteral("older")), DesktopScript::textContents(QStringLiteral("newer"))},
         {0, 0, 0}, QStringLiteral("newer"), 1},
        {"newest first", {DesktopScript::textContents(QStringLiteral("older")), DesktopScript::textContents(QStringLiteral("newer"))},
         {2, 1, 0}, QStringLiteral("newer"), 1},
        {"older ones around the newest", {DesktopScript::textContents(QStringLiteral("older")), DesktopScript::textContents(QStringLiteral("newer"))},
         {0, 1, 0}, QStringLiteral("newer"), 1},
        {"secret last", {DesktopScript::textContents(QStringLiteral("shown")), secret}, {2, 0, 0}, std::nullopt, 0},
        {"secret answered late", {secret, DesktopScript::textContents(QStringLiteral("shown"))}, {2, 1, 0}, QStringLiteral("shown"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->pasteboard().clearContents();
        desktop->pasteboard().setHoldsAnswers(true);
        Clipboard clipboard;
        QSignalSpy spy(&clipboard, &Clipboard::currentTextChanged);
        for (const platform::PasteboardContents& contents : c.copies) {
            desktop->pasteboard().restore(contents);
            post();
        }
        ASSERT_EQ(desktop->pasteboard().heldReadCount(), c.copies.size() + 1);

        // The main loop turns while the owner holds its answers: nothing changes.
        QCoreApplication::processEvents();
        answered(clipboard);
        EXPECT_FALSE(clipboard.currentText());
        EXPECT_EQ(spy.count(), 0);

        for (const int index : c.answers) {
            desktop->pasteboard().answerHeldRead(index);
            answered(clipboard);
            // Never a secret's text, and never an older change's on top of a newer one's.
            EXPECT_NE(clipboard.currentText(), QStringLiteral("p4ssw0rd"));
            if (spy.count() > 0) {
                EXPECT_EQ(clipboard.currentText(), c.expected);
            }
        }
        EXPECT_EQ(desktop->pasteboard().heldReadCount(), 0);
        EXPECT_EQ(clipboard.currentText(), c.expected);
        EXPECT_EQ(spy.count(), c.published);
        desktop->pasteboard().setHoldsAnswers(false);
    }
}

TEST_F(ClipboardTest, PasteWritesTheTextAndPostsAMarkedPaste)
{
    Clipboard clipboard;
    desktop->pasteboard().restore({{{QStringLiteral("image/png"), "png"}, {platform::Pasteboard::stringType, "old"}}});
    PasteService::shared().paste(QStringLiteral("the answer"));
    EXPECT_EQ(desktop->pasteboard().snapshot(), DesktopScript::textContents(QStringLiteral("the answer")));

    const auto posted = desktop->keyEvents().postedEvents();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].event, (platform::KeyboardEvent{platform::keycode::v, true, platform::modifier::command, platform::ownEventMarker}));
    EXPECT_EQ(posted[1].event, (platform::KeyboardEvent{platform::keycode::v, false, platform::modifier::command, 0}));
    EXPECT_EQ(posted[0].tap, platform::EventTapLocation::session);

    // The next tick of the pasteboard timer makes it the clipboard text.
    tick(clipboard);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("the answer"));
}

TEST_F(ClipboardTest, PasteStopsWhereKeyEventsCannotBeMade)
{
    desktop->keyEvents().setCreationFails(true, true);
    PasteService::shared().paste(QStringLiteral("kept"));
    EXPECT_EQ(desktop->pasteboard().string(), QStringLiteral("kept"));
    EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());

    desktop->keyEvents().setCreationFails(true, false);
    desktop->keyEvents().setCreationFails(false, true);
    PasteService::shared().paste(QStringLiteral("down only"));
    ASSERT_EQ(desktop->keyEvents().postedEvents().size(), 1);
    EXPECT_TRUE(desktop->keyEvents().postedEvents()[0].event.keyDown);
}

TEST_F(ClipboardTest, ThePastedKeyStrokeNeverReachesTheSelectionStateMachine)
{
    const auto editor = DesktopScript::launch(*desktop, 900, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    DesktopScript::focusControl(*desktop, editor, QStringLiteral("AXTextArea"), QStringLiteral("text"));
    TextSelectionManager selection;
    selection.installSelectionMonitor();
    QSignalSpy published(&selection, &TextSelectionManager::selectedTextContextChanged);
    PasteService::shared().paste(QStringLiteral("answer"));
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(selection.handledEventCount(), 0);
}

TEST_F(ClipboardTest, PasteFromAnotherThread)
{
    std::thread worker([] { PasteService::shared().paste(QStringLiteral("from the network thread")); });
    worker.join();
    EXPECT_EQ(desktop->pasteboard().string(), QStringLiteral("from the network thread"));
    EXPECT_EQ(desktop->keyEvents().postedEvents().size(), 2);
}

} // namespace
