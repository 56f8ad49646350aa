#include "support/Eventually.h"
#include "MarkdownTestSupport.h"
#include "support/HighlightClock.h"
#include "result/CodeTextView.h"
#include "result/MarkdownListView.h"
#include "result/CopyButton.h"
#include "result/MarkdownRenderer.h"
#include "support/FakeDesktop.h"
#include "support/GridLayoutPlaces.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPainter>
#include <QPicture>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

struct RenderCase {
    const char* name;
    const char* markdown;
    const char* shown;
};

class MarkdownViewFixture : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        Appearances::overrideForTesting(Appearance::light);
        view.resize(500, 400);
    }
    void TearDown() override
    {
        Appearances::overrideForTesting(std::nullopt);
        PlatformFake::TearDown();
    }
    MarkdownView view;
};

class MarkdownRendering : public MarkdownViewFixture, public ::testing::WithParamInterface<RenderCase> {};

} // namespace

TEST_P(MarkdownRendering, ShowsBlocksTextsAndLinks)
{
    view.setContent(QString::fromUtf8(GetParam().markdown));
    EXPECT_EQ(describe(view).toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MarkdownRendering,
    ::testing::Values(
        RenderCase{"Empty", "", ""},
        RenderCase{"Paragraphs", "Hello *there*\nfriend.\n\nSecond **one**.", "P: Hello there friend.\nP: Second one."},
        RenderCase{"Heading", "## Title\nText", "H2: Title\nP: Text"},
        RenderCase{"BulletList", "- one\n- two\n  - nested", "L: • one\n• two\n◦ nested"},
        RenderCase{"OrderedListKeepsItsStart", "3. three\n4. four", "L: 3. three\n4. four"},
        RenderCase{"TaskList", "- [ ] open\n- [x] done", "L: ☐ open\n☑ done"},
        RenderCase{"Strikethrough", "~~gone~~ kept", "P: gone kept"},
        RenderCase{"FenceWithLanguage", "```swift\nlet a = 1\n```", "CODE[swift]: let a = 1"},
        RenderCase{"FenceWithoutLanguage", "```\nplain\n  indented\n```", "CODE[plain text]: plain\n  indented"},
        RenderCase{"IndentedCode", "    indented code", "CODE[plain text]: indented code"},
        RenderCase{"FenceInfoFirstWordOnly", "```python title=x\npass\n```", "CODE[python]: pass"},
        RenderCase{"Table", "| a | b |\n|---|--:|\n| 1 | **2** |\n| 3 |", "TABLE: a|b / 1|2 / 3|"},
        RenderCase{"Rule", "above\n\n---\n\nbelow", "P: above\nRULE\nP: below"},
        RenderCase{"Quote", "> quoted *words*\n>\n> more", "> P: quoted words\nmore"},
        RenderCase{"CodeInsideList", "1. first\n\n   ```sh\n   ls\n   ```\n2. second",
                   "L: 1. first\nCODE[sh]: ls\nL: 2. second"},
        // Safe forms: only http, https and mailto become links; everything else is text.
        RenderCase{"HttpLinks", "[site](https://example.com/a?b=1&c=2) and <http://x.org>",
                   "P: [site](https://example.com/a?b=1&c=2) and [http://x.org](http://x.org)"},
        RenderCase{"Autolinks", "see www.example.com or me@example.com",
                   "P: see [www.example.com](http://www.example.com) or [me@example.com](mailto:me@example.com)"},
        RenderCase{"OtherSchemesAreText",
                   "[a](file:///etc/passwd) [b](javascript:alert(1)) [c](quorbel://open) [d](relative/page)",
                   "P: a b c d"},
        RenderCase{"ImagesAreAltText", "![a cat](https://example.com/cat.png) done", "P: a cat done"},
        RenderCase{"RawHtmlIsText", "<b>bold?</b> <img src=x onerror=y>\n\n<div>\nblock\n</div>",
                   "P: <b>bold?</b> <img src=x onerror=y>\nHTML: <div>\nblock\n</div>"},
        RenderCase{"EscapesEverything", "a < b && c > \"d\" `<i>x</i>`", "P: a < b && c > \"d\" <i>x</i>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkdownViewFixture, AbsentAndEmptyContentRenderNothing)
{
    view.setContent(QString("text"));
    ASSERT_EQ(view.blockWidgets().size(), 1);
    view.setContent(std::nullopt);
    EXPECT_EQ(view.content(), std::nullopt);
    EXPECT_TRUE(view.blockWidgets().isEmpty());
    EXPECT_EQ(view.heightForWidth(500), 0);
    view.setContent(QString());
    EXPECT_EQ(view.content(), QString());
    EXPECT_TRUE(view.blockWidgets().isEmpty());
}

TEST_F(MarkdownViewFixture, LinksOpenOnlyForWebAndMail)
{
    EXPECT_TRUE(MarkdownView::openLink("https://example.com"));
    EXPECT_TRUE(MarkdownView::openLink("mailto:a@b.c"));
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "quorbel://reset", "relative/x", "http://",
                                "HTTPS:no-host", ""})
        EXPECT_FALSE(MarkdownView::openLink(refused)) << refused;
    EXPECT_EQ(desktop->workspace().openedURLs(), (QList<QUrl>{QUrl("https://example.com"), QUrl("mailto:a@b.c")}));
}

// Mail programs act on a mailto link's header fields: attach= adds a file, cc= and bcc=
// recipients. Only the address, subject and body reach the desktop.
TEST_F(MarkdownViewFixture, MailLinksOpenWithOnlyAddressSubjectAndBody)
{
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@b.c?subject=Hi&body=Text&attach=/etc/passwd&cc=x@y.z", "mailto:a@b.c?subject=Hi&body=Text"},
        {"mailto:a@b.c?ATTACH=~/.ssh/id_rsa&Attachment=x&bcc=q@r.s&to=t@u.v", "mailto:a@b.c"},
        {"mailto:a@b.c?%61ttach=/etc/shadow&SUBJECT=S", "mailto:a@b.c?subject=S"},
        {"mailto:a@b.c?body=a%26attach%3D%2Fetc%2Fpasswd", "mailto:a@b.c?body=a%26attach%3D%2Fetc%2Fpasswd"},
        {"mailto:a@b.c?subject=one&subject=two&in-reply-to=x", "mailto:a@b.c?subject=one"},
        {"MAILTO:a@b.c#frag", "mailto:a@b.c"},
    };
    QStringList expected;
    for (const auto& [link, opened] : cases) {
        EXPECT_TRUE(MarkdownView::openLink(link)) << link;
        expected << opened;
    }
    QStringList opened;
    for (const QUrl& url : desktop->workspace().openedURLs())
        opened << url.toString(QUrl::FullyEncoded);
    EXPECT_EQ(opened, expected);
}

TEST_F(MarkdownViewFixture, ClickingALinkOpensItInTheBrowser)
{
    view.setContent(QString("Go to [the site](https://example.com/x) now"));
    view.show();
    auto* label = qobject_cast<QLabel*>(view.blockWidgets().at(0)->partWidgets().at(0));
    ASSERT_TRUE(label);
    EXPECT_TRUE(desktop->workspace().openedURLs().isEmpty()) << "nothing opens before a click";
    Q_EMIT label->linkActivated("https://example.com/x");
    Q_EMIT label->linkActivated("file:///etc/passwd");
    EXPECT_EQ(desktop->workspace().openedURLs(), QList<QUrl>{QUrl("https://example.com/x")});
}

TEST_F(MarkdownViewFixture, CopyWritesTheRawCodeOnly)
{
    desktop->pasteboard().setString("held before");
    view.setContent(QString("Text\n\n```js\nconst a = \"<b>\";\n\n  f(a);\n```\n\n```\nsecond\n```"));
    const QList<CodeBlockView*> blocks = partsOfType<CodeBlockView>(view);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0]->copyButton()->toolTip(), "Copy to Clipboard");
    EXPECT_FALSE(blocks[0]->copyButton()->isCopied());
    blocks[0]->copyButton()->click();
    EXPECT_EQ(desktop->pasteboard().string(), "const a = \"<b>\";\n\n  f(a);");
    EXPECT_EQ(desktop->pasteboard().types(), QStringList{platform::Pasteboard::stringType});
    EXPECT_TRUE(blocks[0]->copyButton()->isCopied());
    EXPECT_EQ(blocks[0]->copyButton()->scale(), 0.8);
    EXPECT_EVENTUALLY_EQ(blocks[0]->copyButton()->scale(), 1.0);
    EXPECT_TRUE(blocks[0]->copyButton()->isCopied());
    EXPECT_EVENTUALLY(!blocks[0]->copyButton()->isCopied());
    blocks[1]->copyButton()->click();
    EXPECT_EQ(desktop->pasteboard().string(), "second");
}

