// Long answers in a scroll area, as the Result page holds them: only the blocks in or near
// view have widgets, yet scrolling anywhere shows the right text where the user expects it.
#include "MarkdownTestSupport.h"
#include "result/CodeTextView.h"
#include "result/CodeTheme.h"
#include "result/MarkdownRenderer.h"
#include "support/FakeDesktop.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// What block `i` shows first.
QString blockMarker(int i)
{
    switch (i % 8) {
    case 3: return QStringLiteral("Heading %1").arg(i);
    case 5: return QStringLiteral("let value_%1 = %1").arg(i);
    case 6: return QStringLiteral("Quote %1").arg(i);
    case 7: return QStringLiteral("Item %1").arg(i);
    default: return QStringLiteral("Paragraph %1 says").arg(i);
    }
}

QString answer(int blocks)
{
    QString text;
    for (int i = 0; i < blocks; ++i)
        text += blockSource(i);
    return text;
}

// The text of a block's widget: its labels' shown text and its code.
QString shownBlockText(MarkdownBlockView* block)
{
    QStringList texts;
    for (QWidget* part : block->partWidgets()) {
        if (auto* code = qobject_cast<CodeBlockView*>(part))
            texts << code->code();
        else if (auto* label = qobject_cast<QLabel*>(part))
            texts << shownText(label->text());
        else if (auto* list = qobject_cast<MarkdownListView*>(part))
            texts << shownText(list->html());
    }
    return texts.join('\n');
}

// A Markdown view in a vertical scroll area that lays it out at the viewport's width.
struct ScrolledView {
    QScrollArea area;
    MarkdownView* view = nullptr;

    ScrolledView(int width, int height)
    {
        area.setWidgetResizable(true);
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        view = new MarkdownView;
        column->addWidget(view);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(width, height);
        area.show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    QScrollBar* bar() { return area.verticalScrollBar(); }
    // The top of `widget` in the viewport.
    int shownTop(QWidget* widget) { return widget->mapTo(area.viewport(), QPoint(0, 0)).y(); }
    // Scrolls block `index` to the top of the viewport.
    void scrollTo(qsizetype index)
    {
        bar()->setValue(view->mapTo(area.widget(), view->blockGeometry(index).topLeft()).y());
        settle();
    }
    // The block at the top edge of the viewport.
    qsizetype topBlock()
    {
        for (qsizetype i = 0; i < view->blockCount(); ++i) {
            MarkdownBlockView* block = view->blockWidget(i);
            if (block && shownTop(block) <= 0 && shownTop(block) + block->height() > 0)
                return i;
        }
        return -1;
    }
    // Made widgets must lie near the viewport: within this many points of it.
    bool widgetsOnlyNearView(int distance)
    {
        for (MarkdownBlockView* block : view->blockWidgets()) {
            const int top = shownTop(block);
            if (top + block->height() < -distance || top > area.viewport()->height() + distance)
                return false;
        }
        return true;
    }
};

class MarkdownScrolling : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        Appearances::overrideForTesting(Appearance::light);
    }
    void TearDown() override
    {
        Appearances::overrideForTesting(std::nullopt);
        PlatformFake::TearDown();
    }
};

constexpr int manyBlocks = 2000;

} // namespace

