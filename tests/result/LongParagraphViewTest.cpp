#include "result/LongParagraphView.h"
#include "result/MarkdownRenderer.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The rich text the renderer writes for one top-level paragraph of `markdown`.
QString paragraphHtml(const QString& markdown)
{
    const MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(markdown.toUtf8());
    if (rendered.blocks.size() != 1 || rendered.blocks[0].parts.size() != 1)
        return {};
    return rendered.blocks[0].parts[0].html;
}

QString longMarkdown(int sentences)
{
    QString text;
    for (int i = 0; i < sentences; ++i) {
        text += QStringLiteral("Sentence %1 has *emphasis*, **strong words**, `code %1` and a "
                               "[link](https://example.com/%1) in it; ")
                    .arg(i);
    }
    return text;
}

QImage grabbed(QWidget& widget, int width)
{
    widget.resize(width, widget.heightForWidth(width));
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

QLabel* labelLikeTheAnswers(const QString& html, const QFont& font)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font);
    label->setText(html);
    return label;
}


} // namespace

// A long paragraph looks exactly as a word-wrapped label shows the same rich text: the same
// lines, fonts, colours and height, for plain words, inline styles and links, line breaks,
// headings and long words, at several widths.
TEST(LongParagraphView, DrawsWhatALabelDraws)
{
    QFont body;
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    QFont quote = body; // a quote's font
    quote.setWeight(QFont::DemiBold);
    quote.setCapitalization(QFont::SmallCaps);
    const std::tuple<const char*, QString, QFont> cases[] = {
        {"a quote's plain words", paragraphHtml(QString("Word and more ").repeated(400)), quote},
        {"plain words", paragraphHtml(QString("word ").repeated(900)), body},
        {"styles and links", paragraphHtml(longMarkdown(40)), body},
        {"line breaks", paragraphHtml(QString("a line with a hard break  \n").repeated(150)), body},
        {"heading", paragraphHtml("## " + QString("heading words ").repeated(300)), body},
        {"one long word", paragraphHtml(QString("x").repeated(5000) + " tail"), body},
        // Words wider than the view after words and before them, one of them ending the text,
        // one of tens of thousands of characters, one of HTML comment openers.
        {"long words among words", paragraphHtml(QString("some words ").repeated(60) + QString("y").repeated(3000) + "  and "
                                                 + QString("more ").repeated(80) + QString("z").repeated(40000) + " end "
                                                 + QString("w").repeated(2500)),
         body},
        {"comment openers", paragraphHtml("</" + QString("<!--").repeated(3000)), body},
        // More runs than keep a layout: drawn, most are laid out again from their text alone.
        {"many runs", paragraphHtml(longMarkdown(60) + QString("several plain words in a row ").repeated(500)), body},
    };
    for (const auto& [name, html, font] : cases) {
        ASSERT_GT(html.size(), LongParagraphView::minimumHtmlSize) << name;
        for (const int width : {600, 317}) {
            LongParagraphView view;
            view.setFont(font);
            ASSERT_TRUE(view.setHtml(html)) << name;
            std::unique_ptr<QLabel> label(labelLikeTheAnswers(html, font));
            EXPECT_EQ(view.heightForWidth(width), label->heightForWidth(width)) << name << " at " << width;
            EXPECT_TRUE(grabbed(view, width) == grabbed(*label, width)) << name << " at " << width;
            EXPECT_LE(view.keptLayouts(), 9) << name << ": runs not drawn lately keep no layout";
        }
    }
}

TEST(LongParagraphView, TakesOnlyOneParagraph)
{
    LongParagraphView view;
    const std::pair<const char*, QString> refused[] = {
        {"list", MarkdownRenderer::render(QString("- item\n").repeated(600).toUtf8()).blocks.value(0).parts.value(0).html},
        {"two paragraphs", "<p>one</p><p>two</p>"},
        {"table", "<table><tr><td>cell</td></tr></table>"},
    };
    for (const auto& [name, html] : refused)
        EXPECT_FALSE(view.setHtml(html)) << name;
    EXPECT_TRUE(view.setHtml("<p>one <b>paragraph</b></p>"));
    EXPECT_EQ(view.text(), "one paragraph");
}

// Text appended to the paragraph is read as the rich-text reader reads it: no-break spaces
// stay unbroken and apart, a paragraph separator parts the paragraph (which the view then
// refuses), and an HTML block keeps its line breaks and runs of spaces as written. Streamed in
// chunks of several sizes, the view reads at every step what a fresh one reads.
TEST(LongParagraphView, GrowingReadsItsWhiteSpaceAsAFreshViewDoes)
{
    const QString words = QString("Plain words and more words ").repeated(130);
    const std::pair<const char*, QString> markdowns[] = {
        {"no-break spaces", words + QString::fromUtf8("a\xc2\xa0\xc2\xa0" "b c\xe2\x80\xaf" "d  e\xc2\xa0 f ") + words.left(300)},
        {"a paragraph separator", words + QString::fromUtf8("before\xe2\x80\xa9" "after ") + words.left(200)},
        {"an ideographic space", words + QString::fromUtf8("x\xe3\x80\x80\xe3\x80\x80y ") + words.left(200)},
        {"an HTML block", "<div " + QString("x").repeated(3100) + "  two   spaces " + words.left(100) + "\nline two\n   three"
                              + words.left(200)},
        {"a comment", "<!-- " + QString("y ").repeated(1600) + "   runs   of   spaces\n\nafter a blank -->"},
    };
    for (const auto& [name, markdown] : markdowns) {
        for (const int chunk : {2, 37}) {
            LongParagraphView view;
            for (qsizetype end = 3000; end < markdown.size() + chunk; end += chunk) {
                const QString html = paragraphHtml(markdown.left(end));
                if (html.size() <= LongParagraphView::minimumHtmlSize)
                    continue;
                LongParagraphView fresh;
                const bool taken = fresh.setHtml(html);
                ASSERT_EQ(view.setHtml(html), taken) << name << " at " << end << " by " << chunk;
                if (!taken)
                    continue;
                ASSERT_EQ(view.text(), fresh.text()) << name << " at " << end << " by " << chunk;
            }
        }
    }
}