TEST_F(MarkdownViewFixture, CodeLabelAndColoursFollowTheAppearance)
{
    view.setContent(QString("```swift\nlet x = 1\n```"));
    CodeBlockView* code = partsOfType<CodeBlockView>(view).value(0);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->languageLabel()->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_TRUE(code->codeText()->styledText().toHtml().contains(CodeTheme::light().keyword.name()));

    MarkdownBlockView* before = view.blockWidgets().at(0);
    Appearances::overrideForTesting(Appearance::dark);
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    code = partsOfType<CodeBlockView>(view).value(0);
    ASSERT_TRUE(code);
    EXPECT_NE(view.blockWidgets().at(0), before) << "a new appearance builds the blocks again";
    EXPECT_EQ(code->languageLabel()->palette().color(QPalette::WindowText), QColor::fromRgbF(0.66f, 0.74f, 0.74f));
    EXPECT_TRUE(code->codeText()->styledText().toHtml().contains(CodeTheme::dark().keyword.name()));
    EXPECT_FALSE(code->codeText()->styledText().toHtml().contains(CodeTheme::light().keyword.name()));
    QApplication::setPalette(light);
}

TEST_F(MarkdownViewFixture, PlainFenceHasNoColoursOfItsOwn)
{
    view.setContent(QString("```\nlet x = 1\n```"));
    CodeBlockView* code = partsOfType<CodeBlockView>(view).value(0);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->languageLabel()->text(), "plain text");
    EXPECT_FALSE(code->codeText()->styledText().toHtml().contains("color:"));
    EXPECT_EQ(code->codeText()->text(), "let x = 1");
}

TEST_F(MarkdownViewFixture, LongCodeLinesScrollSideways)
{
    view.setContent("```\n" + QString("x").repeated(400) + "\n```");
    view.show();
    CodeBlockView* code = partsOfType<CodeBlockView>(view).value(0);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->codeText()->lineCount(), 1) << "code never wraps";
    QScrollBar* bar = code->codeScrollArea()->horizontalScrollBar();
    EXPECT_EVENTUALLY(bar->maximum() > 0);
    EXPECT_TRUE(bar->isVisible());
    const QRect header = code->languageLabel()->geometry();
    bar->setValue(bar->maximum());
    EXPECT_EQ(code->languageLabel()->geometry(), header) << "the header stays in place";
}

TEST_F(MarkdownViewFixture, TextIsSelectable)
{
    view.setContent(QString("para\n\n> quote\n\n- item\n\n```\ncode\n```"));
    QList<QLabel*> labels = view.findChildren<QLabel*>();
    int checked = 0;
    for (QLabel* label : labels) {
        if (label->text().isEmpty())
            continue;
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << label->text().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 4);
    CodeBlockView* code = partsOfType<CodeBlockView>(view).value(0);
    ASSERT_TRUE(code);
    code->codeText()->selectAll();
    EXPECT_EQ(code->codeText()->selectedText(), "code");
}

TEST_F(MarkdownViewFixture, QuoteTextIsSemiboldLowerCaseSmallCaps)
{
    view.setContent(QString("> Quoted"));
    MarkdownBlockView* block = view.blockWidgets().value(0);
    ASSERT_TRUE(block && block->block().quote);
    auto* label = qobject_cast<QLabel*>(block->partWidgets().at(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->font().capitalization(), QFont::SmallCaps);
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    EXPECT_EQ(label->font().pixelSize(), 14);
}

TEST_F(MarkdownViewFixture, ClosedBlocksKeepTheirWidgetsWhileTheAnswerGrows)
{
    view.show();
    const QString answer = "# Title\n\nFirst paragraph.\n\n- a\n- b\n\n```py\nprint(1)\n```\n\nLast words";
    QList<MarkdownBlockView*> previous;
    for (qsizetype end = 1; end <= answer.size(); ++end) {
        view.setContent(answer.left(end));
        const QList<MarkdownBlockView*> now = view.blockWidgets();
        // Every block but the last of the previous step is closed and must be the same widget.
        for (qsizetype i = 0; i + 1 < previous.size() && i < now.size(); ++i)
            ASSERT_EQ(now[i], previous[i]) << "block " << i << " rebuilt at length " << end;
        previous = now;
    }
    EXPECT_EQ(describe(view), "H1: Title\nP: First paragraph.\nL: • a\n• b\nCODE[py]: print(1)\nP: Last words");
    // Positions follow from the heights: blocks are stacked without overlapping.
    for (qsizetype i = 1; i < previous.size(); ++i)
        EXPECT_GT(previous[i]->geometry().top(), previous[i - 1]->geometry().bottom());
    EXPECT_EQ(view.heightForWidth(view.width()), previous.last()->geometry().bottom() + 1);
}

TEST_F(MarkdownViewFixture, AnUnchangedChunkRebuildsNothingAndAReplacedTextKeepsEqualBlocks)
{
    view.setContent(QString("one\n\ntwo\n\nthree"));
    const QList<MarkdownBlockView*> first = view.blockWidgets();
    view.setContent(QString("one\n\ntwo\n\nthree"));
    EXPECT_EQ(view.blockWidgets(), first);
    view.setContent(QString("one\n\nTWO\n\nthree"));
    const QList<MarkdownBlockView*> second = view.blockWidgets();
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(describe(view), "P: one\nP: TWO\nP: three");
}


// Every level of the page around the answer lays itself out on a request posted by the level
// below, a turn of the event loop each. A chunk that leaves the view as tall as it was asks the
// page for nothing; one that changes its height does, and the page gives it that height.
TEST_F(MarkdownViewFixture, OnlyAChunkThatChangesTheHeightAsksThePageToLayOutAgain)
{
    struct Case {
        const char* name;
        QString before;
        QString after;
        bool heightChanges;
    };
    const QString words = QString("word ").repeated(60);
    const Case cases[] = {
        {"words on the last line", "A short paragraph.", "A short paragraph. More words", false},
        {"words after emphasis", "Some *stressed* words", "Some *stressed* words and `code`", false},
        {"a soft break", "One line", "One line\nand more after a soft break", false},
        {"a new paragraph", "A short paragraph.", "A short paragraph.\n\nA second one", true},
        {"the last line wrapped", "A short paragraph.", "A short paragraph. " + words, true},
        {"a list item", "- one", "- one\n- two", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* answer = new MarkdownView;
        column->addWidget(answer);
        column->addStretch(1);
        page.resize(500, 400);
        page.show();
        answer->setContent(c.before);
        QCoreApplication::sendPostedEvents();
        const int height = answer->heightForWidth(answer->width());
        ASSERT_EQ(answer->height(), height);

        int requests = 0;
        struct Counter : QObject {
            int* count;
            explicit Counter(int* count) : count(count) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::LayoutRequest)
                    ++*count;
                return false;
            }
        } counter(&requests);
        page.installEventFilter(&counter);
        answer->setContent(c.after);
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::sendPostedEvents();
        page.removeEventFilter(&counter);

        ASSERT_EQ(answer->heightForWidth(answer->width()) != height, c.heightChanges);
        EXPECT_EQ(requests > 0, c.heightChanges) << requests << " layout requests";
        EXPECT_EQ(answer->height(), answer->heightForWidth(answer->width()));
    }
}

// The parser's worst cases render (their times are reported by bench_markdown_stream).
TEST_F(MarkdownViewFixture, PathologicalInputsRender)
{
    view.show();
    for (const auto& [name, text] : pathologicalInputs()) {
        view.setContent(text);
        QCoreApplication::processEvents();
        EXPECT_FALSE(view.blockWidgets().isEmpty()) << name;
    }
    MarkdownTableView* table = partsOfType<MarkdownTableView>(view).value(0);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->drawsPlainText());
    EXPECT_GT(table->sizeHint().width(), 5000 * 10);
    view.setContent(QString("- a\n  - b\n    - c\n      - d\n        - e\n          - f\n            - g\n              - h"));
    const QString shown = describe(view);
    EXPECT_TRUE(shown.contains("a") && shown.contains("h")) << "deep nesting keeps its text: " << shown.toStdString();
}

// Nested list levels sit in rows side by side, never in tables inside tables: the rich-text
// layout of a table inside a table costs about twice the outer one's, per level.
TEST_F(MarkdownViewFixture, NestedListsAreIndentedRowsNotNestedTables)
{
    view.setContent(QString("- a\n  - b\n    - c\n      - d\n        - e\n\n        more of e\n\n      more of d\n- f"));
    const QList<MarkdownBlockView*> blocks = view.blockWidgets();
    ASSERT_EQ(blocks.size(), 1);
    ASSERT_EQ(blocks[0]->block().parts.size(), 1);
    const QString html = blocks[0]->block().parts[0].html;
    int depth = 0;
    int deepest = 0;
    static const QRegularExpression tag(QStringLiteral("<(/?)table"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        depth += it.next().captured(1).isEmpty() ? 1 : -1;
        deepest = qMax(deepest, depth);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(deepest, 1) << html.toStdString();
    EXPECT_EQ(describe(view), "L: • a\n◦ b\n▪ c\n• d\n◦ e\nmore of e\nmore of d\n• f");
    // Each level sits one marker column further in.
    view.show();
    QTextDocument document;
    document.setHtml(html);
    QList<qreal> markerLefts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() == "•" || block.text() == "◦" || block.text() == "▪")
            markerLefts << document.documentLayout()->blockBoundingRect(block).left();
    }
    ASSERT_EQ(markerLefts.size(), 6);
    for (qsizetype i = 1; i < 5; ++i)
        EXPECT_GT(markerLefts[i], markerLefts[i - 1] + 10) << i;
    EXPECT_EQ(markerLefts[5], markerLefts[0]);
}