TEST_F(MarkdownScrolling, ManyBlocksHaveWidgetsOnlyNearViewAndScrollToAnyBlock)
{
    ScrolledView scrolled(500, 400);
    scrolled.view->setContent(answer(manyBlocks));
    ScrolledView::settle();
    ASSERT_EQ(scrolled.view->blockCount(), manyBlocks);
    EXPECT_LT(scrolled.view->blockWidgets().size(), 150);
    EXPECT_TRUE(scrolled.widgetsOnlyNearView(4 * 600));
    // The view is as tall as its blocks, measured or not, and the scroll area reaches all of it.
    const QRect last = scrolled.view->blockGeometry(manyBlocks - 1);
    EXPECT_EQ(scrolled.view->height(), last.bottom() + 1);
    EXPECT_GT(scrolled.view->height(), manyBlocks * 20);
    EXPECT_EQ(scrolled.bar()->maximum(), scrolled.area.widget()->height() - scrolled.area.viewport()->height());

    const QString screenshots = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
    for (const qsizetype index : {qsizetype(1000), qsizetype(1), qsizetype(1721), qsizetype(777), qsizetype(1605),
                                  qsizetype(manyBlocks - 20), qsizetype(0)}) {
        scrolled.scrollTo(index);
        MarkdownBlockView* block = scrolled.view->blockWidget(index);
        ASSERT_TRUE(block) << index;
        EXPECT_EQ(scrolled.topBlock(), index);
        EXPECT_EQ(scrolled.shownTop(block), 0) << index << ": the block scrolled to starts at the top";
        EXPECT_TRUE(shownBlockText(block).startsWith(blockMarker(int(index))))
            << index << ": " << shownBlockText(block).toStdString();
        EXPECT_TRUE(block->isVisible());
        EXPECT_LT(scrolled.view->blockWidgets().size(), 150) << index;
        EXPECT_TRUE(scrolled.widgetsOnlyNearView(4 * 600)) << index;
        // Something is drawn at the top of the viewport: the block's text.
        const QImage image = scrolled.area.viewport()->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
        int inked = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixel(x, y) != background;
        }
        EXPECT_GT(inked, 30) << index;
        if (!screenshots.isEmpty())
            image.save(QDir(screenshots).filePath(QStringLiteral("markdown-scrolled-to-%1.png").arg(index)));
    }

    // At the very end the last block shows at the bottom of the viewport.
    scrolled.bar()->setValue(scrolled.bar()->maximum());
    ScrolledView::settle();
    scrolled.bar()->setValue(scrolled.bar()->maximum());
    ScrolledView::settle();
    MarkdownBlockView* end = scrolled.view->blockWidget(manyBlocks - 1);
    ASSERT_TRUE(end);
    EXPECT_EQ(scrolled.shownTop(end) + end->height(), scrolled.area.viewport()->height());
    EXPECT_TRUE(shownBlockText(end).contains(blockMarker(manyBlocks - 1)));
}

// Blocks above what is shown are measured as they come near; their heights differ from the
// estimates they had, yet what the user reads moves only by what they scrolled.
TEST_F(MarkdownScrolling, ScrollingMovesTheTextByTheScrollOnlyWhileBlocksAboveAreMeasured)
{
    ScrolledView scrolled(500, 400);
    scrolled.view->setContent(answer(manyBlocks));
    ScrolledView::settle();
    scrolled.scrollTo(1200);
    for (const int step : {-37, -37, -120, -400, -400, -400, 50, 400, -900, -650}) {
        const qsizetype top = scrolled.topBlock();
        ASSERT_GE(top, 0);
        MarkdownBlockView* block = scrolled.view->blockWidget(top);
        const int before = scrolled.shownTop(block);
        scrolled.bar()->setValue(scrolled.bar()->value() + step);
        ScrolledView::settle();
        ASSERT_EQ(scrolled.view->blockWidget(top), block) << "a block in view keeps its widget";
        EXPECT_EQ(scrolled.shownTop(block), before - step) << "block " << top << " after a scroll by " << step;
    }
}

