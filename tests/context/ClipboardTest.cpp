#include "accessibility/DesktopScript.h"
#include "accessibility/TextSelectionManager.h"
#include "core/NotificationCenter.h"
#include "context/Clipboard.h"
#include "context/PasteService.h"
#include "support/FakeDesktop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace {

class ClipboardTest : public PlatformFake {
protected:
    // What the app shell posts when the change count moves: the general pasteboard is the object.
    static void tick()
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                                 &platform::current().pasteboard().changes());
    }
};

TEST_F(ClipboardTest, FollowsTheTextOnThePasteboard)
{
    desktop->pasteboard().setString(QStringLiteral("at start"));
    Clipboard clipboard;
    EXPECT_TRUE(clipboard.isObserving());
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("at start"));
    QSignalSpy spy(&clipboard, &Clipboard::currentTextChanged);

    desktop->pasteboard().setString(QStringLiteral("copied"));
    tick();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("copied"));

    // The same text copied again publishes nothing.
    desktop->pasteboard().setString(QStringLiteral("copied"));
    tick();
    EXPECT_EQ(spy.count(), 1);

    // An image only: no text.
    desktop->pasteboard().restore({{{QStringLiteral("image/png"), "png"}}});
    tick();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(clipboard.currentText());

    // A notification about another object or none, or another notification, is ignored.
    desktop->pasteboard().setString(QStringLiteral("later"));
    QObject other;
    NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"), &other);
    NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"));
    NotificationCenter::defaultCenter().post(QStringLiteral("somethingElse"),
                                             &platform::current().pasteboard().changes());
    EXPECT_EQ(spy.count(), 2);

    // Stopped: nothing more; started again: the next tick catches up.
    clipboard.stopObserving();
    tick();
    EXPECT_EQ(spy.count(), 2);
    clipboard.startObserving();
    clipboard.startObserving();
    tick();
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("later"));
}

TEST_F(ClipboardTest, PasswordManagerSecretsAreNeverTaken)
{
    const platform::PasteboardContents secret{{{platform::Pasteboard::stringType, "p4ssw0rd"},
                                               {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}};
    desktop->pasteboard().restore(secret);
    Clipboard clipboard;
    EXPECT_FALSE(clipboard.currentText());

    desktop->pasteboard().setString(QStringLiteral("plain"));
    tick();
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("plain"));
    desktop->pasteboard().restore(secret);
    tick();
    EXPECT_FALSE(clipboard.currentText());

    // Another hint value is not a secret.
    desktop->pasteboard().restore({{{platform::Pasteboard::stringType, "shown"},
                                    {QStringLiteral("x-kde-passwordManagerHint"), "public"}}});
    tick();
    EXPECT_EQ(clipboard.currentText(), QStringLiteral("shown"));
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
    tick();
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