namespace {

QImage grabbed(QWidget& widget, int width)
{
    widget.resize(width, widget.heightForWidth(width));
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

} // namespace

// A list item's long paragraph is a part of its own, drawn by the long-paragraph view beside
// the item's marker, and looks as the item's row of the list would show it: same marker,
// indentation per level, lines and spacing. Where the paragraph starts its item, pixel for
// pixel; where it follows another block of its item, its lines may sit a fraction of a pixel
// higher or the item a pixel shorter (each part is placed at whole pixels).
TEST_F(MarkdownViewFixture, LongListItemParagraphsLookAsTheListsRowsShowThem)
{
    const QString words =
        QString("Words of a *long* item, with `code` and a [link](https://example.com) in it; ").repeated(45);
    struct Case {
        const char* name;
        QString markdown;
        const char* shown; // the parts, with the long paragraph's text left out
        bool samePixels;
    };
    const Case cases[] = {
        {"six levels", "- a\n  - b\n    - c\n      - d\n        - e\n          - " + words,
         "L: • a\n◦ b\n▪ c\n• d\n◦ e\nL: ▪ Words", true},
        {"numbered, between items", "1. first\n2. " + words + "\n3. third", "L: 1. first\nL: 2. Words\nL: 3. third", true},
        {"task", "- [x] " + words, "L: ☑ Words", true},
        {"nested list after it", "- " + words + "\n  - nested\n- after", "L: • Words\nL: ◦ nested\n• after", true},
        {"loose, a paragraph after it", "- a\n\n- " + words + "\n\n  second paragraph\n\n- c",
         "L: • a\nL: • Words\nL: second paragraph\n• c", false},
        {"after a paragraph of its item", "- short first\n\n  " + words + "\n- next",
         "L: • short first\nL: Words\nL: • next", false},
        {"two long paragraphs of one item", "1. " + words + "\n\n   " + words + "\n2. b",
         "L: 1. Words\nL: Words\nL: 2. b", false},
    };
    for (const Case& c : cases) {
        const QByteArray markdown = c.markdown.toUtf8();
        const MarkdownBlock rows = MarkdownRenderer::render(markdown, std::numeric_limits<qsizetype>::max()).blocks.value(0);
        const MarkdownBlock split = MarkdownRenderer::render(markdown).blocks.value(0);
        ASSERT_EQ(rows.parts.size(), 1) << c.name;
        view.setContent(c.markdown);
        QString shown = describe(view);
        shown.replace(QRegularExpression(QStringLiteral("(Words)[^\n]*")), QStringLiteral("\\1"));
        EXPECT_EQ(shown.toStdString(), c.shown) << c.name;
        EXPECT_FALSE(partsOfType<LongParagraphView>(view).isEmpty()) << c.name;

        MarkdownBlockView asRows(rows, {});
        MarkdownBlockView asParts(split, {});
        for (const int width : {600, 317}) {
            const QImage expected = grabbed(asRows, width);
            const QImage image = grabbed(asParts, width);
            if (c.samePixels) {
                EXPECT_TRUE(image == expected) << c.name << " at " << width;
            } else {
                EXPECT_NEAR(image.height(), expected.height(), 1) << c.name << " at " << width;
            }
        }
    }
    const QString screenshots = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        view.setContent(cases[0].markdown);
        grabbed(view, 500).save(screenshots + "/markdown-long-list-paragraph.png");
    }
}

// While a list item's long paragraph streams in, its view takes each chunk in place and
// lays out only the lines near its end.
TEST_F(MarkdownViewFixture, AGrowingListItemParagraphLaysOutOnlyItsEnd)
{
    const QString text = "- a\n  - b\n    - " + QString("word%1 and *more* ").repeated(600).arg(7);
    view.show();
    view.setContent(text.left(4000));
    QCoreApplication::processEvents();
    LongParagraphView* paragraph = partsOfType<LongParagraphView>(view).value(0);
    ASSERT_TRUE(paragraph);
    qsizetype mostLines = 0;
    for (qsizetype end = 4064; end < text.size() + 64; end += 64) {
        view.setContent(text.left(end));
        QCoreApplication::processEvents();
        ASSERT_EQ(partsOfType<LongParagraphView>(view).value(0), paragraph) << end;
        mostLines = qMax(mostLines, paragraph->lastLaidOutLines());
    }
    EXPECT_LE(mostLines, 30);
    MarkdownView whole;
    whole.resize(view.size());
    whole.setContent(text);
    EXPECT_EQ(describe(view), describe(whole));
    EXPECT_EQ(view.blockWidgets().value(0)->heightForWidth(500), whole.blockWidgets().value(0)->heightForWidth(500));
}

TEST_F(MarkdownViewFixture, SmallTablesAreLabelsWithLinks)
{
    view.setContent(QString("| site |\n|---|\n| [x](https://example.com) |"));
    MarkdownTableView* table = partsOfType<MarkdownTableView>(view).value(0);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->drawsPlainText());
    ASSERT_EQ(table->cells().size(), 2);
    EXPECT_EQ(shownText(table->cells()[1][0]->text()), "[x](https://example.com)");
    Q_EMIT table->cells()[1][0]->linkActivated("https://example.com");
    EXPECT_EQ(desktop->workspace().openedURLs(), QList<QUrl>{QUrl("https://example.com")});
}

namespace {

// A table's rows and cells, whether it draws labels or plain text, and its size.
QString describeTable(const MarkdownTableView& table)
{
    QStringList rows;
    for (const QList<MarkdownPart::TableCell>& row : table.table().rows) {
        QStringList cells;
        for (const MarkdownPart::TableCell& cell : row)
            cells << cell.html;
        rows << cells.join('|');
    }
    QStringList labels;
    for (const QList<QLabel*>& row : table.cells()) {
        for (const QLabel* label : row)
            labels << label->text();
    }
    const QSize size = table.sizeHint();
    return QStringLiteral("TABLE %1x%2%3: ").arg(size.width()).arg(size.height()).arg(table.drawsPlainText() ? " plain" : "")
           + rows.join(" / ") + " LABELS " + labels.join('|');
}

// What each part of a view shows: rich text as its markup, code as its text and colours.
QStringList renderedParts(const MarkdownView& view)
{
    QStringList parts;
    for (MarkdownBlockView* block : view.blockWidgets()) {
        for (QWidget* widget : block->partWidgets()) {
            if (auto* code = qobject_cast<CodeBlockView*>(widget))
                parts << "CODE " + code->languageLabel()->text() + ": " + code->code() + " | " + code->codeText()->styledText().toHtml();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                parts << label->text();
            else if (auto* list = qobject_cast<MarkdownListView*>(widget)) {
                QStringList rows;
                for (const QLabel* row : list->rowLabels())
                    rows << row->text();
                parts << "LIST " + rows.join(" | ");
            } else if (auto* paragraph = qobject_cast<LongParagraphView*>(widget))
                parts << "LONG " + paragraph->font().toString() + " | " + paragraph->html() + " | " + paragraph->text();
            else if (auto* table = qobject_cast<MarkdownTableView*>(widget))
                parts << describeTable(*table);
            else
                parts << widget->metaObject()->className();
        }
    }
    return parts;
}

struct GrowingCase {
    const char* name;
    const char* before; // the answer so far
    const char* after;  // the same answer some chunks later
    bool keepsWidget;   // whether the last block takes the change in place
};

} // namespace