// Narrower, the blocks near view are measured again; the rest keep their height until they
// come near, and the block at the top stays where it was.
TEST_F(MarkdownScrolling, AResizeMeasuresOnlyTheBlocksNearViewAndKeepsTheTopBlock)
{
    ScrolledView scrolled(500, 400);
    scrolled.view->setContent(answer(manyBlocks));
    ScrolledView::settle();
    constexpr qsizetype far = 1602; // a paragraph of two lines, four when narrow
    scrolled.scrollTo(far);
    const int farHeight = scrolled.view->blockGeometry(far).height();
    scrolled.scrollTo(802);
    ASSERT_EQ(scrolled.topBlock(), 802);
    MarkdownBlockView* block = scrolled.view->blockWidget(802);
    const int topHeight = block->height();

    scrolled.area.resize(260, 400);
    ScrolledView::settle();
    const int width = scrolled.area.viewport()->width();
    ASSERT_EQ(scrolled.view->width(), width);
    ASSERT_EQ(scrolled.view->blockWidget(802), block);
    EXPECT_EQ(scrolled.topBlock(), 802);
    EXPECT_EQ(scrolled.shownTop(block), 0);
    EXPECT_GT(block->height(), topHeight) << "narrower, the paragraph wraps onto more lines";
    for (MarkdownBlockView* made : scrolled.view->blockWidgets()) {
        EXPECT_EQ(made->width(), width);
        EXPECT_EQ(made->height(), made->heightForWidth(width));
    }
    EXPECT_EQ(scrolled.view->blockWidget(far), nullptr);
    EXPECT_EQ(scrolled.view->blockGeometry(far).height(), farHeight) << "far from view, the old height stays";

    scrolled.scrollTo(far);
    ASSERT_TRUE(scrolled.view->blockWidget(far));
    EXPECT_EQ(scrolled.shownTop(scrolled.view->blockWidget(far)), 0);
    EXPECT_GT(scrolled.view->blockGeometry(far).height(), farHeight) << "near view, measured at the new width";
    EXPECT_TRUE(shownBlockText(scrolled.view->blockWidget(far)).startsWith(blockMarker(int(far))));
}

// A switch to dark builds again only the code blocks that have widgets (their colours are
// baked into their text); the others follow the palette, and blocks made later are dark.
TEST_F(MarkdownScrolling, AnAppearanceSwitchRecoloursOnlyBlocksWithWidgets)
{
    ScrolledView scrolled(500, 400);
    scrolled.view->setContent(answer(manyBlocks));
    ScrolledView::settle();
    scrolled.scrollTo(803);
    const qsizetype top = scrolled.topBlock();
    ASSERT_EQ(top, 803);
    const int topBefore = scrolled.shownTop(scrolled.view->blockWidget(top));
    MarkdownBlockView* paragraph = scrolled.view->blockWidget(804);
    MarkdownBlockView* code = scrolled.view->blockWidget(805);
    ASSERT_TRUE(paragraph && code);
    const qsizetype made = scrolled.view->blockWidgets().size();

    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    Appearances::overrideForTesting(Appearance::dark);
    QApplication::setPalette(dark);
    ScrolledView::settle();

    EXPECT_EQ(scrolled.view->blockWidget(804), paragraph) << "text follows the palette without a new widget";
    ASSERT_TRUE(scrolled.view->blockWidget(805));
    EXPECT_NE(scrolled.view->blockWidget(805), code);
    const auto codeText = [&](qsizetype index) {
        const QList<QWidget*> parts = scrolled.view->blockWidget(index)->partWidgets();
        auto* view = parts.isEmpty() ? nullptr : qobject_cast<CodeBlockView*>(parts[0]);
        return view ? view->codeText()->styledText().toHtml() : QString();
    };
    EXPECT_TRUE(codeText(805).contains(CodeTheme::dark().keyword.name()));
    EXPECT_FALSE(codeText(805).contains(CodeTheme::light().keyword.name()));
    EXPECT_EQ(scrolled.view->blockWidgets().size(), made);
    EXPECT_EQ(scrolled.topBlock(), top);
    EXPECT_EQ(scrolled.shownTop(scrolled.view->blockWidget(top)), topBefore);
    EXPECT_EQ(scrolled.view->blockWidget(1605), nullptr);

    scrolled.scrollTo(1605);
    ASSERT_TRUE(scrolled.view->blockWidget(1605));
    EXPECT_TRUE(codeText(1605).contains(CodeTheme::dark().keyword.name())) << "made after the switch, made dark";
    QApplication::setPalette(light);
}

