/*
 * Tests a text view that takes its width from its layout and sets its own height from its text,
 * wrapping long lines and scrolling past a maximum height. The fixture places one view in a
 * 300-wide column with a stretch under it, so the layout hands the view exactly its size hint in
 * height; settledHeight lets that layout catch up before a height is read. The tests cover growth
 * line by line, wrapping, Return against Shift-Return and input-method composition, plain-text
 * paste and drop, a two-way binding to an owner's value, and placeholder painting.
 */
#include "support/Eventually.h"
#include "UiTestSupport.h"
#include "ui/SelfSizingTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// The view in a 300-wide column, as an owner lays it out: it gets the width, and its own height.
class SelfSizingTextViewTest : public LightAppearance {
protected:
    // Zero margins make the view exactly as wide as the 300-wide window, and the stretch below
    // keeps it from filling the 600 height. Focus is set last so key clicks reach the view.
    void SetUp() override
    {
        LightAppearance::SetUp();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SelfSizingTextView;
        view->setInset({4, 8});
        layout->addWidget(view);
        layout->addStretch();
        window.resize(300, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, eventually::patienceMs));
        view->setFocus();
    }
    // The height the layout gives the view once it has settled.
    int settledHeight()
    {
        // A change of text may only post a layout request that a later pass of the event loop
        // carries out, so more than one pass is run before the height is read.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        return view->height();
    }
    QWidget window;
    SelfSizingTextView* view = nullptr;
};

TEST_F(SelfSizingTextViewTest, HeightFollowsTheTextLineByLine)
{
    // Successive lines are lineSpacing apart, which is the step each added line should add.
    const int lineHeight = QFontMetrics(view->font()).lineSpacing();
    const int one = settledHeight();
    // One line: about a line of text plus the vertical inset twice.
    EXPECT_NEAR(one, lineHeight + 16, 3);
    // With the stretch taking the spare room, the layout gives the view exactly its hint.
    EXPECT_EQ(view->sizeHint().height(), one);

    view->setText("first\nsecond");
    const int two = settledHeight();
    view->setText("first\nsecond\nthird");
    const int three = settledHeight();
    EXPECT_GT(two, one);
    // A constant step per line lets the thirty-line height below be computed as one line plus 29
    // steps.
    EXPECT_EQ(three - two, two - one) << "each line adds the same height";

    // Many lines grow without bound until a maximum is set; beyond it the text scrolls.
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QString("line %1").arg(i);
    view->setText(many.join('\n'));
    EXPECT_EQ(settledHeight(), one + 29 * (two - one));
    // Capping the height leaves the text taller than the view, so the vertical scroll bar gets a
    // positive range.
    view->setMaximumHeight(200);
    EXPECT_EQ(settledHeight(), 200);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);

    // Deleting lines by hand shrinks it again, down to one line.
    view->moveCursor(QTextCursor::End);
    // Twenty-seven rounds, each removing one line: select back to the start of the line and delete
    // it, then delete the break before it. 30 − 27 leaves three lines, so two breaks and the
    // three-line height.
    for (int i = 0; i < 27; ++i) {
        view->moveCursor(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        QTest::keyClick(view, Qt::Key_Backspace); // the line's text
        QTest::keyClick(view, Qt::Key_Backspace); // the line break
    }
    EXPECT_EQ(view->text().count('\n'), 2);
    EXPECT_EQ(settledHeight(), three);
    // Emptied text still keeps one line's height, not zero.
    view->selectAll();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->text(), "");
    EXPECT_EQ(settledHeight(), one);
}

TEST_F(SelfSizingTextViewTest, LongLinesWrapAtTheOfferedWidth)
{
    const int one = settledHeight();
    // Forty repeats make 200 characters, far more than a 300-wide column less its inset holds on
    // one line.
    view->setText(QString("word ").repeated(40));
    const int wrapped = settledHeight();
    EXPECT_GT(wrapped, one);
    window.resize(1200, 600);
    EXPECT_LT(settledHeight(), wrapped) << "a wider column needs fewer lines";
}

TEST_F(SelfSizingTextViewTest, ReturnSubmitsAndShiftReturnBreaksTheLine)
{
    // Both the submit action and the signal fire once per Return, and Return inserts nothing into
    // the text.
    int submits = 0;
    view->setOnSubmit([&] { ++submits; });
    QSignalSpy submitted(view, &SelfSizingTextView::submitted);
    QTest::keyClicks(view, "hello");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->text(), "hello");
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(submitted.count(), 1);

    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view, "world");
    EXPECT_EQ(view->text(), "hello\nworld") << "a real line break, not a line separator";
    // The Shift-Return and the typing after it do not submit.
    EXPECT_EQ(submits, 1);

    // Keypad Enter submits like Return.
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 2);

    // Without a submit action Return still inserts nothing.
    view->setOnSubmit({});
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->text(), "hello\nworld");
}