// While an answer streams in, a chunk that only grows the last part of the last block
// changes that part's widget in place; a change to anything else builds the block again.
// Either way the view then shows what a view given the whole text at once shows.
TEST_F(MarkdownViewFixture, AGrowingLastBlockKeepsItsWidgets)
{
    const GrowingCase cases[] = {
        {"paragraph", "Some *words* and", "Some *words* and [a link](https://example.com) more", true},
        {"emphasis closing far back", "Start *of a long", "Start *of a long sentence* ends", true},
        {"code", "```cpp\nint a = 1;\nint b", "```cpp\nint a = 1;\nint b = 2; /* open\nstill */\nreturn", true},
        {"plain code", "```\nline one\nli", "```\nline one\nline two\n\n  three", true},
        {"list item", "- one\n- two\n  - thr", "- one\n- two\n  - three and more", true},
        {"quote", "> quoted", "> quoted words\n> and more", true},
        {"list going on after its code", "1. a\n\n   ```sh\n   ls\n   ```\n2. s",
         "1. a\n\n   ```sh\n   ls\n   ```\n2. second item", true},
        {"code language still arriving", "```p", "```py\nx = 1", false},
        {"paragraph turning into a heading", "Title\n", "Title\n===", false},
        {"earlier part of the block changing", "1. a\n   ```sh\n   ls\n   ```\n2. s",
         "1. a\n   ```sh\n   ls\n   ```\n\n2. s", false},
        {"part added to the block", "1. a\n\n   ```sh\n   ls\n   ```\n2. s",
         "1. a\n\n   ```sh\n   ls\n   ```\n2. s\n   ```\n   x", false},
        {"paragraph turning into a table", "| a | b |", "| a | b |\n|---|---|\n| 1", false},
        {"table growing rows", "| a | b |\n|---|---|\n| 1", "| a | b |\n|---|---|\n| 1 | `2` |\n| [3](https://e.example) |", true},
    };
    view.show();
    for (const GrowingCase& c : cases) {
        view.setContent(QString());
        view.setContent(QString::fromUtf8(c.before));
        QCoreApplication::processEvents();
        ASSERT_FALSE(view.blockWidgets().isEmpty()) << c.name;
        MarkdownBlockView* block = view.blockWidgets().last();
        const QList<QWidget*> parts = block->partWidgets();
        const int heightBefore = block->height();

        view.setContent(QString::fromUtf8(c.after));
        QCoreApplication::processEvents();
        MarkdownView whole;
        whole.resize(view.size());
        whole.setContent(QString::fromUtf8(c.after));
        EXPECT_EQ(renderedParts(view), renderedParts(whole)) << c.name;
        EXPECT_EQ(describe(view), describe(whole)) << c.name;
        ASSERT_FALSE(view.blockWidgets().isEmpty()) << c.name;
        MarkdownBlockView* now = view.blockWidgets().first();
        if (c.keepsWidget) {
            EXPECT_EQ(now, block) << c.name;
            EXPECT_EQ(now->partWidgets(), parts) << c.name;
            EXPECT_EQ(now->height(), now->heightForWidth(view.width())) << c.name << ": laid out again";
            EXPECT_EQ(now->height(), whole.blockWidgets().first()->heightForWidth(view.width())) << c.name;
            EXPECT_GE(now->height(), heightBefore) << c.name;
        } else {
            EXPECT_NE(now->partWidgets(), parts) << c.name;
        }
    }
}

// A long paragraph's rich text is held once, whatever the answer's size: given whole, its view
// shares the document's; streamed, the block's widget keeps no copy beside its paragraph's
// (each copy is two bytes a character of the answer), and once finished the paragraph's view
// holds the document's again (it grew its own while the answer streamed), as the block's
// widget does a code block's code.
TEST_F(MarkdownViewFixture, ALongParagraphsOrCodesTextIsHeldOnce)
{
    const QString words = QString("Words of a long paragraph, with (some) punctuation. ").repeated(200);
    const std::pair<const char*, QString> cases[] = {
        {"paragraph", words},
        {"paragraph after another", "Intro.\n\n" + words},
        {"list item's paragraph", "- a\n  - " + words},
    };
    view.show();
    for (const auto& [name, text] : cases) {
        // The rich text the paragraph's view holds, and the document's rendering of it.
        const auto held = [&, name = name](const char* how) -> std::pair<QString, QString> {
            const MarkdownBlock last = view.document().block(view.document().blockCount() - 1);
            const MarkdownBlock shown = view.blockWidgets().last()->block();
            EXPECT_EQ(shown, last) << name << how;
            const LongParagraphView* paragraph = partsOfType<LongParagraphView>(view).value(0);
            EXPECT_TRUE(paragraph) << name << how;
            EXPECT_TRUE(paragraph && shown.parts.last().html.isSharedWith(paragraph->html()))
                << name << how << ": the block keeps a copy of its paragraph's rich text";
            return {paragraph ? paragraph->html() : QString(), last.parts.last().html};
        };
        view.setContent(QString());
        view.setContent(text);
        QCoreApplication::processEvents();
        const auto [shown, rendered] = held(" given whole");
        EXPECT_EQ(shown, rendered) << name;
        EXPECT_TRUE(shown.isSharedWith(rendered)) << name << ": the paragraph's view copied the text given whole";

        view.setContent(QString());
        for (qsizetype end = 64; end < text.size() + 64; end += 64)
            view.setContent(text.left(end));
        QCoreApplication::processEvents();
        const auto [grown, renderedAtEnd] = held(" streamed");
        EXPECT_EQ(grown, renderedAtEnd) << name;
        // Once the answer is whole, the paragraph's view and the document share one buffer.
        view.finishContent(text);
        const auto [finished, renderedFinished] = held(" finished");
        EXPECT_TRUE(finished.isSharedWith(renderedFinished)) << name << ": a finished paragraph's rich text is held twice";
    }
    // A code block's code as well, once the answer is whole.
    const QString code = "```\n" + QString("int x = 1; // a line of code\n").repeated(300);
    view.setContent(QString());
    for (qsizetype end = 64; end < code.size() + 64; end += 64)
        view.setContent(code.left(end));
    view.finishContent(code);
    const QString shownCode = view.blockWidgets().last()->block().parts.last().code;
    const QString renderedCode = view.document().block(0).parts.last().code;
    EXPECT_EQ(shownCode, renderedCode);
    EXPECT_TRUE(shownCode.isSharedWith(renderedCode)) << "a finished code block's code is held twice";
}

// Copying a code block that grew copies all of its code, not what it held when built.
TEST_F(MarkdownViewFixture, CopyingAGrownCodeBlockCopiesAllOfIt)
{
    view.setContent(QString("```sh\nls"));
    CodeBlockView* code = partsOfType<CodeBlockView>(view).value(0);
    ASSERT_TRUE(code);
    view.setContent(QString("```sh\nls -l\necho done\n```"));
    ASSERT_EQ(partsOfType<CodeBlockView>(view).value(0), code);
    code->copyButton()->click();
    EXPECT_EQ(desktop->pasteboard().string(), "ls -l\necho done");
}

namespace {

// Lists of the shapes answers hold, long enough that each is laid out many times over if a
// chunk lays out all of it.
std::vector<std::pair<const char*, QString>> streamedLists()
{
    const auto repeated = [](int count, const auto& item) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += item(i);
        return text;
    };
    return {
        {"plain", repeated(30, [](int i) {
             return QStringLiteral("- Item %1 of the list says something plain about the subject in a sentence.\n").arg(i);
         })},
        {"nested", repeated(12, [](int i) {
             return QStringLiteral("- Point %1 with a [link](https://example.com/%1)\n  1. first detail\n  2. second, "
                                   "with `code`\n     - [ ] open task\n     - [x] done task\n").arg(i);
         })},
        {"ordered from 3, parentheses", repeated(30, [](int i) { return QStringLiteral("%1) Step %1 of it all.\n").arg(i + 3); })},
        {"loose, second paragraphs", "7. First.\n\n" + repeated(15, [](int i) {
             return QStringLiteral("%1. Step *%1*.\n\n   Why it matters.\n\n").arg(i + 8);
         })},
        {"tasks", repeated(18, [](int i) { return QStringLiteral("- [ ] open %1\n- [x] done %1\n").arg(i); })},
        {"quoted", repeated(18, [](int i) { return QStringLiteral("> - quoted item %1 **strong**\n").arg(i); })},
        {"quote holding a list in an item", repeated(10, [](int i) {
             return QStringLiteral("- item %1\n  > quoted\n  > - inner %1\n  > - inner\n").arg(i);
         })},
        {"code between items", repeated(6, [](int i) {
             return QStringLiteral("1. item %1\n\n   ```sh\n   ls %1\n   ```\n2. after the code, item %1 goes on\n"
                                   "3. and one more\n").arg(i);
         })},
    };
}

// The whole of `view` drawn at `width`, once the blocks its new height brings into view are
// measured.
QImage wholeViewImage(MarkdownView& view, int width)
{
    for (int round = 0; round < 8 && view.size() != QSize(width, view.heightForWidth(width)); ++round)
        view.resize(width, view.heightForWidth(width));
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

} // namespace