// A block far from view keeps no rendering; brought near again it is rendered from its text
// and shows exactly what it showed, a link defined at the answer's start included.
TEST_F(MarkdownScrolling, ABlockMadeAgainAfterItWentFarShowsWhatItShowedBefore)
{
    const QString text = QStringLiteral("[far]: https://far.example/page\n\n") + answer(1000)
                         + QStringLiteral("The [far link][far] and [inline](https://inline.example).\n\n") + answer(1000);
    const QList<MarkdownBlock> whole = MarkdownRenderer::render(text.toUtf8()).blocks;
    ScrolledView scrolled(500, 400);
    scrolled.view->setContent(text);
    ScrolledView::settle();
    constexpr qsizetype linked = 1000;
    ASSERT_EQ(scrolled.view->blockCount(), whole.size());
    ASSERT_TRUE(whole.at(linked).parts.at(0).html.contains("href=\"https://far.example/page\""));

    for (const qsizetype index : {linked, qsizetype(1005), qsizetype(1006), qsizetype(1007)}) {
        scrolled.scrollTo(index);
        MarkdownBlockView* before = scrolled.view->blockWidget(index);
        ASSERT_TRUE(before) << index;
        const MarkdownBlock shown = before->block();
        const QString shownText = shownBlockText(before);
        EXPECT_EQ(shown, whole.at(index)) << index;

        scrolled.scrollTo(0);
        ASSERT_EQ(scrolled.view->blockWidget(index), nullptr) << index << ": far from view, the widget is gone";
        scrolled.scrollTo(index);
        MarkdownBlockView* again = scrolled.view->blockWidget(index);
        ASSERT_TRUE(again) << index;
        EXPECT_EQ(again->block(), shown) << index;
        EXPECT_EQ(shownBlockText(again), shownText) << index;
        EXPECT_EQ(scrolled.shownTop(again), 0) << index;
    }
    auto* label = qobject_cast<QLabel*>(scrolled.view->blockWidget(linked)->partWidgets().value(0));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().contains("href=\"https://far.example/page\""));
    // The link made again opens as the first one did.
    QMetaObject::invokeMethod(label, "linkActivated", Q_ARG(QString, QStringLiteral("https://far.example/page")));
    EXPECT_EQ(desktop->workspace().openedURLs(), QList<QUrl>{QUrl("https://far.example/page")});
}

namespace {

// Tiny blocks with large ones among them at the edges of the view's groups of 64 blocks
// (a list of 70 items, a code block of 300 lines, a paragraph of 5 000 characters, a code
// block taller than a block's two bytes hold), quotes (their inset), a paragraph that turns into a heading
// and one that a table grows out of, each at a group's edge while the answer streams.
QString compactBlocksAnswer()
{
    QString text;
    for (int i = 0; i < 300; ++i) {
        switch (i) {
        case 62: text += QStringLiteral("- item\n").repeated(70) + QLatin1Char('\n'); break;
        case 63: text += QStringLiteral("Text that turns\ninto a heading\n===\n\n"); break;
        case 127: text += QStringLiteral("Text a table grows out of\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"); break;
        case 130: text += QStringLiteral("```\n") + QStringLiteral("code line\n").repeated(300) + QStringLiteral("```\n\n"); break;
        case 191: text += QStringLiteral("word ").repeated(1000) + QStringLiteral("\n\n"); break;
        case 250: text += QStringLiteral("```\n") + QStringLiteral("line\n").repeated(2100) + QStringLiteral("```\n\n"); break;
        default: text += i % 5 == 4 ? QStringLiteral("> q %1\n\n").arg(i) : QStringLiteral("w\n\n"); break;
        }
    }
    return text;
}

// Where every block sits, and whether the blocks follow each other without a gap.
QList<QRect> blockPlaces(MarkdownView* view)
{
    QList<QRect> places;
    for (qsizetype i = 0; i < view->blockCount(); ++i)
        places.append(view->blockGeometry(i));
    return places;
}

void expectStacked(MarkdownView* view, const char* when)
{
    const QList<QRect> places = blockPlaces(view);
    ASSERT_FALSE(places.isEmpty());
    const int spacing = MarkdownBlockView::bottomMargin();
    EXPECT_EQ(places.first().top(), 0) << when;
    for (qsizetype i = 1; i < places.size(); ++i)
        ASSERT_EQ(places.at(i).top(), places.at(i - 1).bottom() + 1 + spacing) << when << ": block " << i;
    EXPECT_EQ(view->height(), places.last().bottom() + 1) << when;
    EXPECT_EQ(view->heightForWidth(view->width()), view->height()) << when;
}

} // namespace