// Streamed in chunks, a paragraph lays out only the lines near its end and then draws what
// the whole paragraph draws.
TEST(LongParagraphView, GrowingLaysOutOnlyItsEndAndDrawsWhatTheWholeDraws)
{
    QFont body;
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    const QString markdown = longMarkdown(60) + QString("plain  words, spaced\tout ").repeated(150);
    LongParagraphView view;
    view.setFont(body);
    view.resize(600, 100);
    qsizetype mostLines = 0;
    for (qsizetype end = 4000; end < markdown.size() + 64; end += 64) {
        const QString html = paragraphHtml(markdown.left(end));
        ASSERT_TRUE(view.setHtml(html)) << end;
        LongParagraphView fresh;
        fresh.setFont(body);
        fresh.setHtml(html);
        ASSERT_EQ(view.text(), fresh.text()) << end;
        if (end > 8000)
            mostLines = qMax(mostLines, view.lastLaidOutLines());
    }
    EXPECT_LE(mostLines, 30) << "a chunk lays out about a run of lines, not the paragraph";
    LongParagraphView whole;
    whole.setFont(body);
    whole.setHtml(paragraphHtml(markdown));
    EXPECT_EQ(view.heightForWidth(600), whole.heightForWidth(600));
    EXPECT_TRUE(grabbed(view, 600) == grabbed(whole, 600));
    EXPECT_EQ(view.text(), whole.text());
}

TEST(LongParagraphView, SelectsAndOpensLinksLikeALabel)
{
    QFont body;
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    LongParagraphView view;
    view.setFont(body);
    ASSERT_TRUE(view.setHtml(paragraphHtml("[first link](https://example.com/a) then " + QString("words ").repeated(900))));
    view.resize(600, view.heightForWidth(600));
    view.show();
    QSignalSpy opened(&view, &LongParagraphView::linkActivated);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 8));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "https://example.com/a");
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(590, view.height() - 5));
    EXPECT_EQ(opened.size(), 1) << "text that is no link opens nothing";

    view.setSelection(6, 10);
    EXPECT_EQ(view.selectedText(), "link then ");
    view.setSelection(0, 6000);
    EXPECT_EQ(view.selectedText(), view.text()) << "selections run across every run of lines";
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 8));
    QTest::mouseMove(&view, QPoint(300, view.height() - 5));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, view.height() - 5));
    EXPECT_TRUE(view.selectedText().startsWith("then words") || view.selectedText().contains("words words"))
        << view.selectedText().left(40).toStdString();
    EXPECT_EQ(opened.size(), 1) << "dragging from a link selects instead of opening it";
}

// Each chunk of a growing paragraph lays out the same few lines whatever came before it: at
// eight times the paragraph as at once. (What a chunk costs in time at each size is measured by
// bench_markdown_scaling.)
TEST(LongParagraphView, AChunkLaysOutTheSameLinesAtAnySize)
{
    QFont body;
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    QString markdown;
    for (int i = 0; markdown.size() < 8 * 12000 + 64 * 20; ++i)
        markdown += QStringLiteral("word%1 ").arg(i % 1000);
    const auto mostLinesAChunk = [&](qsizetype at) {
        LongParagraphView view;
        view.setFont(body);
        view.resize(600, 100);
        view.setHtml(paragraphHtml(markdown.left(at)));
        view.heightForWidth(600);
        qsizetype most = 0;
        for (int i = 1; i <= 20; ++i) {
            EXPECT_TRUE(view.setHtml(paragraphHtml(markdown.left(at + i * 64))));
            view.heightForWidth(600);
            most = qMax(most, view.lastLaidOutLines());
        }
        return most;
    };
    const qsizetype small = mostLinesAChunk(12000);
    EXPECT_GT(small, 0);
    EXPECT_LE(small, 30);
    EXPECT_LE(mostLinesAChunk(8 * 12000), small);
}

// A word wider than the view, growing at every chunk, is taken in place at any length and the
// view shows all of it. (Laid out whole, a word of a megabyte took seconds a chunk: what a chunk
// costs at 8 K and 256 K characters is measured by bench_markdown_scaling.)
TEST(LongParagraphView, AGrowingWordWiderThanTheViewIsTakenInPlace)
{
    QFont body;
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    const QString shell = paragraphHtml("Words before it. W");
    const qsizetype at = shell.lastIndexOf('W');
    const QString word = QString("abcdefghijklmnopqrstuvwxyz0123456789").repeated(8000);
    constexpr int chunks = 16;
    for (const qsizetype length : {qsizetype(8000), qsizetype(256000)}) {
        LongParagraphView view;
        view.setFont(body);
        view.resize(600, 100);
        EXPECT_TRUE(view.setHtml(shell.left(at) + word.left(length) + shell.mid(at + 1)));
        const int height = view.heightForWidth(600);
        for (int i = 1; i <= chunks; ++i) {
            ASSERT_TRUE(view.setHtml(shell.left(at) + word.left(length + i * 64) + shell.mid(at + 1))) << length;
            EXPECT_EQ(view.heightForWidth(600), height) << length << ": the word stays on its line";
            EXPECT_LE(view.lastLaidOutLines(), 2) << length;
        }
        EXPECT_EQ(view.text(), "Words before it. " + word.left(length + chunks * 64));
    }
}