TEST_F(SelfSizingTextViewTest, ReturnDuringACompositionCommitsItInsteadOfSubmitting)
{
    QSignalSpy submitted(view, &SelfSizingTextView::submitted);
    // A preedit string with no attributes starts a composition; Return then belongs to the input
    // method and must not submit.
    QInputMethodEvent preedit("nihao", {});
    QApplication::sendEvent(view, &preedit);
    ASSERT_TRUE(view->isComposing());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 0);

    // A commit with no preedit ends the composition; only the committed string stays, the preedit
    // "nihao" does not.
    QInputMethodEvent commit;
    commit.setCommitString("你好");
    QApplication::sendEvent(view, &commit);
    EXPECT_FALSE(view->isComposing());
    EXPECT_EQ(view->text(), "你好");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(view->text(), "你好");
}

TEST_F(SelfSizingTextViewTest, RichPasteAndDropArriveAsPlainText)
{
    view->setText("keep REPLACE keep");
    QTextCursor cursor = view->textCursor();
    // Positions 5 to 12 select "REPLACE", so the paste replaces just that word.
    cursor.setPosition(5);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);

    // The clipboard takes ownership of the mime data. Both an HTML and a plain form are offered;
    // only the plain one may land.
    auto* mime = new QMimeData;
    mime->setHtml("<b>bold</b> <img src='x.png'> <i>text</i>");
    mime->setText("bold text");
    QApplication::clipboard()->setMimeData(mime);
    view->paste();
    EXPECT_EQ(view->text(), "keep bold text keep");
    EXPECT_FALSE(view->toHtml().contains("font-weight:700")) << "no formatting came along";
    EXPECT_FALSE(view->toHtml().contains("<img"));

    // Nothing plain on the clipboard (an image only): an ordinary paste, which adds nothing here.
    auto* image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    QApplication::clipboard()->setMimeData(image);
    view->paste();
    EXPECT_EQ(view->text(), "keep bold text keep");
}

TEST_F(SelfSizingTextViewTest, ADropGoesInAtTheDropPointAsPlainTextAndLeavesTheSelection)
{
    // Positions 5 to 13 select "SELECTED"; the drop below must neither replace nor remove it.
    view->setText("keep SELECTED keep");
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);

    QMimeData mime;
    mime.setHtml("<b>bold</b>");
    mime.setText("bold ");
    // At the very start of the text, from another program.
    const QPoint start(1, 2);
    // The enter event comes first so the drop is accepted; drag and drop events go to the
    // viewport, which is what receives them in a scroll area.
    QDragEnterEvent enter(start, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(QPointF(start), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(view->text(), "bold keep SELECTED keep");
    EXPECT_FALSE(view->toHtml().contains("font-weight:700"));
}

TEST_F(SelfSizingTextViewTest, TheBindingStaysInStepWithoutEchoes)
{
    // The owner's value lives in a local string; writes counts the binding's setter calls, so
    // echoes show up as extra writes.
    QString owned = "from the owner";
    int writes = 0;
    QStringList changes;
    view->setOnTextChange([&](const QString& text) { changes << text; });
    QSignalSpy edited(view, &SelfSizingTextView::textEdited);
    view->setBinding({[&] { return owned; }, [&](const QString& value) {
                          owned = value;
                          ++writes;
                      }});
    EXPECT_EQ(view->text(), "from the owner");
    EXPECT_EQ(writes, 0) << "taking the owner's value is not an edit";
    EXPECT_EQ(edited.count(), 0);

    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, "!");
    EXPECT_EQ(owned, "from the owner!");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(changes, QStringList{"from the owner!"});
    EXPECT_EQ(edited.count(), 1);

    // The owner pushes its (equal) value back: the caret stays where the user left it.
    QTextCursor caret = view->textCursor();
    caret.setPosition(4);
    view->setTextCursor(caret);
    // Syncing an equal value leaves the text untouched, so the caret set at 4 is kept.
    view->syncFromBinding();
    EXPECT_EQ(view->textCursor().position(), 4);
    EXPECT_EQ(writes, 1);

    // A different value replaces the text and is not echoed back.
    owned = "new\nvalue";
    const int before = settledHeight();
    view->syncFromBinding();
    EXPECT_EQ(view->text(), "new\nvalue");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_GT(settledHeight(), before);
}

TEST_F(SelfSizingTextViewTest, PlaceholderShowsOnlyWhileEmptyInThePlaceholderColour)
{
    view->setPlaceholder("Continue chatting...");
    QPalette p = view->palette();
    // A pure red placeholder colour makes its pixels easy to count against a white window.
    p.setColor(QPalette::PlaceholderText, QColor(255, 0, 0));
    view->setPalette(p);
    QPalette w = window.palette();
    w.setColor(QPalette::Window, Qt::white);
    window.setPalette(w);
    window.setAutoFillBackground(true);
    // Counts clearly red pixels in the window's grab of the view's area.
    auto redPixels = [&] {
        const QImage image = window.grab(view->geometry()).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 120 && c.blue() < 120;
            }
        return count;
    };
    EXPECT_TRUE(view->isShowingPlaceholder());
    EXPECT_GT(redPixels(), 20);
    // The background is clear: the owner's surface shows through the inset.
    EXPECT_TRUE(near(window.grab(view->geometry()).toImage().pixelColor(view->width() - 3, 2), Qt::white));
    view->setText("x");
    EXPECT_FALSE(view->isShowingPlaceholder());
    EXPECT_EQ(redPixels(), 0);
}