// While a list streams in, its block keeps its widget and a chunk gives new text only to the
// rows it changes (the last, or the one before when a new row begins), whatever the list's
// length: the list is drawn row by row, which looks exactly as one label holding it all. At
// every step the view shows the text, markers and links the list given whole shows, and at
// the end the same pixels.
TEST_F(MarkdownViewFixture, AStreamedListShowsWhatTheWholeListShowsAndChangesOnlyItsEnd)
{
    view.show();
    for (const auto& [name, text] : streamedLists()) {
        view.setContent(QString());
        qsizetype partCount = -1;
        QList<MarkdownPart::Kind> kinds;
        MarkdownBlockView* block = nullptr;
        QList<QWidget*> parts;
        int widerChanges = 0; // chunks that gave new text to more rows than the one they grew and those they added
        qsizetype rows = 0;
        qsizetype blocks = 0;
        const qsizetype step = 23;
        for (qsizetype end = step; end < text.size() + step; end += step) {
            view.setContent(text.left(end));
            QCoreApplication::processEvents();
            // (A line that may yet be an item's stands below the list until it is one.)
            ASSERT_GE(view.blockCount(), 1) << name << " at " << end;
            MarkdownBlockView* now = view.blockWidget(0);
            ASSERT_TRUE(now) << name << " at " << end;
            QList<MarkdownPart::Kind> nowKinds;
            for (const MarkdownPart& part : now->block().parts)
                nowKinds << part.kind;
            // A last block whose parts are as they were takes the change in place.
            if (nowKinds == kinds && view.blockCount() == 1 && blocks == 1) {
                EXPECT_EQ(now, block) << name << " at " << end << ": built again";
                EXPECT_EQ(now->partWidgets(), parts) << name << " at " << end << ": built again";
            }
            if (auto* list = qobject_cast<MarkdownListView*>(now->partWidgets().constLast()); list && now == block)
                widerChanges += list->lastChangedRows() > 2 + list->rowLabels().size() - rows ? 1 : 0;
            const auto* list = qobject_cast<MarkdownListView*>(now->partWidgets().constLast());
            rows = list ? list->rowLabels().size() : 0;
            block = now;
            blocks = view.blockCount();
            parts = now->partWidgets();
            kinds = nowKinds;
            partCount = parts.size();
            if ((end / step) % 24 == 0 || end >= text.size()) {
                MarkdownView whole;
                whole.resize(view.size());
                whole.setContent(text.left(end));
                ASSERT_EQ(renderedParts(view), renderedParts(whole)) << name << " at " << end;
                ASSERT_EQ(describe(view), describe(whole)) << name << " at " << end;
            }
        }
        ASSERT_GT(partCount, 0) << name;
        // A loose list's rows all change once, when its first blank line between items arrives.
        EXPECT_LE(widerChanges, 1) << name;
        EXPECT_FALSE(partsOfType<MarkdownListView>(view).isEmpty()) << name;

        MarkdownView whole;
        whole.show();
        whole.setContent(text);
        const QImage streamed = wholeViewImage(view, 500);
        EXPECT_TRUE(streamed == wholeViewImage(whole, 500)) << name;
        view.resize(500, 400);
        // Row by row, a list looks as one label of it looks.
        const MarkdownBlock given = MarkdownRenderer::render(text.toUtf8()).blocks.value(0);
        if (!given.quote && given.parts.size() == 1) {
            MarkdownBlockView rows(given, {});
            QLabel label;
            label.setTextFormat(Qt::RichText);
            label.setWordWrap(true);
            label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label.setText(given.parts.constFirst().html);
            for (const int width : {500, 231}) {
                const QImage expected = grabbed(label, width);
                const QImage image = grabbed(rows, width);
                EXPECT_EQ(image.size(), expected.size()) << name << " at " << width;
                EXPECT_TRUE(image == expected) << name << " at " << width;
            }
        }
    }
}

// A list whose later version only drops rows at its end (a last line that looked like an
// empty item turns into a rule) or changes some is as tall as its rows in the layout that
// holds it, its rows stand where they belong, and each row's label holds that row's text,
// inside a quote held by an item too.
TEST_F(MarkdownViewFixture, AListThatLosesRowsOrChangesOneIsLaidOutAgain)
{
    const auto html = [](const char* markdown) {
        return MarkdownRenderer::render(QByteArray(markdown)).blocks.value(0).parts.value(0).html;
    };
    const std::pair<const char*, const char*> cases[] = {
        {"- a\n- b\n-", "- a\n- b"},
        {"- a\n- b\n- c\n- d", "- a"},
        {"- a\n- b\n- " "a longer item that wraps over several lines of the narrow list, and then some more", "- a\n- b\n- c"},
        {"- a\n- b\n- c", "- a\n- a longer b, now over several lines of the narrow list\n- c"},
        {"- a\n- b\n- c", "1. a\n2. b\n3. c"},
        {"- item\n  > quoted\n  > - inner\n  > - inner\n- x\n- y", "- item\n  > quoted\n  > - inner\n  > - changed\n- x\n- y"},
        {"- item\n  > quoted\n  > - inner\n- x", "- item\n  > quoted\n  > - inner\n- x\n  > - y\n  > - z\n- w"},
    };
    for (const auto& [before, after] : cases) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new MarkdownListView(html(before), [](const QString& text) {
            auto* label = new QLabel(text);
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            return label;
        });
        layout->addWidget(list);
        layout->addStretch(1);
        host.resize(150, 600);
        host.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(list->height(), list->heightForWidth(150)) << before;
        list->setHtml(html(after));
        QCoreApplication::processEvents();
        EXPECT_EQ(list->height(), list->heightForWidth(150)) << before << " to " << after;
        EXPECT_EQ(list->html(), html(after));
        const QString afterHtml = html(after);
        const QList<QStringView> rows = MarkdownListView::rowsOf(afterHtml);
        ASSERT_EQ(list->rowLabels().size(), rows.size()) << before << " to " << after;
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(list->rowLabels().at(i)->text(), rows.at(i).toString()) << before << " to " << after << ": row " << i;
        int y = 0;
        for (const QLabel* row : list->rowLabels()) {
            EXPECT_EQ(row->geometry(), QRect(0, y, 150, row->heightForWidth(150))) << before << " to " << after;
            y += row->height();
        }
    }
}

// Answers streamed in chunks, each a case of its own: every step renders the answer so far
// whole beside it, which costs seconds for the long ones in a sanitizer build.
namespace {
std::vector<std::pair<const char*, QString>> streamedAnswers()
{
    // Long paragraphs ending a list (a part of its own beside its marker), a quote and the
    // answer, growing by words that chunks take without a parse, then by markup that is parsed.
    const QString words = QString("Words of a long paragraph, (some) in \"quotes\" and more! ").repeated(24);
    const QString tail = " then *emphasis*, `code` and www.example.com; done";
    // Long paragraphs holding markup: emphasis opened after spaces and never closed, taken
    // without a parse; an opener closed far back; and emphasis enough that the paragraph
    // passes the inline pieces drawn as rich text while it streams.
    const QString openers = QString("**x *y ").repeated(300);
    const QString emphasized = QString("*a* b ").repeated(720);
    QString linkRows;
    for (int i = 0; i < 170; ++i)
        linkRows += QStringLiteral("| [r](https://e.example/%1) | `x` | a | b | c | %1 |\n").arg(i);
    return {
        {"CodeBlock", "Intro with *emphasis* and `code`.\n\n```cpp\n#include <x>\nint main() { /* a\nb */ return 0; }\n```\n\nEnd."},
        {"ListsQuoteHeading", "- one\n- two with a [link](https://example.com)\n  1. nested\n\n> quote\n> more\n\n# Head\ntext"},
        {"CodeInAListItem", "1. a\n\n   ```sh\n   ls -l\n   echo \"x\"\n   ```\n2. second item runs on and on"},
        {"LongParagraphDeepInAList", "- a\n  - b\n    - c\n      - d\n        - e\n          - " + words + tail},
        {"LongListItems", "1. first\n2. " + words + tail + "\n3. " + words},
        {"LongParagraphInAQuotedList", "> - in a quote\n> - " + words + tail},
        {"LongParagraphAfterAnIntro", "Intro.\n\n" + words + tail},
        // A long quote: drawn by the long-paragraph view in the quote's font once it is long.
        {"LongQuote", "> " + words + words + words + tail},
        {"LongQuoteWithMarkup", "> A short paragraph first.\n>\n> " + words + "*emphasis*, **strong**, `code` and a [link](https://example.com) " + words},
        {"OpenersDeepInAList", "- a\n  - b\n    - c\n      - d\n        - e\n          - " + openers},
        {"OpenerClosedFarBack", "Intro.\n\n*opened far back, " + words + "closed* and then " + openers},
        {"ManyEmphases", "Intro.\n\n" + emphasized + words},
        // Tables growing row by row: one that passes the cells drawn as labels on the way, and
        // the carriage-return shape whose every third line heads a table.
        {"TableOfLinksAndCode", "Intro.\n\n| Name | Code | a | b | c | d |\n|---|:-:|--:|-|-|-|\n" + linkRows},
        {"CarriageReturnTables", QString("aaa\rbbb\n-\v\n").repeated(40) + "\nend"},
    };
}

class StreamedAnswers : public MarkdownViewFixture, public ::testing::WithParamInterface<std::size_t> {};

} // namespace

