// What the Result page paints while an answer streams in: a chunk repaints what it changed
// (the answer's new lines, what moved), never the whole page, and what it leaves alone still
// shows what a full repaint would.
#include "support/Eventually.h"
#include "ResultTestSupport.h"

#include "result/MarkdownView.h"
#include "result/MessageResponseView.h"
#include "result/ScrollToBottomButton.h"
#include "result/StopButton.h"
#include "result/ReferencedTextView.h"
#include "result/UserMessageView.h"
#include "ui/FloatingShadow.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <functional>

namespace {

// Every area painted in `window` while it records, in the window's coordinates.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) {
                painted += static_cast<QPaintEvent*>(event)->region().translated(
                    widget->mapTo(m_window, QPoint(0, 0)));

            }
        }
        return false;
    }

private:
    QWidget* m_window;
};

std::string describe(const QRegion& region)
{
    QString text;
    for (const QRect& rect : region)
        text += QStringLiteral("(%1,%2 %3x%4) ").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    return text.toStdString();
}

qint64 areaOf(const QRegion& region)
{
    qint64 area = 0;
    for (const QRect& rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

// `lines` lines of C++, numbered from `from`.
QString codeLines(int from, int lines)
{
    QString code;
    for (int i = from; i < from + lines; ++i)
        code += QStringLiteral("    total += values[%1] * 2; // sum\n").arg(i);
    return code;
}

// Rows [from, from + count) of a table of three columns of words, its head before the first:
// numbered alike, so that no row changes the columns' widths.
QString tableRows(int from, int count)
{
    QString rows = from == 0 ? QStringLiteral("| Name | Kind | Notes |\n|------|:----:|-------|\n") : QString();
    for (int i = from; i < from + count; ++i)
        rows += QStringLiteral("| entry %1 | plain | a note of a few words on entry %1 |\n").arg(i, 4, 10, QLatin1Char('0'));
    return rows;
}

class ResultPainting : public ResultPageFixture {
protected:
    void SetUp() override
    {
        ResultPageFixture::SetUp();
        Appearances::overrideForTesting(Appearance::light);
    }
    void TearDown() override
    {
        ResultPageFixture::TearDown();
        Appearances::overrideForTesting(std::nullopt);
    }

    MessageResponseView* answer() const
    {
        return page ? qobject_cast<MessageResponseView*>(page->messageRows().value(1)) : nullptr;
    }

    // Sends `text` as the gateway's next chunk and returns once the answer shows it, painted,
    // with the floating buttons done coming or going.
    void receive(const QString& text)
    {
        received += text;
        stream(text);
        EXPECT_EVENTUALLY(answer() && answer()->markdownView()->content() == received);
        settle();
    }
    void settle()
    {
        const auto still = [](QAbstractButton* button, qreal presence) {
            return !button->isVisible() || presence == 1.0;
        };
        EXPECT_EVENTUALLY(still(page->stopButton(), page->stopButton()->presence())
                                     && still(page->scrollToBottomButton(), page->scrollToBottomButton()->presence()));
        // Layouts settle over several turns of the event loop, each posting the next, and the
        // paint comes after them: until the page paints nothing for a while and for several
        // turns (a busy machine may run a single turn in the while).
        for (int i = 0; i < 1000; ++i) {
            PaintRecorder quiet(page.get());
            eventually::runFor(30);
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
            if (quiet.painted.isEmpty())
                break;
        }
    }

    // Where the conversation shows (its scroll bar, drawn by the toolkit, left out), in the window.
    QRect conversationArea() const
    {
        QWidget* viewport = page->conversationView()->viewport();
        return {viewport->mapTo(page.get(), QPoint(0, 0)), viewport->size()};
    }
    // The conversation as it was last painted, piece by piece.
    QImage shownConversation() const
    {
        const QPixmap shown = page->screen()->grabWindow(page->windowHandle()->winId());
        const QRect area = conversationArea();
        return shown.toImage().copy(QRect(area.topLeft() * shown.devicePixelRatio(), area.size() * shown.devicePixelRatio()));
    }
    // Whether the conversation as painted piece by piece shows what painting the whole window
    // again does.
    bool showsAsRepainted()
    {
        const QImage shown = shownConversation();
        const QImage repainted = page->grab(conversationArea()).toImage().convertToFormat(shown.format());
        if (shown == repainted)
            return true;
        if (const QString directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR"); !directory.isEmpty()) {
            shown.save(directory + QStringLiteral("/stale-shown.png"));
            repainted.save(directory + QStringLiteral("/stale-repainted.png"));
        }
        return false;
    }

    QString received;
};

} // namespace

// A chunk paints what it adds and what it moves, not what the page shows: where the answer's
// growing end is below what is shown, the scroll bar; where it is in view, its changed and new
// lines, the code block's bottom edge and the rows below the answer, about a fifth of the page
// here. Every chunk used to repaint the whole conversation (the answer's rows are resized at
// each chunk, and a resized row painted itself whole).
TEST_F(ResultPainting, AChunkPaintsWhatItChangedNotThePage)
{
    const auto words = [](int from, int count) {
        QString text;
        for (int i = from; i < from + count; ++i)
            text += QStringLiteral("word%1 ").arg(i);
        return text;
    };
    struct Case {
        const char* name;
        QString before;
        std::function<QString(int)> chunk;
        bool scrolledToEnd;
        bool endInView;
        double mostOfShown; // of the conversation's area, one chunk may paint
    };
    const Case cases[] = {
        // Not highlighted: code given whole that highlighting has not caught up with yet
        // colours lines in view at the next chunks.
        {"code, growing end below what is shown", QStringLiteral("Some code:\n\n```\n") + codeLines(0, 200),
         [](int i) { return codeLines(200 + i, 1); }, false, false, 0.05},
        {"code, growing end in view", QStringLiteral("Some code:\n\n```cpp\n") + codeLines(0, 3),
         [](int i) { return codeLines(3 + i, 1); }, false, true, 0.3},
        {"long paragraph, growing end below what is shown", words(0, 800), [&](int i) { return words(800 + 3 * i, 3); },
         false, false, 0.05},
        {"long paragraph, growing end in view", words(0, 800), [&](int i) { return words(800 + 3 * i, 3); }, true,
         true, 0.3},
        // A table grows by rows under the ones shown; every chunk repainted all the rows in view
        // (and the floating buttons over them). Of labels up to a thousand cells, plain text above.
        {"table of labels, growing rows below what is shown", tableRows(0, 100), [](int i) { return tableRows(100 + i, 1); },
         false, false, 0.05},
        {"big table, growing rows below what is shown", tableRows(0, 400), [](int i) { return tableRows(400 + i, 1); },
         false, false, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        open();
        receive(c.before);
        if (c.scrolledToEnd) {
            page->scrollToBottom();
            // It glides there: the chunks come once it has arrived.
            EXPECT_EVENTUALLY(!page->isScrollingToBottom());
            settle();
        }
        const QRect shown = conversationArea();
        for (int chunk = 0; chunk < 3; ++chunk) {
            PaintRecorder recorder(page.get());
            receive(c.chunk(chunk));
            if (c.endInView) {
                EXPECT_FALSE((recorder.painted & shown).isEmpty()) << "chunk " << chunk << " painted nothing";
            }
            const qint64 painted = areaOf(recorder.painted & shown);
            EXPECT_LT(double(painted), c.mostOfShown * double(areaOf(shown)))
                << "chunk " << chunk << " painted " << painted << " of " << areaOf(shown) << " shown: "
                << describe(recorder.painted & shown);
        }
        EXPECT_TRUE(showsAsRepainted());
        finish();
        page.reset();
        drainMainThread();
    }
}

// A chunk of a long answer whose growing end is below what is shown paints nothing at all: the
// page's scroll bar, whose handle is at its smallest length, looks the same after it. The bar
// repainted itself whole (and the page's background under it) at every chunk, a quarter of a
// prose chunk's CPU. What is shown, the bar included, is still what a full repaint shows.
TEST_F(ResultPainting, AChunkOfALongAnswerBelowWhatIsShownPaintsNothing)
{
    const auto paragraph = [](int i) {
        return QStringLiteral("Paragraph %1 explains one point in a few sentences. It has *emphasis*, a "
                              "[link](https://example.com/%1) and `code`. The last sentence closes the point.\n\n")
            .arg(i);
    };
    QString before;
    for (int i = 0; i < 150; ++i)
        before += paragraph(i);
    open();
    receive(before + QStringLiteral("The last paragraph grows"));
    QScrollBar* bar = page->conversationView()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->value(), 0);
    // Each long enough to add a line: the page grows at each.
    const QStringList chunks = {
        QStringLiteral(" by plain words that go on for a while, enough of them to fill a whole line of the page and more"),
        QStringLiteral(" and then by words with *some* markup in them, enough of them to fill another line of the page.\n\n"),
        paragraph(150), paragraph(151)};
    for (const QString& chunk : chunks) {
        SCOPED_TRACE(chunk.toStdString());
        const int maximum = bar->maximum();
        PaintRecorder recorder(page.get());
        receive(chunk);
        EXPECT_GT(bar->maximum(), maximum); // the page grew
        EXPECT_TRUE(recorder.painted.isEmpty()) << describe(recorder.painted);
    }
    const QRect barArea(bar->mapTo(page.get(), QPoint(0, 0)), bar->size());
    const QPixmap window = page->screen()->grabWindow(page->windowHandle()->winId());
    const qreal ratio = window.devicePixelRatio();
    const QImage shownBar = window.toImage().copy(QRect(barArea.topLeft() * ratio, barArea.size() * ratio));
    EXPECT_EQ(shownBar, page->grab(barArea).toImage().convertToFormat(shownBar.format()));
    EXPECT_TRUE(showsAsRepainted());
    finish();
}

// What a chunk does not repaint still shows what a repaint of everything would: the code
// block's outline at its new bottom and no trace of the old one, the rows below the answer
// at their new place, the floating buttons without trails.
TEST_F(ResultPainting, WhatChunksLeaveShowsWhatAFullRepaintWould)
{
    open();
    receive(QStringLiteral("A paragraph before the code.\n\n```cpp\n") + codeLines(0, 2));
    for (int chunk = 0; chunk < 6; ++chunk) {
        receive(codeLines(2 + chunk, 1));
        ASSERT_TRUE(showsAsRepainted()) << "after chunk " << chunk;
    }
    // The block closes, prose follows it, the answer ends (the Stop button goes, the action
    // bar comes).
    receive(QStringLiteral("```\n\nAnd a last paragraph after it."));
    EXPECT_TRUE(showsAsRepainted());
    finish();
    settle();
    EXPECT_TRUE(showsAsRepainted());
}

// The floating buttons' shadow is blurred once and drawn from there: the Stop button over a
// streaming answer is painted again with every chunk under it, and coming in it is painted at
// every frame; each of those blurred its shadow again. It still fades with the button.
TEST_F(ResultPainting, TheFloatingButtonsShadowIsBlurredOnceAndFadesWithTheButton)
{
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    host.resize(200, 100);
    StopButton stop([] {}, &host);
    ScrollToBottomButton scroll([] {}, &host);
    stop.move(20, 30);
    scroll.move(140, 30);
    host.show();
    drainMainThread();

    struct Button {
        QWidget* button;
        FloatingShadow* shadow;
        std::function<void(qreal)> setPresence;
    };
    const Button buttons[] = {
        {&stop, stop.shadow(), [&](qreal presence) { stop.setPresence(presence); }},
        {&scroll, scroll.shadow(), [&](qreal presence) { scroll.setPresence(presence); }},
    };
    for (const auto& [button, shadow, setPresence] : buttons) {
        SCOPED_TRACE(button->metaObject()->className());
        // Just below the button's bottom edge, in the middle: the shadow, cast down.
        const QPoint below(button->x() + button->width() / 2, button->y() + button->height() + 1);
        const auto shadeAt = [&](qreal presence) {
            setPresence(presence);
            return 255 - qGray(host.grab().toImage().pixel(below));
        };
        const int full = shadeAt(1);
        const qint64 made = shadow->shadowImage(button->size(), host.devicePixelRatioF()).cacheKey();
        const int half = shadeAt(0.5);
        const int gone = shadeAt(0);
        EXPECT_EQ(shadeAt(1), full);
        EXPECT_EQ(shadow->shadowImage(button->size(), host.devicePixelRatioF()).cacheKey(), made)
            << "the shadow was blurred again";
        EXPECT_GT(full, 8) << "no shadow under the button";
        EXPECT_GT(full, half);
        EXPECT_GT(half, gone);
        EXPECT_EQ(gone, 0);
    }
    // Another colour (the appearance changed) is blurred anew.
    const qint64 light = stop.shadow()->shadowImage(stop.size(), host.devicePixelRatioF()).cacheKey();
    stop.shadow()->setColor(Qt::white);
    EXPECT_NE(stop.shadow()->shadowImage(stop.size(), host.devicePixelRatioF()).cacheKey(), light);
}

namespace {

bool tinted(const QColor& color, const QColor& background)
{
    return qAbs(color.red() - background.red()) + qAbs(color.green() - background.green())
        + qAbs(color.blue() - background.blue()) > 6;
}

} // namespace

// The error row's padding (12 above, 8 + 36 at the leading side) lies around its red box, on
// the page: the box starts where the padding ends.
TEST_F(ResultPainting, TheErrorRowsPaddingLiesOutsideItsRedBox)
{
    open();
    finish(ChatError::timedOut());
    ASSERT_NE(page->errorRow(), nullptr);
    settle();
    QWidget* content = page->conversationView()->widget();
    const QList<QWidget*> rows = page->messageRows();
    ASSERT_FALSE(rows.isEmpty());
    // Where the box must start, in the page: the content's 16-point padding and the row's 44
    // at the leading side; the 20-point spacing after the last message and the row's 12 above.
    const QPoint origin = content->mapTo(page.get(), QPoint(0, 0));
    const int left = origin.x() + 16 + 44;
    const int top = rows.last()->mapTo(page.get(), QPoint(0, rows.last()->height())).y() + 20 + 12;
    const QRect box(page->errorRow()->mapTo(page.get(), QPoint(0, 0)), page->errorRow()->size());
    const QImage shown = page->grab().toImage();
    const QColor background = shown.pixelColor(origin.x() + 4, box.center().y());
    struct Case {
        const char* where;
        QPoint at;
        bool red;
    };
    const Case cases[] = {
        {"in the leading padding", {left - 4, box.center().y()}, false},
        {"halfway through the leading padding", {left - 22, box.center().y()}, false},
        {"in the padding above", {left + 40, top - 4}, false},
        {"just inside the box's leading edge", {left + 4, box.center().y()}, true},
        {"just inside the box's top edge", {left + 40, top + 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QColor color = shown.pixelColor(c.at);
        EXPECT_EQ(tinted(color, background), c.red) << color.name().toStdString() << " on "
                                                    << background.name().toStdString();
    }
    EXPECT_EQ(box.left(), left);
    EXPECT_EQ(box.top(), top);
    EXPECT_GE(box.height(), 40) << "the box itself is at least 40 high";
}

// The quoted context under the command sits on a plate with corners of radius 8: the bubble's
// colour shows in the plate's corners, the plate's own along its edges.
TEST_F(ResultPainting, TheQuotedTextsPlateHasRoundCorners)
{
    open(explainCommand(QStringLiteral("The committee met on Tuesday.")));
    finish();
    settle();
    auto* user = qobject_cast<UserMessageView*>(page->messageRows().value(0));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->referencedTextView(), nullptr);
    QWidget* plate = user->referencedTextView()->parentWidget();
    const QRect area(plate->mapTo(page.get(), QPoint(0, 0)), plate->size());
    const QImage shown = page->grab().toImage();
    // The bubble's padding beside the plate, and the plate's own padding inside its edge.
    const QColor bubble = shown.pixelColor(area.left() - 4, area.center().y());
    const QColor material = shown.pixelColor(area.left() + 5, area.center().y());
    ASSERT_TRUE(tinted(bubble, material)) << "the plate shows against the bubble";
    const QPoint corners[] = {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()};
    for (const QPoint& corner : corners) {
        SCOPED_TRACE(testing::Message() << corner.x() - area.left() << "," << corner.y() - area.top());
        EXPECT_TRUE(near(shown.pixelColor(corner), bubble, 6));
    }
}
