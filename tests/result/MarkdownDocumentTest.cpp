#include "MarkdownTestSupport.h"
#include "result/MarkdownDocument.h"
#include "result/MarkdownRenderer.h"

#include <gtest/gtest.h>

namespace {

// Answers whose blocks interact at their edges: a paragraph becoming a table or a setext
// heading, a list interrupted, a fence left open, a reference defined after its use.
const char* const streamedAnswers[] = {
    "# Plan\n\nSome text that\nturns into\n| a | b |\n|---|---|\n| 1 | 2 |\nrow\n\nafter",
    "Para one\n\nSetext heading\n===\n\n- item\n- item two\n\n  continued\n\n1. one\n2. two\n\ntext",
    "```swift\nlet a = 1\n\n\nprint(a)\n```\nafter fence\n\n~~~\nunclosed fence to the end\n\n# not a heading",
    "Uses [ref] early.\n\nMiddle paragraph.\n\n[ref]: https://example.com/ref\n\nEnd.",
    "> quote\ncontinued lazily\n\n> second\n\n---\n\n* star\n+ plus\n\n    indented code\n\ntail",
    "Text with <b>html</b>\n\n<div>\nblock html\n</div>\n\n- [ ] task\n- [x] done\n\nwww.example.com end",
};

} // namespace

// Parsing only the tail while an answer grows must give exactly what parsing the whole
// text gives, at every length and for any chunk size.
TEST(MarkdownDocument, StreamingMatchesAFullParseAtEveryStep)
{
    for (const char* answer : streamedAnswers) {
        const QString text = QString::fromUtf8(answer);
        for (const int chunk : {1, 3, 7, 20}) {
            MarkdownDocument document;
            for (qsizetype end = 0; end < text.size() + chunk; end += chunk) {
                const QString prefix = text.left(end);
                const QList<MarkdownBlock> before = document.blocks();
                const qsizetype first = document.setText(prefix);
                const QList<MarkdownBlock> expected = MarkdownRenderer::render(prefix.toUtf8()).blocks;
                ASSERT_EQ(document.blocks(), expected) << answer << " at " << end << " by " << chunk;
                for (qsizetype i = 0; i < first; ++i)
                    ASSERT_EQ(before.value(i), expected.value(i)) << "reported unchanged but differs: " << i;
            }
        }
    }
}

TEST(MarkdownDocument, AppendingParsesOnlyFromTheLastBlock)
{
    MarkdownDocument document;
    const QString head = QString("Paragraph number one.\n\n").repeated(50);
    document.setText(head + "Last");
    EXPECT_EQ(document.lastParsedBytes(), document.text().toUtf8().size());
    const qsizetype first = document.setText(head + "Last words");
    EXPECT_EQ(first, 50);
    // The last block started on the unfinished last line, so the block before it is read too.
    EXPECT_EQ(document.lastParsedBytes(), QByteArray("Paragraph number one.\n\nLast words").size());
    document.setText(head + "Last words\nand more");
    document.setText(head + "Last words\nand more words");
    EXPECT_EQ(document.lastParsedBytes(), QByteArray("Last words\nand more words").size());
    EXPECT_EQ(document.blocks().size(), 51);
}

TEST(MarkdownDocument, ReferenceDefinitionsSendItBackToFullParses)
{
    MarkdownDocument document;
    document.setText("See [x].\n\nMore");
    document.setText("See [x].\n\nMore\n\n[x]: https://example.com");
    ASSERT_EQ(document.blocks().size(), 2);
    EXPECT_TRUE(document.blocks().at(0).parts.at(0).html.contains("href=\"https://example.com\""));
    document.setText("See [x].\n\nMore\n\n[x]: https://example.com\n\nand more");
    EXPECT_EQ(document.lastParsedBytes(), document.text().toUtf8().size());
}

TEST(MarkdownDocument, NonAsciiTextKeepsByteOffsetsRight)
{
    MarkdownDocument document;
    const QString text = QString::fromUtf8("Ünïcödé ✓ paragraph 😀.\n\nSecond — with ü\n\n- ö\n- 😀 item");
    for (qsizetype end = 0; end <= text.size(); ++end) {
        document.setText(text.left(end));
        ASSERT_EQ(document.blocks(), MarkdownRenderer::render(text.left(end).toUtf8()).blocks) << end;
    }
}