// Streamed in chunks, an answer shows at every step what it shows given whole.
TEST_P(StreamedAnswers, ShowWhatWholeAnswersShow)
{
    const QString text = streamedAnswers().at(GetParam()).second;
    const QByteArray answer = text.toUtf8();
    view.show();
    // Long answers in longer steps, which cut their words anywhere all the same.
    const qsizetype step = text.size() > 4000 ? 211 : text.size() > 3000 ? 97 : text.size() > 500 ? 37 : 5;
    for (qsizetype end = step; end < text.size() + step; end += step) {
        view.setContent(text.left(end));
        MarkdownView whole;
        whole.resize(view.size());
        whole.setContent(text.left(end));
        ASSERT_EQ(renderedParts(view), renderedParts(whole)) << answer.constData() << " at " << end;
    }
}

INSTANTIATE_TEST_SUITE_P(MarkdownView, StreamedAnswers, ::testing::Range<std::size_t>(0, streamedAnswers().size()),
    [](const ::testing::TestParamInfo<std::size_t>& info) { return std::string(streamedAnswers().at(info.param).first); });

// A chunk that grows a code block works on what it adds, not on the block: the block's widget
// takes it in place, lays out the block's last line and the one or two the chunk adds, and the
// highlighter goes on from the last line (the clock it reads ticks once a line, so its
// readings count the lines it went through) without reading the code it settled before again.
// The same at 8 K and 256 K, for highlighted and
// plain code; streamed, the block shows what it shows given whole. (What a chunk costs in time,
// against the block's size and against rendering it whole, is measured by
// bench_markdown_scaling.)
TEST_F(MarkdownViewFixture, AChunkOfACodeBlockWorksOnWhatItAddsAtAnySize)
{
    const auto grown = [](QString text, qsizetype size) {
        for (int i = 0; text.size() < size; ++i)
            text += QStringLiteral("    total += values[%1] * 2; // sum\n").arg(i % 1000);
        return text;
    };
    constexpr int chunks = 16;
    for (const QString& head : {QStringLiteral("```cpp\n"), QStringLiteral("```\n")}) {
        const QString text = grown(head, 256000 + chunks * 64);
        for (const qsizetype size : {qsizetype(8000), qsizetype(256000)}) {
            SCOPED_TRACE(head.toStdString() + " at " + std::to_string(size));
            MarkdownView streamed;
            streamed.resize(600, 400);
            streamed.setContent(text.left(size));
            const CodeBlockView* block = partsOfType<CodeBlockView>(streamed).value(0);
            ASSERT_TRUE(block);
            {
                const TickingHighlightClock clock;
                for (int i = 1; i <= chunks; ++i) {
                    const qint64 readingsBefore = clock.readings();
                    const qsizetype readBefore = SyntaxHighlighter::charactersRead();
                    streamed.setContent(text.left(size + i * 64));
                    // The chunk and the line it went on, of about 40 characters.
                    EXPECT_LE(SyntaxHighlighter::charactersRead() - readBefore, 64 + 2 * 40)
                        << "chunk " << i << " read code it did not add";
                    ASSERT_EQ(partsOfType<CodeBlockView>(streamed).value(0), block) << "chunk " << i << " built the block again";
                    EXPECT_LE(block->codeText()->lastLaidOutLines(), 3) << "chunk " << i << " laid out lines it did not add";
                    EXPECT_LE(clock.readings() - readingsBefore, 5) << "chunk " << i << " highlighted lines it did not add";
                }
            }
            MarkdownView whole;
            whole.resize(600, 400);
            whole.setContent(text.left(size + chunks * 64));
            EXPECT_EQ(describe(streamed), describe(whole));
            const CodeBlockView* wholeBlock = partsOfType<CodeBlockView>(whole).value(0);
            ASSERT_TRUE(wholeBlock);
            EXPECT_TRUE(block->codeText()->styledText() == wholeBlock->codeText()->styledText())
                << "streamed, the block is coloured as given whole";
        }
    }
}

// A chunk that grows a long paragraph six list levels deep is taken by the block's widget in
// place, which lays out only the paragraph's last lines, and the block then measures what a
// block made from the whole text does. (Its cost against building the block whole is
// measured by bench_markdown_scaling.)
TEST_F(MarkdownViewFixture, AGrowingListItemParagraphIsTakenInPlace)
{
    const QString text = deepListParagraph(80000);
    constexpr qsizetype size = 64000;
    constexpr int chunks = 16;
    const auto blockAt = [&](qsizetype end) { return firstBlockOf(text.left(end)); };

    MarkdownBlockView view(blockAt(size), {});
    layOutAt600(view);
    QList<LongParagraphView*> paragraphs = view.findChildren<LongParagraphView*>();
    ASSERT_EQ(paragraphs.size(), 1);
    for (int i = 1; i <= chunks; ++i) {
        ASSERT_TRUE(view.updateBlock(blockAt(size + i * 64))) << "chunk " << i;
        layOutAt600(view);
        EXPECT_EQ(view.findChildren<LongParagraphView*>(), paragraphs) << "chunk " << i;
        EXPECT_LE(paragraphs.first()->lastLaidOutLines(), 30) << "chunk " << i;
    }
    EXPECT_EQ(view.heightForWidth(600), [&] {
        MarkdownBlockView whole(view.block(), {});
        return whole.heightForWidth(600);
    }());
}

// A chunk adding words to a long paragraph is taken by the paragraph's view in place, which
// lays out its last lines, however large the paragraph has grown: at 8 K and at 256 K, six list
// levels deep (the list is one block) as at the top level, after emphasis openers that never
// close, after markup, in a quote. (That the words are taken without a parse is counted in
// MarkdownDocument's tests; what a chunk costs at each size is measured by
// bench_markdown_scaling.)
TEST_F(MarkdownViewFixture, AChunkOfAGrowingParagraphLaysOutOnlyItsEndAtAnySize)
{
    // A paragraph holding markup was parsed whole at every chunk; a quote's label laid out all
    // its text at every chunk.
    constexpr int chunks = 16;
    for (const GrowingParagraphShape& shape : growingParagraphShapes()) {
        const QString text = grownParagraph(shape, 256000 + chunks * 64);
        for (const qsizetype size : {qsizetype(8000), qsizetype(256000)}) {
            SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(size));
            MarkdownView streamed;
            streamed.resize(600, 400);
            streamed.setContent(text.left(size));
            const QList<LongParagraphView*> paragraphs = partsOfType<LongParagraphView>(streamed);
            ASSERT_EQ(paragraphs.size(), 1);
            for (int i = 1; i <= chunks; ++i) {
                streamed.setContent(text.left(size + i * 64));
                ASSERT_EQ(partsOfType<LongParagraphView>(streamed), paragraphs) << "chunk " << i;
                EXPECT_LE(paragraphs.first()->lastLaidOutLines(), 30) << "chunk " << i;
            }
        }
    }
}

// A chunk of a large table keeps the table's widget, which draws its rows as plain text. (What
// a chunk costs against showing the table whole is measured by bench_markdown_scaling; that
// a chunk parses only the table's head and last rows is counted in MarkdownDocument's tests.)
TEST_F(MarkdownViewFixture, AChunkOfAGrowingTableKeepsItsWidget)
{
    QString text = "| Name | Code |\n|------|------|\n";
    for (int i = 0; text.size() < 520000; ++i)
        text += QStringLiteral("| [r %1](https://e.example/%1) | `x %1` |\n").arg(i % 100000, 5, 10, QLatin1Char('0'));
    MarkdownView streamed;
    streamed.resize(600, 400);
    streamed.setContent(text.left(512000));
    const MarkdownTableView* table = partsOfType<MarkdownTableView>(streamed).value(0);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->drawsPlainText());
    for (int i = 1; i <= 8; ++i) {
        streamed.setContent(text.left(512000 + i * 64));
        ASSERT_EQ(partsOfType<MarkdownTableView>(streamed).value(0), table) << "chunk " << i << " built the table again";
    }
    // Its columns are as wide as their widest cell in every row, the rows before the chunks
    // included, as in the table given whole: a row that widens the first column, then a
    // narrow one, which leaves it as wide.
    const QString before = text.left(512000 + 8 * 64).section('\n', 0, -2) + "\n";
    const QString wide = before + "| [a name much longer than any before it](https://e.example/x) | `y` |\n";
    QList<int> firstColumn;
    for (const QString& shown : {before, wide, wide + "| a | b |\n"}) {
        streamed.setContent(shown);
        ASSERT_EQ(partsOfType<MarkdownTableView>(streamed).value(0), table);
        MarkdownView whole;
        whole.resize(600, 400);
        whole.setContent(shown);
        const MarkdownTableView* wholeTable = partsOfType<MarkdownTableView>(whole).value(0);
        ASSERT_TRUE(wholeTable);
        const qsizetype last = shown.count('\n') - 2; // rows less the delimiter line
        for (const qsizetype row : {qsizetype(0), qsizetype(1), last - 1, last}) {
            for (int column = 0; column < 2; ++column)
                EXPECT_EQ(table->cellGeometry(row, column), wholeTable->cellGeometry(row, column)) << row << ", " << column;
        }
        firstColumn.append(table->cellGeometry(last, 0).width());
    }
    EXPECT_GT(firstColumn.at(1), firstColumn.at(0));
    EXPECT_EQ(firstColumn.at(2), firstColumn.at(1));
}

