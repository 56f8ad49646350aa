/*
 * Tests the follow-up field of a result page: Return sends, Shift+Return breaks the line, blank
 * text stays unsent, the button cancels while an answer streams, and the field grows and takes its
 * fill from the appearance. The fixture's input() builds the page on first use with one finished
 * answer, so each test starts with one logged call. type() and press() drive keys into the field's
 * text view. Only press() drains the main thread, so a send deferred to the event loop has run
 * before the next check. lastSentUserText() reads the newest user message of the last logged call.
 */
#include "ResultTestSupport.h"

#include "result/MessageInputView.h"
#include "ui/AppTheme.h"
#include "ui/SelfSizingTextView.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The follow-up field of a page whose first answer has finished.
class MessageInputViewTest : public ResultPageFixture {
protected:
    // The page is built only when missing: it is opened, "First" is streamed and the answer
    // finished, which logs the first call. Resetting page makes the next call build a fresh one.
    MessageInputView& input()
    {
        if (!page) {
            open();
            stream(QStringLiteral("First"));
            finish();
        }
        return *page->messageInput();
    }
    void type(const QString& text) { QTest::keyClicks(input().textView(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(input().textView(), key, modifiers);
        drainMainThread();
    }
    QString lastSentUserText()
    {
        // Walks the messages newest first and returns the latest user text, or an empty string if
        // the last call has none.
        const auto& messages = lastCall().query.messages;
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->role == ChatRole::user)
                return it->content;
        }
        return {};
    }
};

TEST_F(MessageInputViewTest, ReturnSendsTheTextAsTypedAndClearsTheField)
{
    input().textView()->setFocus();
    type(QStringLiteral("  more please "));
    press(Qt::Key_Return);
    // One call from building the page, one from this send.
    ASSERT_EQ(log->calls.size(), 2u);
    // Leading and trailing spaces survive, so the text is not trimmed before sending.
    EXPECT_EQ(lastSentUserText(), QStringLiteral("  more please "));
    EXPECT_EQ(input().text(), QString());
    EXPECT_FALSE(input().sendButton()->isEnabled());
}

TEST_F(MessageInputViewTest, ShiftReturnInsertsALineBreakAndSendsNothing)
{
    type(QStringLiteral("one"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("two"));
    EXPECT_EQ(input().text(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST_F(MessageInputViewTest, BlankTextIsNeverSentAndStays)
{
    EXPECT_FALSE(input().sendButton()->isEnabled());
    // A disabled button is drawn gray.
    EXPECT_EQ(input().sendButtonColor(), KitColor::gray(0.8));
    press(Qt::Key_Return);
    type(QStringLiteral("   "));
    EXPECT_TRUE(input().sendButton()->isEnabled()) << "white space enables the button";
    EXPECT_EQ(input().sendButtonColor(), NamedColor::themeColor());
    // Neither Return nor a click sends text that is only spaces, and the field keeps it.
    press(Qt::Key_Return);
    input().sendButton()->click();
    drainMainThread();
    EXPECT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(input().text(), QStringLiteral("   "));
}

TEST_F(MessageInputViewTest, WhileStreamingReturnWaitsAndTheButtonCancels)
{
    type(QStringLiteral("question"));
    press(Qt::Key_Return);
    ASSERT_EQ(log->calls.size(), 2u);
    // The answer to "question" is never finished here, so it is still streaming.
    ASSERT_TRUE(page->chat()->isReceiving());

    type(QStringLiteral("next"));
    press(Qt::Key_Return);
    EXPECT_EQ(log->calls.size(), 2u) << "Return does nothing while an answer streams";
    EXPECT_EQ(input().text(), QStringLiteral("next"));

    // While receiving, the button cancels rather than sends; the next click, once nothing streams,
    // sends "next" as the third call.
    input().sendButton()->click();
    drainMainThread();
    EXPECT_TRUE(lastCall().cancelled);
    EXPECT_EQ(input().text(), QStringLiteral("next")) << "cancelling keeps the typed text";

    input().sendButton()->click();
    drainMainThread();
    ASSERT_EQ(log->calls.size(), 3u);
    EXPECT_EQ(lastSentUserText(), QStringLiteral("next"));
    EXPECT_EQ(input().text(), QString());
}

// Two sends asked for before the first deferred send has run: the first sends the text, the
// second finds the field empty and the answer streaming, and sends nothing.
TEST_F(MessageInputViewTest, SecondSendBeforeTheFirstRanSendsNothing)
{
    struct Case {
        const char* name;
        bool firstByKey;
        bool secondByKey;
    };
    const Case cases[] = {
        {"Return twice", true, true},
        {"Return, then a click", true, false},
        {"a click, then Return", false, true},
        {"two clicks", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the page and draining lets input() build a new page inside type(). That logs
        // one call after the clear, which is why before is 1.
        page.reset();
        drainMainThread();
        log->calls.clear();
        type(QStringLiteral("once"));
        const size_t before = log->calls.size();
        ASSERT_EQ(before, 1u);
        // Each pair of ways to send is fired back to back, and only then is the main thread
        // drained.
        for (const bool byKey : {c.firstByKey, c.secondByKey}) {
            // No turn of the event loop in between: both land before the deferred send.
            if (byKey)
                QTest::keyClick(input().textView(), Qt::Key_Return);
            else
                input().sendButton()->click();
        }
        drainMainThread();
        ASSERT_EQ(log->calls.size(), before + 1) << "exactly one message is sent";
        EXPECT_EQ(lastSentUserText(), QStringLiteral("once"));
        EXPECT_FALSE(lastCall().cancelled) << "the answer is not restarted";
        EXPECT_TRUE(page->chat()->isReceiving());
        EXPECT_EQ(page->chat()->conversation()->messages().size(), 5)
            << "system, user, first answer, the follow-up and its placeholder answer";
        EXPECT_EQ(input().text(), QString());
    }
}

TEST_F(MessageInputViewTest, GrowsWithItsTextUpToTwoHundredPoints)
{
    const int oneLine = input().height();
    QString many;
    for (int i = 0; i < 40; ++i)
        many += QStringLiteral("line\n");
    input().setText(many);
    drainMainThread();
    // Forty lines would be far taller than the cap, so the height must stop within maxHeight plus
    // 12 yet still exceed the one-line height.
    EXPECT_LE(input().height(), MessageInputView::maxHeight + 2 * 6);
    EXPECT_GT(input().height(), oneLine);
}

TEST_F(MessageInputViewTest, FillFollowsTheAppearance)
{
    Appearances::overrideForTesting(Appearance::dark);
    EXPECT_EQ(MessageInputView::backgroundColor(), KitColor::black(0.05));
    Appearances::overrideForTesting(Appearance::light);
    EXPECT_EQ(MessageInputView::backgroundColor(), KitColor::white(0.1));
    // Clearing the override restores the normal appearance for the tests that follow.
    Appearances::overrideForTesting(std::nullopt);
}

} // namespace