// Blocks far from view are kept in a word each, positioned by groups: streamed in chunks that
// end anywhere (at the edges of groups, inside large blocks), an answer is placed as it is
// given whole, at one width and after a resize, and blocks made again show what they are.
TEST_F(MarkdownScrolling, FarBlocksKeptCompactlyArePlacedAsWhenGivenWhole)
{
    const QString text = compactBlocksAnswer();
    ScrolledView whole(500, 400);
    whole.view->setContent(text);
    ScrolledView::settle();
    const qsizetype count = whole.view->blockCount();
    ASSERT_GT(count, 256);
    expectStacked(whole.view, "whole");

    for (const int chunk : {61, 173}) {
        ScrolledView streamed(500, 400);
        for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
            streamed.view->setContent(text.left(end));
            if (end % (4 * chunk) == 0)
                ScrolledView::settle();
        }
        ScrolledView::settle();
        ASSERT_EQ(streamed.view->blockCount(), count);
        expectStacked(streamed.view, "streamed");
        // Near the top, blocks measured while they were near the growing end may differ;
        // the blocks never near view have the estimates the whole text gives them.
        const QList<QRect> places = blockPlaces(streamed.view);
        const QList<QRect> wholePlaces = blockPlaces(whole.view);
        qsizetype compared = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (places.at(i).top() < 4 * 600 || wholePlaces.at(i).top() < 4 * 600)
                continue;
            ++compared;
            ASSERT_EQ(places.at(i).height(), wholePlaces.at(i).height()) << "block " << i << " by " << chunk;
        }
        EXPECT_GT(compared, 200);
    }

    const QList<MarkdownBlock> blocks = MarkdownRenderer::render(text.toUtf8()).blocks;
    ASSERT_EQ(blocks.size(), count);
    const auto indexOf = [&](const char* shown) {
        for (qsizetype i = 0; i < count; ++i) {
            const MarkdownPart& part = blocks.at(i).parts.at(0);
            if (part.html.contains(QLatin1String(shown)) || part.code.contains(QLatin1String(shown)))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype list = indexOf("item");
    const qsizetype heading = indexOf("into a heading");
    const qsizetype table = indexOf("grows out of") + 1;
    const qsizetype code = indexOf("code line");
    const qsizetype longParagraph = indexOf("word word");
    const qsizetype tallCode = indexOf("line\nline");
    ASSERT_EQ(list, 62);
    ASSERT_EQ(heading, 63);
    ASSERT_EQ(blocks.at(table).parts.at(0).kind, MarkdownPart::Kind::table);
    ASSERT_EQ(table, 128) << "the table starts a group, on a line of the block before it";
    ASSERT_GT(code, 0);
    ASSERT_GT(longParagraph, 0);
    ASSERT_GT(tallCode, longParagraph);

    // Narrower, the blocks never measured follow the width; the blocks near view are measured.
    const QList<QRect> wide = blockPlaces(whole.view);
    whole.area.resize(200, 400);
    ScrolledView::settle();
    expectStacked(whole.view, "narrow");
    ASSERT_EQ(whole.view->blockWidget(longParagraph), nullptr);
    EXPECT_GT(whole.view->blockGeometry(longParagraph).height(), 2 * wide.at(longParagraph).height())
        << "an estimate follows the width";

    // Scrolled to blocks at the groups' edges and to the large ones, each is made and shows
    // its own text at the top of the viewport.
    for (const qsizetype index :
         {qsizetype(255), list, longParagraph, qsizetype(64), table, code, tallCode, heading, count - 1}) {
        whole.scrollTo(index);
        MarkdownBlockView* block = whole.view->blockWidget(index);
        ASSERT_TRUE(block) << index;
        EXPECT_EQ(block->block(), blocks.at(index)) << index;
        if (index != count - 1) {
            EXPECT_EQ(whole.shownTop(block), 0) << index;
        }
        if (index == tallCode) {
            EXPECT_GT(whole.view->blockGeometry(index).height(), 0x8000) << "taller than two bytes hold";
            EXPECT_EQ(whole.view->blockGeometry(index).height(), block->height());
        }
        expectStacked(whole.view, "scrolled");
    }
}