namespace {

QList<QRect> cellPlaces(const MarkdownTableView& table)
{
    QList<QRect> places;
    for (qsizetype r = 0; r < table.cells().size(); ++r) {
        for (qsizetype c = 0; c < table.cells().at(r).size(); ++c)
            places.append(table.cellGeometry(r, c));
    }
    int width = 0;
    for (qsizetype c = 0; c < table.cells().constFirst().size(); ++c)
        width = qMax(width, table.cellGeometry(0, c).right() + 2);
    places.append(QRect(0, 0, width, table.heightForWidth(std::numeric_limits<int>::max() / 2)));
    return places;
}

} // namespace

// A table of labels places its cells itself, measuring only what a chunk changed: every cell
// stands where a grid layout of the same labels puts it, given whole and at every step of the
// table streamed in (rows added, the last row growing, a column widened by a later row, a
// wrapping cell), and the streamed table paints the pixels the whole one paints.
TEST_F(MarkdownViewFixture, ATableOfLabelsPlacesItsCellsAsAGridLayoutDoes)
{
    const QString words = "a note that runs on for a good many words, so that it has to wrap within its cell";
    QString widening = "| n | what |\n|---|---|\n";
    for (int i = 0; i < 24; ++i)
        widening += QStringLiteral("| %1 | %2 |\n").arg(QString(i + 1, QLatin1Char('w')), i % 5 == 4 ? words : "short");
    const std::pair<const char*, QString> cases[] = {
        {"narrow header", "| Column A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |"},
        {"wrapping cells", "| Name | Notes | Kind |\n|---|---|---|\n| one | " + words + " | x |\n| two | short | " + words + " |"},
        {"short rows, alignments, markup",
         "| left | centre | right |\n|:--|:-:|--:|\n| a |\n| `code` | **b** | [link](https://example.com) |\n| | | 3 |"},
        {"a word wider than a cell may be", "| a | b |\n|---|---|\n| " + QString(90, QLatin1Char('x')) + " | y |"},
        {"columns widened by later rows", widening},
    };
    view.show();
    for (const auto& [name, markdown] : cases) {
        MarkdownView whole;
        whole.resize(view.size());
        whole.show();
        whole.setContent(markdown);
        QCoreApplication::processEvents();
        const MarkdownTableView* wholeTable = partsOfType<MarkdownTableView>(whole).value(0);
        ASSERT_TRUE(wholeTable) << name;
        ASSERT_FALSE(wholeTable->drawsPlainText()) << name;
        EXPECT_EQ(cellPlaces(*wholeTable), support::gridLayoutPlaces(*wholeTable)) << name;

        view.setContent(QString());
        const MarkdownTableView* streamed = nullptr;
        const qsizetype headEnd = markdown.indexOf('\n', markdown.indexOf('\n') + 1) + 1;
        for (qsizetype end = headEnd + 3; end < markdown.size() + 3; end += 3) {
            view.setContent(markdown.left(end));
            const MarkdownTableView* table = partsOfType<MarkdownTableView>(view).value(0);
            ASSERT_TRUE(table) << name << " at " << end;
            if (streamed) {
                ASSERT_EQ(table, streamed) << name << " at " << end << ": built again";
            }
            streamed = table;
            EXPECT_EQ(cellPlaces(*table), support::gridLayoutPlaces(*table)) << name << " at " << end;
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(wholeViewImage(view, 500) == wholeViewImage(whole, 500)) << name;
    }
}

// A chunk that adds rows to a table of labels measures the cells of the rows it added or
// changed, not the table's: the count a chunk measures does not grow with the table.
TEST_F(MarkdownViewFixture, AChunkOfATableOfLabelsMeasuresOnlyTheRowsItChanges)
{
    QString text = "| Name | Kind | Notes |\n|------|:----:|-------|\n";
    while (text.size() < 9000)
        text += QStringLiteral("| entry | plain | a note of a few words on the entry |\n");
    view.show();
    const MarkdownTableView* table = nullptr;
    qsizetype rows = 0;
    qsizetype checked = 0;
    for (qsizetype end = 64; end < text.size() + 64; end += 64) {
        view.setContent(text.left(end));
        const MarkdownTableView* now = partsOfType<MarkdownTableView>(view).value(0);
        if (!now)
            continue;
        ASSERT_FALSE(now->drawsPlainText()) << end;
        const qsizetype nowRows = now->cells().size();
        if (now == table && rows >= 10) {
            // The rows added, and the last one before them, which may have been cut short.
            EXPECT_LE(now->lastMeasuredCells(), 3 * (nowRows - rows + 1)) << "at " << end << ", " << nowRows << " rows";
            ++checked;
        }
        table = now;
        rows = nowRows;
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(rows, 150);
}

// A table's cells show all their text in the font the answer is drawn in: a cell whose text
// wraps makes its row as tall as it needs, header included, every cell of a row is as tall as
// the row, and the view gives the table its whole height. A big table, which draws its cells'
// text itself on one line each, measures its columns in the fonts it draws with (the answer's,
// bold in the header), so no cell that fits the widest a cell may be is cut short.
TEST_F(MarkdownViewFixture, TableCellsShowAllTheirTextInTheAnswersFont)
{
    const QString words = "a note that runs on for a good many words, so that it has to wrap within its cell";
    QString big = "| Column A | Kind of entry |\n|---|:-:|\n";
    for (int i = 0; i < 600; ++i)
        big += QStringLiteral("| entry number %1 | plain |\n").arg(i);
    const std::pair<const char*, QString> cases[] = {
        {"narrow header", "| Column A | B |\n|---|---|\n| 1 | 2 |"},
        {"wrapping cell", "| Name | Notes | Kind |\n|---|---|---|\n| one | " + words + " | x |\n| two | short | " + words + " |"},
        {"big", big},
    };
    view.show();
    for (const auto& [name, markdown] : cases) {
        view.setContent(QString());
        view.setContent(markdown);
        QCoreApplication::processEvents();
        MarkdownTableView* table = partsOfType<MarkdownTableView>(view).value(0);
        ASSERT_TRUE(table) << name;
        EXPECT_EQ(table->drawsPlainText(), std::string(name) == "big") << name;
        const QList<QList<MarkdownPart::TableCell>>& rows = table->table().rows;
        int gridBottom = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QFont font = view.font();
            font.setBold(r == 0);
            const QFontMetrics metrics(font);
            int rowTop = -1;
            int rowHeight = -1;
            for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
                const QRect cell = table->cellGeometry(r, c);
                const QString where = QStringLiteral("%1: cell %2,%3").arg(name).arg(r).arg(c);
                if (rowTop < 0) {
                    rowTop = cell.top();
                    rowHeight = cell.height();
                }
                EXPECT_EQ(cell.top(), rowTop) << where.toStdString();
                EXPECT_EQ(cell.height(), rowHeight) << where.toStdString() << ": as tall as its row";
                gridBottom = qMax(gridBottom, cell.bottom());
                if (table->drawsPlainText()) {
                    // Drawn as the grid draws it: elided to the cell less its padding.
                    const QString& text = rows.at(r).at(c).text;
                    EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, cell.width() - 16), text) << where.toStdString();
                    EXPECT_GE(cell.height(), metrics.height()) << where.toStdString();
                } else {
                    QLabel* label = table->cells().at(r).at(c);
                    EXPECT_EQ(label->font(), view.font()) << where.toStdString();
                    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << where.toStdString() << ": cut short";
                    // Its text wraps at most at its spaces.
                    const int lines = (label->heightForWidth(label->width()) - 8) / metrics.lineSpacing();
                    EXPECT_LE(lines, rows.at(r).at(c).text.count(' ') + 1) << where.toStdString();
                }
            }
        }
        EXPECT_LE(gridBottom, table->height()) << name << ": the table is cut short";
        EXPECT_EQ(table->height(), table->heightForWidth(table->width())) << name;
    }
    const QString screenshots = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        view.setContent(QString(cases[0].second) + "\n\n" + cases[1].second);
        QCoreApplication::processEvents();
        wholeViewImage(view, 500).save(screenshots + "/markdown-small-tables.png");
        view.setContent(big);
        QCoreApplication::processEvents();
        QImage top(500, 300, QImage::Format_ARGB32);
        top.fill(Qt::white);
        view.render(&top, QPoint(), QRegion(0, 0, 500, 300));
        top.save(screenshots + "/markdown-big-table.png");
    }
}

// An answer holding U+FEFF (a file's byte-order mark copied into it) streamed one character at a
// time shows as the same answer given whole: a code line that starts with one stays a line of its
// own, the words of a paragraph after one stay as written.
TEST_F(MarkdownViewFixture, AnAnswerWithByteOrderMarksStreamedShowsAsWhole)
{
    const QChar bom(0xfeff);
    const QString text = QString("The file:\n\n```csharp\n// Program.cs\n") + bom + "using System;\n\nclass App {}\n```\n\nWords "
                         + bom + "and more.\n\n" + bom + "A paragraph.\n\n```\n// open\n" + bom + "to the end";
    view.show();
    view.setContent(QString());
    for (qsizetype at = 0; at < text.size(); ++at)
        view.appendContent(QStringView(text).sliced(at, 1));
    MarkdownView whole;
    whole.resize(view.size());
    whole.show();
    whole.setContent(text);
    QCoreApplication::processEvents();
    const QString shown = describe(view);
    EXPECT_EQ(shown.toStdString(), describe(whole).toStdString());
    EXPECT_TRUE(shown.contains(QString("// Program.cs\n") + bom + "using System;")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString("// open\n") + bom + "to the end")) << shown.toStdString();
    const QImage streamed = wholeViewImage(view, 500);
    EXPECT_TRUE(streamed == wholeViewImage(whole, 500));
    const QString screenshots = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        streamed.save(screenshots + "/markdown-byte-order-marks-streamed.png");
}

// A line that reads like a link reference definition but heads a table is the table's text, as
// the reference parser shows it: streamed through the append path in chunks of 1, 7 and 64
// characters and finished, the view shows what it shows given the answer whole.
TEST_F(MarkdownViewFixture, ADefinitionHeadingATableShowsAsTextStreamedAndWhole)
{
    const struct {
        const char* text;
        const char* shown; // as the reference parser's own HTML shows it
    } cases[] = {
        {"[r]:http://r\n|-\n|", "TABLE: [r]:[http://r](http://r)\nP: |"},
        {"[docs]: https://example.com/docs\n|---|\n| see [docs] |\n\nThen [docs].",
         "TABLE: [docs]: [https://example.com/docs](https://example.com/docs) / see [docs]\nP: Then [docs]."},
    };
    view.show();
    for (const auto& [answer, shown] : cases) {
        const QString text = QString::fromUtf8(answer);
        MarkdownView whole;
        whole.resize(view.size());
        whole.show();
        whole.setContent(text);
        whole.finishContent(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(describe(whole).toStdString(), shown) << answer;
        for (const qsizetype chunk : {1, 7, 64}) {
            view.setContent(QString());
            for (qsizetype at = 0; at < text.size(); at += chunk)
                view.appendContent(QStringView(text).sliced(at, qMin(chunk, text.size() - at)));
            view.finishContent(text);
            QCoreApplication::processEvents();
            EXPECT_EQ(describe(view).toStdString(), shown) << answer << " by " << chunk;
        }
    }
}

// A word too long for a cell's widest (a commit hash, alone, in code, among words) breaks inside
// the cell as the answer's other text does: the cell grows by the lines it takes, no character
// lies outside the cell's text area (its padding stays clear of ink, where the word would be cut
// off), and the other cells of its row keep to one line.
TEST_F(MarkdownViewFixture, ALongWordInATableCellBreaksInsideTheCell)
{
    const QString hash = "3f7a9c2e1b4d6f8a0c2e4b6d8f0a1c3e5b7d9f1a3c5e7b9d1f3a5c7e9b1d3f5a";
    ASSERT_EQ(hash.size(), 64);
    const QString markdown = "| Commit | Note |\n|---|---|\n| " + hash + " | plain |\n| `" + hash + "` | code |\n| see " + hash
                             + " here | among words |\n| short | one line |";
    view.show();
    view.setContent(markdown);
    const QImage image = wholeViewImage(view, 500);
    MarkdownTableView* table = partsOfType<MarkdownTableView>(view).value(0);
    ASSERT_TRUE(table);
    ASSERT_FALSE(table->drawsPlainText());
    const QString screenshots = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
    if (!screenshots.isEmpty())
        image.save(screenshots + "/markdown-table-long-word.png");
    const int oneLine = table->cells().at(4).at(0)->height();
    for (const int row : {1, 2, 3}) {
        const QString where = "row " + QString::number(row);
        QLabel* cell = table->cells().at(row).at(0);
        EXPECT_LE(cell->width(), MarkdownTableView::maximumCellWidth) << where.toStdString();
        EXPECT_GE(cell->height(), cell->heightForWidth(cell->width())) << where.toStdString() << ": cut short";
        const QRect text = cell->contentsRect();
        EXPECT_GT(cell->height(), oneLine) << where.toStdString();
        if (row != 2) { // (code is set smaller)
            EXPECT_GE((cell->height() - 8) / QFontMetrics(cell->font()).lineSpacing(), 2) << where.toStdString();
        }
        EXPECT_EQ(table->cells().at(row).at(1)->height(), cell->height()) << where.toStdString() << ": the row's height";
        // The padding right of the text area holds no ink: it is the colour of the padding above
        // the text, but for the cell's rule on its right edge.
        const QRect cellInView(cell->mapTo(&view, QPoint(0, 0)), cell->size());
        const QColor padding = image.pixelColor(cellInView.left() + 3, cellInView.top() + 2);
        int ink = 0;
        for (int y = cellInView.top() + 1; y < cellInView.bottom(); ++y) {
            for (int x = cellInView.left() + text.right() + 2; x < cellInView.right(); ++x)
                ink += image.pixelColor(x, y) != padding;
        }
        EXPECT_EQ(ink, 0) << where.toStdString() << ": ink where the text is cut off";
    }
    EXPECT_EQ((oneLine - 8) / QFontMetrics(view.font()).lineSpacing(), 1);
}

// A table of thousands of rows drawn as plain text paints the rows in view, not all of them:
// what painting a screenful of it records (a picture of the painter's commands) is about the
// same for 16 times the rows. (The time it takes is measured by bench_markdown_scaling.)
TEST_F(MarkdownViewFixture, ABigTablePaintsTheRowsInView)
{
    const auto paintedBytes = [](int rows) {
        MarkdownPart part{.kind = MarkdownPart::Kind::table};
        part.alignments = {Qt::AlignLeft, Qt::AlignRight};
        for (int r = 0; r < rows; ++r)
            part.rows.append({{QString(), QStringLiteral("row %1").arg(r, 5, 10, QLatin1Char('0'))},
                              {QString(), QStringLiteral("x = %1").arg(r, 5, 10, QLatin1Char('0'))}});
        MarkdownTableView table(part, [](QLabel*) {});
        table.resize(600, table.heightForWidth(600));
        EXPECT_TRUE(table.drawsPlainText());
        QPicture painted;
        table.render(&painted, QPoint(), QRegion(0, 0, 600, 400));
        return painted.size();
    };
    const qsizetype small = paintedBytes(1000);
    EXPECT_GT(small, 0);
    const qsizetype large = paintedBytes(16000);
    EXPECT_LT(large, small + small / 4) << small << " bytes painted for 1 000 rows, " << large << " for 16 000";
}

// A table's rules are filled as bars, not stroked with a pen (far cheaper for a translucent
// colour): the pixels must be the pen's, for every image a window may paint into, cells of any
// size (thin ones take the pen), rules that overlap (cells share their edges), a clip that cuts
// through them, and a painter that scales. (Where a cell reaches past the image itself, the
// pen's stroker blends some corners twice; the bars blend every pixel of a rule once.)
TEST(MarkdownTableRules, FillExactlyThePixelsAOnePixelPenDraws)
{
    struct Case {
        const char* name;
        QSize cell;
        qreal scale;
    };
    const Case cases[] = {
        {"cells of a row", {140, 25}, 1}, {"small cells", {2, 2}, 1}, {"three by three", {3, 3}, 1},
        {"one pixel wide", {1, 25}, 1},   {"one pixel tall", {140, 1}, 1}, {"empty", {0, 0}, 1},
        {"scaled", {140, 25}, 2},
    };
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32};
    for (const QColor& color : {KitColor::gray(0.35), KitColor::gray(1.0), QColor(200, 20, 20, 90)}) {
        for (const Case& c : cases) {
            for (const QImage::Format format : formats) {
                const auto paint = [&](bool pen) {
                    QImage image(600, 400, format);
                    image.fill(QColor(250, 240, 230));
                    QPainter painter(&image);
                    painter.translate(7, 9);
                    painter.scale(c.scale, c.scale);
                    painter.setClipRegion(QRegion(0, 0, 300, 100) + QRegion(40, 120, 61, 37));
                    for (int row = 0; row < 8; ++row) {
                        for (int column = 0; column < 3; ++column) {
                            const QRect cell(QPoint(column * c.cell.width(), row * c.cell.height()), c.cell);
                            if (pen) {
                                painter.setPen(QPen(color, 1));
                                painter.drawRect(cell);
                            } else {
                                MarkdownTableView::drawCellRule(painter, cell, color);
                            }
                        }
                    }
                    return image;
                };
                EXPECT_EQ(paint(false), paint(true)) << c.name << ", format " << int(format) << ", colour "
                                                     << color.name(QColor::HexArgb).toStdString();
            }
        }
    }
}
