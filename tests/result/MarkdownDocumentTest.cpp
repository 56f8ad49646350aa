#include "MarkdownTestSupport.h"
#include "result/MarkdownDocument.h"
#include "result/MarkdownRenderer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <random>
#include <sys/resource.h>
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
    // Definitions: closed ones used by later text, one with its title on the next line, one
    // in a list, one after a heading, and "]:" in code that defines nothing.
    "Intro [a] and [b].\n\n[a]: https://a.example\n[b]: https://b.example\n  \"Title\"\n\nLater [a], [b][] and [c].\n\n"
    "```py\nfor x in a[1:]:\n    [y]: int = 1\n[c]: https://no.example\n```\n\nEnd [c].",
    "Uses [l] and [h].\n\n- item\n- [l]: https://l.example\n\n# Head\n[h]: https://h.example\n\n[l] [h] after",
    // Lines of code blocks that read like definitions after a blank line define nothing; a
    // definition right after a fence does.
    "Use [x], [y] and [z].\n\n```\ncode\n\n[x]: https://no.example\n```\n[z]: https://z.example\n\nLater [x] [z].\n\n"
    "    indented\n\n    [y]: https://no.example\n\nAnd [y].",
    // Fenced code growing line by line, and the lines that close it or only look as if they
    // might: shorter runs, runs with words after them, the other fence character, indented
    // runs, longer fences closing shorter ones.
    "```cpp\nint a; // ``\n``\n`` x\n```` y\n~~~\n\t```\n    ```\n   ```  \nafter [x]\n\n~~~~ info ~\ncode ~~~\n"
    "~~~\n~~~~~\n\n````\n```\n````\n\n```\n\n\n```\n```\n\n```",
    // Fences indented, in a list, in a quote; a tab, non-ASCII text and a definition's look in
    // code; a block left open at the end.
    "   ```js\n   indented(3);\n  two;\n    four;\n   ```\n- ```\n  in list\n  ```\n> ```\n> in quote\n\n"
    "```py\nx = '\xf0\x9f\x98\x80'\t# tab\n[x]: https://x.example\n\nno close",
    // Tables growing row by row: links and code in cells, rows of fewer and more cells, a line
    // without pipes, an escaped pipe, a table ended by a heading and one by a blank line, a
    // header made of a paragraph's last line, a row with a link defined below the table.
    "| a | b |\n|:--|--:|\n| [l](https://e.example/1) | `c 1` |\n| 2 |\n| 3 | 4 | 5 |\nrow\n| \\| p |\n# h\n"
    "| x |\n|---|\n| y |\n\nIntro\nhead | er\n--|--\n| [r] | z |\n    | indented |\n> quote\n\n"
    "[r]: https://r.example\n\n| q |\n|---|\n| [r] `c` |\n- item",
    // Lines parted by carriage returns, a lone "-" making each next line a table's header.
    "aaa\rbbb\n-\v\naaa\rbbb\n-\v\naaa\rbbb\n-\v\naaa\rbbb\n-\v\naaa\r\nbbb\r\n-\r\n| x |\r\n\r\nend",
};

// Streams `text` into `document` in chunks of 64 characters; returns the most bytes a chunk in the
// second half parsed.
qsizetype streamInChunksOf64(MarkdownDocument& document, const QString& text)
{
    qsizetype mostParsed = 0;
    for (qsizetype end = 64; end < text.size() + 64; end += 64) {
        document.setText(text.left(end));
        if (end > text.size() / 2)
            mostParsed = qMax(mostParsed, document.lastParsedBytes());
    }
    return mostParsed;
}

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

// Text appended without a compare with what the document holds renders as the whole text
// given again does, and reports the same blocks changed: chunks that split a character in two,
// a document that starts empty, one finished and then grown.
TEST(MarkdownDocument, AppendedTextRendersAsTheWholeTextGivenAgain)
{
    for (const char* answer : streamedAnswers) {
        const QString text = QString::fromUtf8(answer);
        for (const int chunk : {1, 3, 20}) {
            MarkdownDocument given;
            MarkdownDocument appended;
            for (qsizetype end = 0; end < text.size() + chunk; end += chunk) {
                const QString prefix = text.left(end);
                if (end == text.size() / 2) {
                    given.finish(prefix);
                    appended.finish(prefix);
                }
                const qsizetype first = given.setText(prefix);
                ASSERT_EQ(appended.appendText(QStringView(prefix).sliced(appended.text().size())), first)
                    << answer << " at " << end << " by " << chunk;
                ASSERT_EQ(appended.text(), prefix);
                ASSERT_EQ(appended.blocks(), given.blocks()) << answer << " at " << end << " by " << chunk;
            }
            ASSERT_EQ(appended.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks) << answer;
        }
    }
}

// A finished text is held as the caller holds it (not in a copy of the document's own) and its
// blocks render as before; should the text grow after all, it goes on as if never finished.
TEST(MarkdownDocument, AFinishedTextIsTheCallersAndRendersAsBefore)
{
    for (const char* answer : streamedAnswers) {
        const QString text = QString::fromUtf8(answer);
        for (const qsizetype finishedAt : {text.size() / 3, text.size() / 2, text.size()}) {
            MarkdownDocument document;
            for (qsizetype end = 0; end < finishedAt; end += 7)
                document.setText(text.left(end));
            document.setText(text.left(finishedAt));
            const QString held = text.left(finishedAt); // the message's text, as the caller holds it
            document.finish(QString("not the text"));
            EXPECT_FALSE(document.text().isSharedWith(held));
            document.finish(held);
            EXPECT_TRUE(document.text().isSharedWith(held)) << answer << " at " << finishedAt;
            const QList<MarkdownBlock> expected = MarkdownRenderer::render(held.toUtf8()).blocks;
            ASSERT_EQ(document.blockCount(), expected.size()) << answer << " at " << finishedAt;
            for (qsizetype i = 0; i < expected.size(); ++i)
                ASSERT_EQ(document.block(i), expected.at(i)) << answer << " at " << finishedAt << ", block " << i;
            ASSERT_EQ(document.blocks(), expected) << answer << " at " << finishedAt;
            for (qsizetype end = finishedAt + 5; end < text.size() + 5; end += 5) {
                const QString prefix = text.left(end);
                const QList<MarkdownBlock> before = document.blocks();
                const qsizetype first = document.setText(prefix);
                const QList<MarkdownBlock> grown = MarkdownRenderer::render(prefix.toUtf8()).blocks;
                ASSERT_EQ(document.blocks(), grown) << answer << " at " << end << " after finishing at " << finishedAt;
                for (qsizetype i = 0; i < first; ++i)
                    ASSERT_EQ(before.value(i), grown.value(i)) << "reported unchanged but differs: " << i;
            }
        }
    }
}

// What the parser changes in a code block's lines (carriage returns, NUL bytes) comes out as a
// whole parse gives it, chunk by chunk.
TEST(MarkdownDocument, StreamedCodeKeepsWhatTheParserMakesOfItsLines)
{
    const QString texts[] = {
        QString("```\na") + QChar(0) + "b\nc\n" + QChar(0) + "\n```\nd",
        "```\r\na\rb\r\n```\r\nafter",
        "```\na\nb\r\nc\rd\n```",
        "~~~\r\n~~~\n",
    };
    for (const QString& text : texts) {
        for (const int chunk : {1, 2, 5}) {
            MarkdownDocument document;
            for (qsizetype end = 0; end < text.size() + chunk; end += chunk) {
                document.setText(text.left(end));
                ASSERT_EQ(document.blocks(), MarkdownRenderer::render(text.left(end).toUtf8()).blocks)
                    << text.toStdString() << " at " << end << " by " << chunk;
            }
        }
    }
}

namespace {

// How many U+FEFF the rendering holds, in code, rich text and table cells.
qsizetype byteOrderMarksIn(const QList<MarkdownBlock>& blocks)
{
    const QChar mark(0xfeff);
    qsizetype count = 0;
    for (const MarkdownBlock& block : blocks) {
        for (const MarkdownPart& part : block.parts) {
            count += part.code.count(mark) + part.html.count(mark);
            for (const auto& row : part.rows) {
                for (const MarkdownPart::TableCell& cell : row)
                    count += cell.html.count(mark);
            }
        }
    }
    return count;
}

} // namespace

// A U+FEFF (byte-order mark) in an answer is a character of its text wherever it stands: at the
// start of a chunk, of a code block's line, of a block, of the answer. Streamed one character at
// a time and in larger chunks, given whole or appended, every step renders as a whole parse
// does, and the whole rendering keeps every one of them.
TEST(MarkdownDocument, ByteOrderMarksRenderAlikeStreamedAndWhole)
{
    const QString bom(QChar(0xfeff));
    const struct {
        QString text;
        QString code; // the first code block's code, whole
    } cases[] = {
        {"```csharp\n// Program.cs\n" + bom + "using System;\n\nnamespace App;", "// Program.cs\n" + bom + "using System;\n\nnamespace App;"},
        {"```\n// Program.cs\n" + bom + "using System;\n```\nAfter.", "// Program.cs\n" + bom + "using System;"},
        {"```\n" + bom + "first line\n" + bom + "```\nstill code", bom + "first line\n" + bom + "```\nstill code"},
        {"Here is the file.\n\n" + bom + "using System;\n\n" + bom + bom + "More.", {}},
        {"Some words " + bom + "and more " + bom + bom + " words" + bom, {}},
        {bom + "# Title\n\nText " + bom, {}},
        {bom + "```\ncode\n```", {}},
        {"| a | b |\n|---|---|\n| " + bom + "x | y |\n" + bom + "| z | w |\n\nEnd", {}},
        {"- one\n- " + bom + "two\n" + bom + "- three\n\n1. " + bom + "\n2. x", {}},
        {"> quote\n> " + bom + "more\n" + bom + "\n[a]: https://a.example\n\n" + bom + "[a]", {}},
    };
    for (const auto& c : cases) {
        const QString& text = c.text;
        const QList<MarkdownBlock> whole = MarkdownRenderer::render(text.toUtf8()).blocks;
        EXPECT_EQ(byteOrderMarksIn(whole), text.count(bom)) << text.toStdString();
        if (!c.code.isEmpty()) {
            ASSERT_FALSE(whole.isEmpty());
            ASSERT_EQ(whole.first().parts.first().kind, MarkdownPart::Kind::code) << text.toStdString();
            EXPECT_EQ(whole.first().parts.first().code, c.code) << text.toStdString();
        }
        for (const int chunk : {1, 2, 3, 7}) {
            MarkdownDocument given;
            MarkdownDocument appended;
            for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
                const QString prefix = text.left(end);
                given.setText(prefix);
                appended.appendText(QStringView(prefix).sliced(appended.text().size()));
                const QList<MarkdownBlock> expected = MarkdownRenderer::render(prefix.toUtf8()).blocks;
                ASSERT_EQ(given.blocks(), expected) << text.toStdString() << "\nat " << end << " by " << chunk;
                ASSERT_EQ(appended.blocks(), expected) << text.toStdString() << "\nat " << end << " by " << chunk;
            }
            appended.finish(text);
            for (qsizetype i = 0; i < whole.size(); ++i)
                ASSERT_EQ(appended.block(i), whole.at(i)) << text.toStdString() << "\nblock " << i << " by " << chunk;
        }
    }
}

namespace {

// Ends the test program with `what` when it is not dismissed within a minute: a parse that
// loops must fail the test, not hold the suite until the runner's own limit.
class HangGuard {
public:
    explicit HangGuard(std::string what)
        : m_what(std::move(what)), m_thread([this] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_dismissed; })) {
                  std::fprintf(stderr, "never returned: %s\n", m_what.c_str());
                  std::abort();
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::thread m_thread;
};

} // namespace

// A table made of a paragraph's last line splits the paragraph's other lines off into a block
// of their own. After a code block that block must still start where its lines do: taken for
// the text's first byte, the code block before it was skipped to where it started, for ever.
// Whole (one chunk) and streamed, every case renders as a whole parse does.
TEST(MarkdownDocument, AParagraphSplitOffByATableAfterCodeRendersWholeAndStreamed)
{
    const char* const answers[] = {
        "Here is the code:\n\n```python\nprint(1)\n```\n\nThe results:\n| a | b |\n|---|---|\n| 1 | 2 |",
        "~~~\n~~~\nv\nd\n:-",
        "```\ncode\n```\ntwo lines\nof text\n| a |\n|---|\n| 1 |\n\nafter",
        "    indented code\n\nabove\n| a |\n|---|\n",
        "[d]: https://d.example\n\n```\n[x]: y\n```\nThe results are below [d]:\n| a | b |\n|---|---|\n| [d] | 2 |",
        "```\n1\n```\np\n| a |\n|---|\n\n~~~\n2\n~~~\nq\n| b |\n|---|\n| r |\nlast",
        "text\n| a |\n|---|\n\n```\nc\n```\nmore\n| b |\n|--|",
    };
    for (const char* answer : answers) {
        const QString text = QString::fromUtf8(answer);
        const QList<MarkdownBlock> expected = MarkdownRenderer::render(text.toUtf8()).blocks;
        {
            const HangGuard guard(std::string("whole: ") + answer);
            MarkdownDocument document;
            document.setText(text);
            ASSERT_EQ(document.blocks(), expected) << answer;
        }
        for (const int chunk : {1, 4, 9, 128}) {
            const HangGuard guard(std::string("by ") + std::to_string(chunk) + ": " + answer);
            MarkdownDocument document;
            for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
                const QString prefix = text.left(end);
                document.setText(prefix);
                ASSERT_EQ(document.blocks(), MarkdownRenderer::render(prefix.toUtf8()).blocks)
                    << answer << " at " << end << " by " << chunk;
            }
        }
    }
}

// What the shortcuts of a streaming answer must not change: lines that read like link
// definitions where the parser takes them for text or code, a paragraph split off by a table
// after a definition, an autolink whose start lies far back in a long word. Streamed in chunks
// of several sizes, every step renders as a whole parse does.
TEST(MarkdownDocument, StreamedAnswersRenderAsAWholeParseWhereShortcutsMightNot)
{
    const QString far = QString("a").repeated(300);
    const QString answers[] = {
        "[d]: https://d.example/\n\nIntro [d].\n\nThe results are below:\n| a | b |\n|---|---|\n| 1 | [d] |\n| 3 | 4 |\n\nEnd.",
        "[d]: https://d.example/\nThe results are below:\n| a | b |\n|---|---|\n| 1 | [d] |\n\nEnd [d].",
        "[d]: https://d.example/\n| a |\n|---|\n| [d] |\n\nEnd [d] and more [d].",
        "Use [x].\n\n<!--\n\n[x]: https://no.example\n-->\n\nLater [x] and more [x].",
        "Use [x].\n\n<pre>\n\n[x]: https://no.example\n</pre>\n\nLater [x] and more [x].",
        "Use [x].\n\n<script>\n\n[x]: https://no.example\n</script>\n\nLater [x] and more [x].",
        "Use [x].\n\n<![CDATA[\n\n[x]: https://no.example\n]]>\n\nLater [x] and more [x].",
        "Use [x].\n\n<?\n\n[x]: https://no.example\n?>\n\nLater [x] and more [x].",
        "Use [x].\n\n<div>\n[x]: https://no.example\n</div>\n\nLater [x] and more [x].",
        "Use [x].\n\n- ```\n\n  [x]: https://no.example\n  ```\n\nLater [x] and more [x].",
        "Use [x].\n\n1. item\n\n   [x]: https://nested.example\n\nLater [x] and more [x].",
        "Use [x].\n\n- item\n\n[x]: https://after-a-list.example\n\nLater [x] and more [x].",
        "Write to me@" + far + ".example.com today, or " + far + "@b.example.org, or to x@b.example.org" + far + ".",
        "Visit www." + far + ".example.com/" + far + " or https://" + far + ".example.org/x today.",
    };
    for (const QString& text : answers) {
        for (const int chunk : {1, 3, 8, 64}) {
            MarkdownDocument document;
            for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
                const QString prefix = text.left(end);
                document.setText(prefix);
                ASSERT_EQ(document.blocks(), MarkdownRenderer::render(prefix.toUtf8()).blocks)
                    << text.toStdString() << "\nat " << end << " by " << chunk;
            }
        }
    }
}

// Text appended to an open fenced code block is only code: the chunks parse nothing, whatever
// the block's size, until a line may close the fence.
TEST(MarkdownDocument, ChunksOfAnOpenFencedBlockParseNothing)
{
    MarkdownDocument document;
    const QString head = "Intro.\n\n```cpp\n";
    QString text = head;
    document.setText(text);
    EXPECT_EQ(document.lastParsedBytes(), text.size()) << "the fence's line may still grow";
    for (int i = 0; i < 5; ++i) {
        for (const char* piece : {"    total += values[", "i] * 2; ", "// [x]: y ``", "\n"}) {
            text += QString::fromLatin1(piece);
            EXPECT_EQ(document.setText(text), 1);
            ASSERT_EQ(document.lastParsedBytes(), 0) << i;
        }
    }
    document.setText(text);
    EXPECT_EQ(document.lastParsedBytes(), 0);
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
    text += "``";
    document.setText(text);
    EXPECT_EQ(document.lastParsedBytes(), 0) << "two backticks do not close three";
    text += "`";
    document.setText(text);
    EXPECT_EQ(document.lastParsedBytes(), text.size() - qsizetype(strlen("Intro.\n\n"))) << "the block is parsed again";
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
    text += "\nafter";
    document.setText(text);
    EXPECT_EQ(document.blocks().size(), 3);
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
}

// Rows appended to a table that ends the answer parse the table's head and its last row on,
// not the whole table, whatever its size; what is rendered is what a whole parse renders.
TEST(MarkdownDocument, ChunksOfAGrowingTableParseItsHeadAndLastRows)
{
    const QString head = "Intro [x].\n\n[x]: https://x.example\n\n| Name | Code |\n|:-----|-----:|\n";
    QString text = head;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("| [r %1](https://e.example/%1) | `x %1` [x] |\n").arg(i);
    MarkdownDocument document;
    const qsizetype mostParsed = streamInChunksOf64(document, text);
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
    EXPECT_LT(mostParsed, 400) << "a chunk parsed the table's rows again";
    // A paragraph after the table ends it; the table keeps its rows.
    text += "\nAfter the table.";
    EXPECT_EQ(document.setText(text), 2);
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
}

namespace {

// `count` items made by `item` from their index, one after the other.
template <typename Item>
QString repeated(int count, const Item& item)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += item(i);
    return text;
}

} // namespace

// A tight list that ends the answer takes its chunks by parsing its last item on, behind a
// stand-in for the items before it. Lists whose items the stand-in might render otherwise
// than the whole list does (numbers running past nine digits, a list turning loose, a heading,
// code, a table or a long paragraph in an item, lines a new item may yet turn into, another
// list's bullet, image openers piling up, a block after the list on the last line), streamed
// in chunks of several sizes, render at every step as a whole parse does, and report the
// blocks before the first changed one unchanged.
constexpr int growingLists = 20;

QString growingList(int index)
{
    const QString words = QString("words of a long item, ").repeated(60);
    const QString lists[] = {
        repeated(12, [](int i) { return QStringLiteral("- item %1 with *emphasis*, `code` and [a link](https://e.example/%1)\n").arg(i); }),
        repeated(6, [](int i) {
            return QStringLiteral("- Point %1\n  1. first detail\n  2. second\n     - [ ] open\n     - [x] done\n").arg(i);
        }),
        "999999997) a\n" + repeated(5, [](int i) { return QStringLiteral("%1) item\n").arg(999999998 + i); }),
        "0. zero\n1. one\n2. two\n3. three\n4. four",
        "- a\n- b\n- c\n\n- d\n- e\n- f",
        "- a\n- b\n- c\n\n  c's second paragraph\n- d",
        "- a\n- # Heading in an item\n- b\n- c\n- ## second\n- d",
        "1. a\n2. b\n   ```sh\n   ls\n   ```\n3. c\n   | x | y |\n   |---|---|\n   | 1 | 2 |\n4. d\n5. e",
        "- a\n- " + words + "\n- b\n- " + words + "\n  - nested " + words + "\n- c",
        "- a\n- b\n-\n- c\n-a lazy line\n- - -\n- d\n* other bullet\n* e\n+ f\n- g",
        "- a\n- b\n   - c\n  d\n- e\n  > quoted\ncontinued\n- f\n    indented\n- g\n\n\n- after two blank lines",
        "- a\n- ```\n-b\n- c\n- <div>\n- html\n</div>\n- d\n-\tafter a tab\n- e\n---\n- f\n- g\nparagraph",
        "1. a\n2. b\n\nA paragraph after the list.\n\n3. c\n4. d\n# Heading\n- e\n- f\n| x |\n|---|\n| 1 |",
        "- [ ] a\n- [x] b\n- [ ]\n- [ ] c [r]\n\n[r]: https://r.example\n- d [r]\n- e",
        repeated(8, [](int) { return QStringLiteral("- ") + QString("![").repeated(130) + "\n"; }),
        "Intro [r].\n\n[r]: https://r.example\n\n- a [r]\n- b [r]\n  - c [r]\n- d",
        "-   a\n  - b\n   - c\n - d\n-    e\n   f\n  - g",
        "10.  a\n  11. b\n 12.   c\n13. d\n    14. e",
        "1. a\n\n2. b\n\n   b's second paragraph\n3. c\n4. d\n   - nested\n\n   - apart\n5. e\n\n\n6. f",
        "- a\n- b\n\n  b's second paragraph\n- c\n- ```\n  code\n\n  ```\n- d\n\n- e",
    };
    static_assert(std::extent_v<decltype(lists)> == growingLists);
    return lists[index];
}

class AGrowingList : public ::testing::TestWithParam<int> {};

TEST_P(AGrowingList, RendersAsAWholeParseAtEveryStep)
{
    const QString text = growingList(GetParam());
    for (const int chunk : {1, 3, 8, 64}) {
        MarkdownDocument document;
        for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
            const QString prefix = text.left(end);
            const QList<MarkdownBlock> before = document.blocks();
            const qsizetype first = document.setText(prefix);
            const QList<MarkdownBlock> expected = MarkdownRenderer::render(prefix.toUtf8()).blocks;
            ASSERT_EQ(document.blocks(), expected) << text.toStdString() << "\nat " << end << " by " << chunk;
            for (qsizetype i = 0; i < first; ++i)
                ASSERT_EQ(before.value(i), expected.value(i)) << "reported unchanged but differs: " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MarkdownDocument, AGrowingList, ::testing::Range(0, growingLists));

// Chunks of a long list parse its last item on, not the whole list, whatever its length:
// plain items, items holding nested lists, numbered items, loose ones.
TEST(MarkdownDocument, ChunksOfAGrowingListParseItsLastItemOn)
{
    const QString lists[] = {
        repeated(300, [](int i) {
            return QStringLiteral("- Item %1 of the list says something plain about the subject in a sentence.\n").arg(i);
        }),
        repeated(80, [](int i) {
            return QStringLiteral("- Point %1, a sentence that introduces the points under it\n"
                                  "  1. the first detail of point %1, told briefly\n"
                                  "  2. the second detail, with *emphasis* and `code`\n"
                                  "     - [ ] a task left open under the second detail\n"
                                  "     - [x] a task done\n").arg(i);
        }),
        repeated(300, [](int i) { return QStringLiteral("%1. Step %1 of the procedure, said in a sentence.\n").arg(i + 3); }),
        repeated(150, [](int i) {
            // The second paragraph under the item's text, however wide its number.
            const QString number = QString::number(i + 3);
            return number + ". Step " + number + " of the procedure, said in a sentence.\n\n"
                   + QString(number.size() + 2, QLatin1Char(' ')) + "Its second paragraph.\n\n";
        }),
    };
    for (const QString& text : lists) {
        MarkdownDocument document;
        const qsizetype mostParsed = streamInChunksOf64(document, text);
        EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks) << text.left(80).toStdString();
        EXPECT_EQ(document.blockCount(), 1) << "one list: " << text.left(80).toStdString();
        EXPECT_LT(mostParsed, 700) << "a chunk parsed the list's items again: " << text.left(80).toStdString();
    }
}

namespace {

// Paragraphs that end the answer: six list levels deep (long enough to be a part of its own),
// at the top level, in a quote, and in a list inside a quote.
const char* const paragraphHeads[] = {
    "- a\n  - b\n    - c\n      - d\n        - e\n          - ",
    "Intro.\n\n",
    "> ",
    "> 1. one\n> 2. ",
};

// Words of text, and pieces that make something of the text around them: emphasis, code,
// links opened and closed, autolinks split over chunks, entities, escapes, HTML, spaces
// of every kind, line breaks and markers that start new blocks.
const char* const paragraphPieces[] = {
    "word", "words", "Alpha", "w", "ww", "www", ".", ",", ";", ":", "?", "!", "'", "\"", "-", "/", "(", ")",
    "%", "+", "=", "#", "$", "^", "{", "}", "42", "1.", "é", "\xf0\x9f\x98\x80", " ", " ", " ", "  ",
    "*", "**", "_", "~~", "`", "[", "]", "](", "](https://example.com \"t", "[a](https://x.example)", "<", ">",
    "&", "&amp", "\\", "|", "@", "user@example.com", "www.example.com", "http", "://", "https://e.example/p",
    "\t", "\xc2\xa0", "\xe3\x80\x80", "\n", "\n", "\n\n", "\n- ", "\n  ", "\n===", "\n---", "\n```", "\n> ", "  \n",
};

} // namespace

namespace {

// A random number below `below`, from `state`.
quint32 nextRandom(quint32& state, quint32 below)
{
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
}

// Streams `answer` into a document in random chunks of 1 to `longest` characters: at every
// step it must render as a whole parse renders it, and the blocks it reports unchanged must
// be so. Counts the steps, and those taken without a parse.
void streamInRandomChunks(const QString& answer, quint32& state, qsizetype& steps, qsizetype& unparsed,
                          quint32 longest = 24)
{
    MarkdownDocument document;
    for (qsizetype end = 0; end < answer.size();) {
        end = qMin(answer.size(), end + 1 + qsizetype(nextRandom(state, longest)));
        const QString prefix = answer.left(end);
        const QList<MarkdownBlock> before = document.blocks();
        const qsizetype first = document.setText(prefix);
        const QList<MarkdownBlock> expected = MarkdownRenderer::render(prefix.toUtf8()).blocks;
        ASSERT_EQ(document.blocks(), expected) << "at " << end << ":\n" << prefix.toStdString();
        for (qsizetype i = 0; i < first; ++i)
            ASSERT_EQ(before.value(i), expected.value(i)) << "reported unchanged but differs: " << i;
        unparsed += document.lastParsedBytes() == 0;
        ++steps;
    }
}

} // namespace

// A paragraph ending the answer takes plain words without a parse. Whatever the words and
// the text before them, and wherever the chunks cut them, the answer must render at every
// step as a whole parse renders it: random texts of the pieces above, in random chunks.
TEST(MarkdownDocument, GrowingParagraphsMatchAFullParseWhateverTheWords)
{
    quint32 state = 2654435761u;
    const auto next = [&](quint32 below) { return nextRandom(state, below); };
    qsizetype unparsed = 0;
    qsizetype steps = 0;
    for (int round = 0; round < 48; ++round) {
        QByteArray text = paragraphHeads[round % std::size(paragraphHeads)];
        // Plain words first (the paragraph grows past the length drawn on its own in a list),
        // then mostly words with the other pieces among them.
        while (text.size() < 1200)
            text += QByteArray(paragraphPieces[next(6)]) + ' ';
        while (text.size() < 1700) {
            const bool word = next(3) != 0;
            text += paragraphPieces[word ? next(6) : next(quint32(std::size(paragraphPieces)))];
            if (word)
                text += ' ';
        }
        SCOPED_TRACE(round);
        streamInRandomChunks(QString::fromUtf8(text), state, steps, unparsed);
        if (HasFatalFailure())
            return;
    }
    // Many chunks only add words: the test is about them.
    EXPECT_GT(unparsed, steps / 8) << unparsed << " of " << steps << " chunks taken without a parse";
}

// Long paragraphs holding markup: opened at their start and closed thousands of characters
// on, with emphasis opened after spaces and never closed (taken without a parse), closed
// emphasis and code among words (parsed), and enough of it that the paragraph passes the
// number of inline pieces drawn as rich text while it streams, to be drawn as plain text.
TEST(MarkdownDocument, LongParagraphsWithMarkupMatchAFullParse)
{
    const char* const openers[] = {"*", "**", "_", "~~", "`", "[", "<a title=\""};
    const char* const closers[] = {"*", "**", "_", "~~", "`", "](https://example.com)", "\">"};
    const char* const pieces[] = {"**x", "*y", "_z", "~~w", "`c`", "[l](https://e.example)", "word", "words,"};
    quint32 state = 977u;
    qsizetype unparsed = 0;
    qsizetype steps = 0;
    for (int round = 0; round < int(std::size(openers)); ++round) {
        const qsizetype opener = round;
        QByteArray text = QByteArray(paragraphHeads[round % std::size(paragraphHeads)]) + openers[opener] + "far back ";
        while (text.size() < 1200)
            text += QByteArray(paragraphPieces[nextRandom(state, 6)]) + ' ';
        text += QByteArray("ends here") + closers[opener] + ' ';
        while (text.size() < 5400) {
            text += "*a* ";
            const quint32 piece = nextRandom(state, 4 * quint32(std::size(pieces)));
            if (piece < std::size(pieces))
                text += QByteArray(pieces[piece]) + ' ';
        }
        const auto shownRich = [&](qsizetype size) {
            return MarkdownRenderer::render(text.left(size)).blocks.last().parts.last().html.contains("<i>");
        };
        ASSERT_TRUE(shownRich(2000)) << round;
        ASSERT_FALSE(shownRich(text.size())) << round << ": drawn as plain text once it has many pieces";
        SCOPED_TRACE(round);
        streamInRandomChunks(QString::fromUtf8(text), state, steps, unparsed, 40);
        if (HasFatalFailure())
            return;
    }
    // Most chunks here close emphasis and are parsed; those of words and openers are not.
    EXPECT_GT(unparsed, steps / 40) << unparsed << " of " << steps << " chunks taken without a parse";
}

// Which chunks a paragraph ending the answer takes without a parse: words and punctuation
// that mean nothing more, alone or with the text before them. The rest is parsed again.
TEST(MarkdownDocument, WordsAddedToALastParagraphParseNothing)
{
    const QString words = QString("Some words of a paragraph, which grows. ").repeated(40);
    const struct {
        const char* before; // after the paragraph's words
        const char* added;
        bool parsed;
    } cases[] = {
        {"", "more words, (and some) punctuation: \"quoted\" 'too'; 50% + 1 = 51! #3 $4 ^5 {6} /7 - end? ", false},
        {"", "été 😀 ", false},
        {"trailing spaces   ", "then words", false},
        {"", "*emphasis*", true},
        {"", "`code`", true},
        {"", "a [link](https://example.com)", true},
        {"", "<b>", true},
        {"", "&amp;", true},
        {"", "a\\", true},
        {"", "user@example.com", true},
        {"", "line\nbreak", true},
        {"see ww", "w.example.com", true},
        {"see http", "://example.com", true},
        {"see ", "www.example.com", true},
        {"[a](https://example.com \"title", "\") more", true},
        {"a word then*", "more", true},
        {"nbsp\xc2\xa0", "x", true},
        {"nbsp\xc2\xa0 ", "x", true},
        {"", "tab\there", true},
        {"", "ideographic\xe3\x80\x80space", true},
        // Emphasis, code and links before the words: the words join the text after them.
        {"*emphasis* before ", "words", false},
        {"`code` and [a link](https://example.com) after ", "them", false},
        // Runs after a space may open emphasis or strikethrough, never close any.
        {"", "**x *y _z ~~w ~v **x *y ", false},
        {"*opened ", "and more words", false},
        {"**", "bold", false},
        {"*opened ", "closed*", true},
        {"", "intra*word", true},
        {"", "snake_case", true},
        {"~~struck ", "out~~", true},
        {"a ", "*_mixed", true},
        {"ends with *emphasis*", " more", true},
        // A "<" opens nothing without a ">" after it.
        {"", "a < b, c<d and <!-- e", false},
        {"<!-- opened ", "and more words", false},
        {"<!-- opened ", "closed -->", true},
        {"<a href=", "'x'>", true},
        {"[a](", "<b", true},
    };
    for (const char* head : paragraphHeads) {
        for (const auto& [before, added, parsed] : cases) {
            const QString start = QString::fromUtf8(head) + words + QString::fromUtf8(before);
            const QString text = start + QString::fromUtf8(added);
            MarkdownDocument document;
            document.setText(start.left(start.size() - 1));
            document.setText(start);
            document.setText(text);
            EXPECT_EQ(document.lastParsedBytes() != 0, parsed) << head << words.size() << " + " << before << " + " << added;
            ASSERT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks) << head << before << added;
        }
    }
}

// A paragraph whose last line is one long word, or starts with "<": chunks that only add
// characters are taken without a parse where nothing can come of them (a "<" without a ">"
// after it, a long word read by its end), and every step renders as a whole parse does,
// wherever the chunks cut: words that turn into links, entities or emphasis at their end,
// lines that turn into HTML blocks as they grow.
TEST(MarkdownDocument, LongWordsAndLinesStartingWithAngleMatchAFullParse)
{
    const QByteArray word = QByteArray("abcdefghij").repeated(40);
    const QByteArray texts[] = {
        "</" + QByteArray("<!--").repeated(300),
        "Intro\n\n" + word + QByteArray("<!--").repeated(80) + " words <!-- closed --> after <b> <!-- end",
        "www.example.com/" + word + "tail and more words",
        "see http://e.example/" + word + "more",
        word + "&amp;" + word + "&amp" + "; x",
        word + "*" + word + "*" + word + " *x* y",
        QByteArray("\xc3\xa9").repeated(300) + "<!--" + QByteArray("\xc3\xa9").repeated(100) + "<!-- x",
        "<scrip" + QByteArray("t x <!--").repeated(20),
        "<!" + QByteArray("-- x <!--").repeated(30),
        "<?" + QByteArray("php x <!--").repeated(30),
        "</di" + QByteArray("v x <!--").repeated(30),
        "<a" + word + "<!-- b",
        "< b <!-- c " + word + "<!--",
        "- item\n- " + word + QByteArray("<!--").repeated(300) + " more",
        "> </" + QByteArray("<!--").repeated(300),
        "[a](<" + word + " b) c",
        "| a | b |\n|---|---|\n</" + QByteArray("<!--").repeated(100) + "\n<" + word,
    };
    quint32 state = 4242u;
    qsizetype steps = 0;
    qsizetype unparsed = 0;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        streamInRandomChunks(QString::fromUtf8(text), state, steps, unparsed, 40);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(unparsed, steps / 4) << unparsed << " of " << steps << " chunks taken without a parse";
}

// A paragraph's line starting with "<" takes added characters without a parse only where no
// HTML block can start with it, whatever follows.
TEST(MarkdownDocument, LinesStartingWithAngleGrowWithoutAParseOnlyWhereNoHtmlBlockCanStart)
{
    const struct {
        const char* start;
        const char* added;
        bool parsed;
    } cases[] = {
        {"</<!--", "<!-- x", false}, {"< b", " c", false}, {"<1", "23 x", false}, {"<\xc3\xa9", "e x", false},
        {"Text\n</<!--", "<!--", false}, {"<scrip", "t x", true}, {"<pr", "e x", true}, {"</di", "v x", true},
        {"<!", "-- x", true}, {"<?", "php x", true}, {"<a", "bbr title", true}, {"</", "a", true},
    };
    for (const auto& [start, added, parsed] : cases) {
        const QString begun = QString::fromUtf8(start);
        const QString text = begun + QString::fromUtf8(added);
        MarkdownDocument document;
        document.setText(begun.left(begun.size() - 1));
        document.setText(begun);
        document.setText(text);
        EXPECT_EQ(document.lastParsedBytes() != 0, parsed) << start << " + " << added;
        EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks) << start << " + " << added;
    }
}

// Comment openers that never close, streamed: a chunk adds them to the paragraph's rich text
// without a parse (it parsed the whole paragraph again, a megabyte at the end of the
// benchmark's shape), until a ">" may close one.
TEST(MarkdownDocument, ChunksOfCommentOpenersParseNothing)
{
    MarkdownDocument document;
    QString text = "</";
    for (int i = 0; i < 3000; ++i) {
        text += "<!--";
        if (i % 16 != 15)
            continue;
        document.setText(text);
        if (i > 100) {
            ASSERT_EQ(document.lastParsedBytes(), 0) << i;
        }
    }
    document.setText(text);
    EXPECT_EQ(document.lastParsedBytes(), 0);
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
    text += " -->";
    document.setText(text);
    EXPECT_GT(document.lastParsedBytes(), 0);
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
}

// A list's last item paragraph growing by words costs what the words add, not the list's
// size: none of its chunks parse the list again.
TEST(MarkdownDocument, ChunksOfAListsGrowingParagraphParseNothing)
{
    MarkdownDocument document;
    QString text = QString::fromUtf8(paragraphHeads[0]);
    for (int i = 0; i < 4000; ++i) {
        text += QStringLiteral("word%1 ").arg(i % 100);
        const qsizetype first = document.setText(text);
        if (i > 200) {
            ASSERT_EQ(document.lastParsedBytes(), 0) << i;
            ASSERT_EQ(first, 0) << i;
        }
    }
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
    text += "*more*";
    document.setText(text);
    EXPECT_EQ(document.lastParsedBytes(), text.toUtf8().size());
    EXPECT_EQ(document.blocks(), MarkdownRenderer::render(text.toUtf8()).blocks);
}

TEST(MarkdownDocument, AppendingParsesOnlyFromTheLastBlock)
{
    MarkdownDocument document;
    const QString head = QString("Paragraph number one.\n\n").repeated(50);
    document.setText(head + "Last");
    EXPECT_EQ(document.lastParsedBytes(), document.text().toUtf8().size());
    // Emphasis is parsed (plain words are taken without a parse: see below).
    const qsizetype first = document.setText(head + "Last *words*");
    EXPECT_EQ(first, 50);
    // The last block started on the unfinished last line, so the block before it is read too.
    EXPECT_EQ(document.lastParsedBytes(), QByteArray("Paragraph number one.\n\nLast *words*").size());
    document.setText(head + "Last *words*\nand more");
    document.setText(head + "Last *words*\nand more `code`");
    EXPECT_EQ(document.lastParsedBytes(), QByteArray("Last *words*\nand more `code`").size());
    EXPECT_EQ(document.blocks().size(), 51);
}

// A definition may change every earlier block, but only while it is open or has just closed;
// after that the tail is parsed with the closed definitions in front of it.
TEST(MarkdownDocument, ReferenceDefinitionsCostWholeParsesOnlyWhileTheyAreNew)
{
    MarkdownDocument document;
    const QString head = QString("Paragraph number one.\n\n").repeated(50) + "See [x].\n\nMore";
    document.setText(head);
    document.setText(head + "\n\n[x]: https://example.com");
    ASSERT_EQ(document.blocks().size(), 52);
    EXPECT_TRUE(document.blocks().at(50).parts.at(0).html.contains("href=\"https://example.com\""));
    document.setText(head + "\n\n[x]: https://example.com\n\nand more");
    document.setText(head + "\n\n[x]: https://example.com\n\nand more [x]");
    document.setText(head + "\n\n[x]: https://example.com\n\nand more [x] words");
    // The closed definition, a blank line, then the tail from the block before the unfinished line.
    EXPECT_EQ(document.lastParsedBytes(),
              QByteArray("[x]: https://example.com\n\nMore\n\n[x]: https://example.com\n\nand more [x] words").size());
    EXPECT_TRUE(document.blocks().last().parts.at(0).html.contains("href=\"https://example.com\""));
}

// "]:" in code (Python's slices) is no definition and never makes chunks parse everything.
TEST(MarkdownDocument, SliceColonsInCodeKeepParsesToTheTail)
{
    MarkdownDocument document;
    const QString head = QString("Paragraph number one.\n\n").repeated(50) + "```python\nfor x in a[1:]:\n";
    document.setText(head);
    const QString line = "    print(x[2:])\n    y = {k: v for k, v in d.items()}[0]: 1\n";
    document.setText(head + line);
    document.setText(head + line + line);
    EXPECT_EQ(document.lastParsedBytes(), 0) << "lines appended to an open fence are not parsed";
    document.setText(head + line + line + "```\nAfter");
    EXPECT_EQ(document.lastParsedBytes(), (QString("```python\nfor x in a[1:]:\n") + line + line + "```\nAfter").toUtf8().size());
    EXPECT_EQ(document.blocks().size(), 52);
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

// Blocks before the last are kept as their place in the text only: asked for again, each is
// rendered from its own lines with the answer's definitions in front, and must come out as
// parsing the whole text renders it, whether the text came whole or in chunks.
TEST(MarkdownDocument, BlocksRenderedAgainFromTheirTextMatchAWholeParse)
{
    const QString filler = QString("Filler paragraph number one.\n\n").repeated(20);
    const struct {
        const char* name;
        QString text;
        const char* shown; // what one of the far blocks must show, so that the case tests something
        bool alone;        // whether each block is parsed alone (else the document keeps them all)
    } cases[] = {
        {"a definition far earlier", "[far]: https://far.example\n\n" + filler + "Uses [far] here.\n\n" + filler + "End.",
         "href=\"https://far.example\"", true},
        {"definitions at the end", "Uses [end] early.\n\n" + filler + "Last words.\n\n[end]: https://end.example\n",
         "href=\"https://end.example\"", true},
        {"the first of two definitions", "[d]: https://one.example\n\n" + filler + "[d] link\n\n[d]: https://two.example\n\n" + filler,
         "href=\"https://one.example\"", true},
        {"a paragraph turned into a table", filler + "Text that\nturns into\n| a | b |\n|---|---|\n| 1 | 2 |\n\n" + filler + "End",
         "turns into", true},
        {"definition-like lines in code", filler + "```\n[c]: https://no.example\n```\n\n" + filler + "Uses [c].", "[c]", true},
        {"image openers piled up", filler + QString("![[]()").repeated(1200) + "\n\n" + filler + "End ![alt](https://x.example)",
         "!", true},
        {"code last, a definition after it", filler + "Uses [z].\n\n```\ncode\n```\n[z]: https://z.example\n",
         "href=\"https://z.example\"", true},
        {"a definition in a list", "- [l]: https://l.example\n\n" + filler + "Uses [l].\n\n" + filler + "End",
         "href=\"https://l.example\"", false},
    };
    for (const auto& [name, text, shown, alone] : cases) {
        const QList<MarkdownBlock> expected = MarkdownRenderer::render(text.toUtf8()).blocks;
        const qsizetype wholeBytes = text.toUtf8().size();
        qsizetype showing = -1;
        for (qsizetype i = 0; i + 1 < expected.size() && showing < 0; ++i) {
            for (const MarkdownPart& part : expected.at(i).parts) {
                if (part.html.contains(QString::fromUtf8(shown)) || part.code.contains(QString::fromUtf8(shown)))
                    showing = i;
            }
        }
        ASSERT_GE(showing, 0) << name;
        for (const int chunk : {0, 97}) {
            MarkdownDocument document;
            for (qsizetype end = chunk; chunk > 0 && end < text.size(); end += chunk)
                document.setText(text.left(end));
            document.setText(text);
            ASSERT_EQ(document.blockCount(), expected.size()) << name;
            for (qsizetype i = expected.size() - 1; i >= 0; --i) {
                ASSERT_EQ(document.block(i), expected.at(i)) << name << ", block " << i << ", chunks of " << chunk;
                if (alone && i + 1 < expected.size()) {
                    EXPECT_LT(document.lastParsedBytes(), wholeBytes) << name << ": block " << i << " was parsed alone";
                }
            }
            const qsizetype from = qMax<qsizetype>(0, showing - 1);
            EXPECT_EQ(document.blocks(from, showing + 2), expected.mid(from, showing + 2 - from)) << name;
        }
    }
}

// A line that reads like a link reference definition but heads a table (or is one of its rows)
// is the table's text: the parser makes a paragraph's last line the table's header before it
// reads the paragraph's definitions, so nothing is defined by it. Whole, each case shows what
// the reference parser's own HTML shows; the document renders as that whole parse, given whole,
// streamed through its append path in chunks of 1, 7 and 64 characters (the blocks a chunk
// reports unchanged are unchanged), and once finished.
TEST(MarkdownDocument, ADefinitionThatATableTookIsTheTablesText)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"the header of a one-column table", "[r]:http://r\n|-\n|"},
        {"a header a row uses", "[docs]: https://example.com/docs\n|---|\n| see [docs] |"},
        {"a header later blocks use",
         "Intro.\n\n[docs]: https://example.com/docs\n|---|\n| see [docs] |\n\nThen [docs] again.\n\nEnd."},
        {"a row, and a definition after the table",
         "| a |\n|---|\n[x]: https://x.example\n\n[y]: https://y.example\n\nUses [x] and [y].\n\nEnd."},
        {"definitions in a paragraph a table split",
         "[a]: https://a.example\n[b]: https://b.example\n|---|\n| [a] [b] |\n\nUses [a] [b].\n\nEnd."},
    };
    for (const auto& [name, answer] : cases) {
        const QString text = QString::fromUtf8(answer);
        const QList<MarkdownBlock> whole = MarkdownRenderer::render(text.toUtf8()).blocks;
        ASSERT_EQ(shownPieces(whole), referenceShown(text)) << name;
        MarkdownDocument given;
        given.setText(text);
        EXPECT_EQ(shownPieces(given.blocks()), shownPieces(whole)) << name << ", given whole";
        EXPECT_EQ(given.blocks(), whole) << name << ", given whole";
        for (const int chunk : {1, 7, 64}) {
            MarkdownDocument streamed;
            QList<MarkdownBlock> before;
            for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
                const QStringView prefix = QStringView(text).first(qMin(end, text.size()));
                const qsizetype first = streamed.appendText(prefix.sliced(streamed.text().size()));
                const QList<MarkdownBlock> got = streamed.blocks();
                const QList<MarkdownBlock> expected = MarkdownRenderer::render(prefix.toUtf8()).blocks;
                ASSERT_EQ(shownPieces(got), shownPieces(expected)) << name << ", at " << end << " by " << chunk;
                ASSERT_EQ(got, expected) << name << ", at " << end << " by " << chunk;
                for (qsizetype i = 0; i < first && i < before.size(); ++i)
                    ASSERT_EQ(got.at(i), before.at(i)) << name << ", at " << end << " by " << chunk << ": block " << i
                                                       << " was reported unchanged";
                before = got;
            }
            streamed.finish(text);
            EXPECT_EQ(streamed.blocks(), whole) << name << ", finished, by " << chunk;
        }
    }
}

// Blocks rendered again up to the last one take the last block's rendering as the document
// keeps it: parsed again, a long last paragraph or code block would cost its whole parse once
// more, and its rich text or code would be held twice. A last block sharing its first line
// with the block before it is parsed again with it, as that block needs the line.
TEST(MarkdownDocument, BlocksUpToTheLastParseOnlyTheOnesBeforeIt)
{
    const QString intro = "# Intro\n\nFirst *words*.\n\n";
    const QString words = QString("word ").repeated(4000);
    const struct {
        const char* name;
        QString last;
        bool parsedAgain;
    } cases[] = {
        {"a long paragraph", words, false},
        {"a long code block", "```cpp\n" + QString("int x = 1;\n").repeated(800) + "```", false},
        {"a list's long paragraph", "- a\n  - " + words, false},
        {"a table grown out of a paragraph", "Text\n| a | b |\n|---|---|\n| 1 | 2 |", true},
    };
    for (const auto& [name, last, parsedAgain] : cases) {
        const QString text = intro + last;
        const QList<MarkdownBlock> expected = MarkdownRenderer::render(text.toUtf8()).blocks;
        MarkdownDocument document;
        document.setText(text);
        ASSERT_EQ(document.blockCount(), expected.size()) << name;
        for (qsizetype first = 0; first + 1 < expected.size(); ++first) {
            EXPECT_EQ(document.blocks(first, expected.size()), expected.mid(first)) << name << " from " << first;
            if (parsedAgain)
                EXPECT_GT(document.lastParsedBytes(), last.size() / 2) << name << " from " << first;
            else
                EXPECT_LE(document.lastParsedBytes(), intro.toUtf8().size()) << name << " from " << first;
        }
    }
}

namespace {

// 300 tiny blocks, some of them at the edges of the document's groups of 64: a paragraph
// that turns into a heading (63), code (64), one that a table grows out of (127, 128), a
// paragraph of 16.5 KB (more than a group's span), a link to a definition that may come (150).
QString groupedAnswer(int changedBlock = -1)
{
    QString text;
    for (int i = 0; i < 300; ++i) {
        switch (i) {
        case 63: text += "Text that turns\ninto a heading\n===\n\n"; break;
        case 64: text += "```\ncode [x]: no\n```\n\n"; break;
        case 127: text += "Text a table grows out of\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"; break;
        case 150: text += "Uses [x].\n\n"; break;
        case 200: text += QString("word ").repeated(3300) + "\n\n"; break;
        default: text += i == changedBlock ? "changed\n\n" : i % 7 == 6 ? "> q\n\n" : "w\n\n"; break;
        }
    }
    return text;
}

} // namespace

// Far blocks are kept in groups (their starts in two bytes each, their hashes one per group):
// at the groups' edges, in chunks or whole, a block reported unchanged is unchanged, every
// block from the first reported changed is handed on once, in order, and the first reported
// is at most a group before the first that did change.
TEST(MarkdownDocument, BlocksKeptInGroupsReportChangesAsAWholeParseDoes)
{
    const QString answer = groupedAnswer();
    const struct {
        const char* name;
        QList<QString> texts; // given in turn
    } cases[] = {
        {"streamed in small chunks", [&] {
             QList<QString> texts;
             for (qsizetype end = 61; end < answer.size() + 61; end += 61)
                 texts.append(answer.left(end));
             return texts;
         }()},
        {"streamed in large chunks", [&] {
             QList<QString> texts;
             for (qsizetype end = 1009; end < answer.size() + 1009; end += 1009)
                 texts.append(answer.left(end));
             return texts;
         }()},
        {"a definition after the blocks that use it", {answer, answer + "[x]: https://x.example\n"}},
        {"a block in the middle replaced", {answer, groupedAnswer(70), groupedAnswer(129), groupedAnswer(240)}},
        {"fewer blocks", {answer, answer.left(800)}},
    };
    for (const auto& [name, texts] : cases) {
        MarkdownDocument document;
        QList<MarkdownBlock> before;
        for (const QString& text : texts) {
            QList<qsizetype> handed;
            QList<MarkdownBlock> handedBlocks;
            const qsizetype first = document.setText(text, [&](qsizetype index, const MarkdownBlock& block) {
                handed.append(index);
                handedBlocks.append(block);
            });
            const QList<MarkdownBlock> expected = MarkdownRenderer::render(text.toUtf8()).blocks;
            ASSERT_EQ(handedBlocks, expected.mid(first)) << name << " at " << text.size();
            ASSERT_EQ(document.blocks(), expected) << name << " at " << text.size();
            qsizetype changed = 0;
            while (changed < qMin(before.size(), expected.size()) && before.at(changed) == expected.at(changed))
                ++changed;
            if (changed == before.size() && changed == expected.size())
                changed = expected.size();
            ASSERT_LE(first, changed) << name << " at " << text.size();
            EXPECT_GE(first, changed - 64) << name << " at " << text.size();
            QList<qsizetype> from;
            for (qsizetype i = first; i < expected.size(); ++i)
                from.append(i);
            ASSERT_EQ(handed, from) << name << " at " << text.size();
            before = expected;
        }
    }
}

// Inputs the parser once took time in the square of their size for render as one paragraph of
// their text at the size where that took minutes. (That their time grows in proportion to their
// size is measured by bench_markdown_scaling.)
TEST(MarkdownRenderer, HostileInputsRenderAsTheirText)
{
    const struct {
        const char* name;
        QByteArray unit;
        QByteArray after; // the paragraph's end, after the repeated units
    } units[] = {
        {"image openers", "![[]()", ""},
        {"escaped image openers", "\\![[]()", ""},
        {"image openers in a list item", "- a\n  " + QByteArray("![[]()").repeated(50) + "\n", ""},
        {"image openers before places an autolink may start", "![[]()", " https://e.example/ www.e.example"},
    };
    for (const auto& [name, unit, after] : units) {
        const QByteArray text = unit.repeated(32 * (30000 / unit.size())) + after;
        const QList<MarkdownBlock> blocks = MarkdownRenderer::render(text).blocks;
        ASSERT_EQ(blocks.size(), 1) << name;
        ASSERT_FALSE(blocks.first().parts.isEmpty()) << name;
    }
}

// However many image openers a paragraph holds, it renders as the parser reads it: the images
// among them are images, the openers left open text. Each case renders a pile of a thousand
// and more as a pile of fewer does, but for the pile's own text.
TEST(MarkdownRenderer, PilesOfImageOpenersRenderAsTheParserReadsThem)
{
    const struct {
        const char* name;
        QByteArray unit;
        QByteArray shownUnit; // what the pile shows of each unit
        int few;
        QByteArray around; // "%" stands for the pile
    } cases[] = {
        {"openers closed by links, shown as plain text", "![[]()", "![", 999, "% ![alt](https://x.example/i.png) end"},
        {"openers left open, as rich text", "![ ", "![ ", 999,
         "Look: % ![alt](https://x.example/i.png) and [a](https://a.example)"},
        {"in a list item", "![[]()", "![", 999,
         "- first\n- % ![alt](https://x.example/i.png)\n- last ![b](https://b.example/b.png)"},
        {"in a quote after a definition", "![ [x] ", "![ x ", 999, "[x]: https://x.example\n\n> % ![alt][x] *end*"},
    };
    for (const auto& [name, unit, shownUnit, few, around] : cases) {
        const auto rendered = [&](int count) {
            QByteArray text = around;
            text.replace("%", unit.repeated(count));
            QString html;
            for (const MarkdownBlock& block : MarkdownRenderer::render(text).blocks) {
                for (const MarkdownPart& part : block.parts)
                    html += part.html + part.code + '\n';
            }
            return html;
        };
        const auto pileOf = [&](int count) { return QString::fromUtf8(shownUnit.repeated(count)).toHtmlEscaped(); };
        const QString expected = rendered(few);
        ASSERT_TRUE(expected.contains(pileOf(few))) << name;
        QString got = rendered(1200);
        got.replace(pileOf(1200), pileOf(few));
        EXPECT_EQ(got, expected) << name;
    }
}

namespace {

// A paragraph of 1 999 "<" and "!" that can only be text: enough for the renderer to hand the
// parser stand-ins for those (and the "&", "[" and "]") of the whole answer. Its own "<" starts
// its line.
QByteArray openerPile()
{
    return "</" + QByteArray("<!--").repeated(1000) + "\n\n";
}

} // namespace

// Where an answer holds a pile of "<", "!", "&", "[", "]" or "\" that can only be text, the
// parser is given stand-ins for them: the blocks must come out as the text as written renders
// them. Each case is rendered after such a pile and alone (too few to be worth stand-ins), by
// hand-picked cases for each reading that keeps one of them, and by random texts of the
// characters and pieces that matter.
TEST(MarkdownRenderer, OpenersThatCanOnlyBeTextRenderAsWritten)
{
    const MarkdownBlock pile = MarkdownRenderer::render(openerPile()).blocks.value(0);
    const auto check = [&](const QByteArray& text) {
        const QList<MarkdownBlock> alone = MarkdownRenderer::render(text).blocks;
        const QList<MarkdownBlock> afterPile = MarkdownRenderer::render(openerPile() + text).blocks;
        ASSERT_FALSE(afterPile.isEmpty());
        EXPECT_EQ(afterPile.first(), pile) << text.toStdString();
        EXPECT_EQ(afterPile.mid(1), alone) << text.toStdString();
    };
    const char* const cases[] = {
        "a <!-- closed *comment* --> b", "a <!-- open *emphasis* b", "a <!-- closed\non the next line --> *b*",
        "a <!-- never\n\nclosed --> *b*", "<!-- an HTML block\nx<y!z\n", "> <!-- in a quote *x*",
        "- <!-- in a list *x*", "a<b!c<!d *e*", "x<a\nhref='!'> *b*", "x <b!> y", "<a!b@c.de> x", "x<!DOCTYPE html> *y*",
        "x <?php echo 1 ?> *y*", "x <![CDATA[ *y* ]]> z", "a <!--> b", "a <!---> b", "a <!-- -- --> b",
        "[a](<b) and [c](d<e!f \"t<!\")", "[r<s!]\n\n[r<s!]: https://e.example/a<b!c", "[x]: <y\n\nuse [x]",
        "![alt<](https://e.example/i!.png) !x !![y]", "a\\<b\\!c \\\\<d", "www.e.example<b x", "www.e.example/a!",
        "see https://e.example/!<a and a@b.example!", "*a<*b *!*c _<_d a_!_b **<**a ~~<~~ ~!~ a*<*", "`a<b!` and ``<!--``",
        "```a<b!\nc<!-- d\n```", "    indented <!-- code!", "| a<b | c! |\n|---|---|\n| <x | !y |", "- [!] task\n- [ ] <!--",
        "あ<\nあ! and &lt;!&amp;<", "Heading <!--\n===\n\ntext", "# <!-- h *x*", "a<\n\n>b", "a!\n[b]",
        "[a<b] -> x\n\n[a<b]: https://e.example/", "x.[a!b]\n\n[a!b]: https://e.example/",
        // An "&" starts an entity only before "#", a letter or a digit.
        "a && b &amp; c &#35; &x; &&& &", "[a](/b&&c) and [d&&](e \"t&&\")", "www.e.example/a&&b&amp; x",
        "https://e.example/?a=1&&b=2&amp; and https://e.example/x&;", "`a&&b` and ```&&```\n\n```&&\n&&\n```",
        "a\\&&b \\\\&&", "<a href=\"&&\">x</a> *y* <b title=&&>", "*&*a&* _&_b &*c*& **&&**", "&&www.e.example x",
        "a&&b@c.example &&d@e.example", "| a&& | &&b |\n|---|---|\n| && | & |", "x&\n\n&y", "&&\n===\n\n# && #",
        "[x&&]: https://e.example/&&\n\n[x&&] and [y]\n\n[y]: <&&> \"&&\"", "<!-- && -->\n\n<div>&&\n</div>",
        // A "[" opens something only with a "]" after it, a "]" closes something only after a "[",
        // and an image opener that nothing closes is text.
        "a ] b [ c", "a [b\n\nc] d", "]]]> x", "<![CDATA[ x\n\ny ]]> z", "<![CDATA[ x [\n\n]]> z", "x\\] \\[ y",
        "*a*[ *b*] _c_[ [*d*", "![[]() and ![a](https://e.example/i.png) ![", "![![![[]()[]()[x](https://e.example/) ![",
        "![ [x][y] ![^z] \\![ <![ ![`]`", "[a] ![ [b]\n\n[a]: https://e.example/", "[a ![ b]: https://e.example/\n\n[a ![ b]",
        "[c][d ![ e]\n\n[d ![ e]: https://e.example/", "[c]\\[d ![ e]\n\n[d ![ e]: https://e.example/",
        "- [ ] task ![\n- [x] ![[]() *a*", "| ![ | ] |\n|---|---|\n| [ | ]![ |", "[a](<b [c> \"d [e\") ![ f]",
        "`![` ] ![[]()`x`]", "www.e.example/[a ![b] x", "[x](y ![) z] ![[]() ]", "![ <a title=\"]\"> ]", "> ![ x\n> [y]",
        "![*a*](b) *![*", "[![a](b)](c) ![[![[]()]()", "![\n[x]: https://e.example/\n\n[x]", "![[[]]](x) ![", "![[]] [x]: y",
        "  [a\n  ![ b]: https://e.example/\n\n[a ![ b]", "1. [ ![x]\n2) ![[]()", "x]\n===\n\n# [ #",
        // No autolink is made while an image opener is left open, even one that nothing closes.
        "![ ![ https://e.example/ x", "![[]()![[]() www.e.example ![[]() a@b.example ![[]()", "![ x\n![ y https://e.example/",
        "![ a\nb https://e.example/ ![ c\nwww.e.example", "# ![ h\nhttps://e.example/ ![ www.e.example", "![ a\n***\nwww.e.example",
        "| ![ a | b https://e.example/ |\n|---|---|\n| ![ | ![ www.e.example |\nx ![ www.e.example", "![ a \\| https://e.example/",
        "> ![ q\n![[]() www.e.example ![[]()", "- ![ a\n  ![[]()![[]() https://e.example/\n- www.e.example ![\nhttps://e.example/",
        "[x]: https://e.example/ ![\n![ https://e.example/", "![ a\r![ www.e.example\r\nhttps://e.example/ ![",
        // ... and past one that a link made after it passed over.
        "![![[]()-] ![ https://e.example/", "![ [a](b) ![ https://e.example/ ![ [c](d) www.e.example",
        "> ![![[]()-]<- ![<a@b.example ---https://e.example\n![- ]", "![ ![ [a](b) https://e.example/ ![ x",
        // A backslash escaped by the one before it reads as one where escapes are read, and
        // as both in code and HTML.
        "a \\\\ b \\\\\\ c \\\\\\\\ d \\\\\\* e", "`a\\\\b` \\\\*x\\\\* ``\\\\\\``", "```\\\\x\n\\\\\n```", "~~~ a\\\\b\n~~~",
        "<a title=\"\\\\\"> \\\\ <b\\\\>", "[a](b\\\\c \"t\\\\\") [d\\\\e] [f](<g\\\\h>)\n\n[d\\\\e]: /u\\\\v '\\\\'",
        "| a\\\\| b |\n|---|---|\n| \\\\| \\\\\\| |", "x\\\\\ny\\\\\\\nz\\\\\\\\", "<div>\\\\\n</div>\n\n<!-- \\\\ -->",
        "    code \\\\\\", "https://e.example/\\\\ www.e.example\\\\x a\\\\@b.example", "\\\\<b> \\\\&amp; \\\\! \\\\[x]",
        "# a \\\\#\n\n## b \\\\\\#", "***\\\\***a _\\\\_b_ \\\\~~c~~", "[x\\\\]: /y\n\n[x\\\\] [x\\]", "\\\\\n===", "- \\\\\n- [ ] \\\\",
    };
    for (const char* text : cases)
        check(text);
    std::mt19937 random(20261214);
    static constexpr char alphabet[] = "<<<!!!>-[]()`*_~\\&;:@.w |\n\"'#ax/";
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
    std::uniform_int_distribution<int> length(1, 40);
    for (int i = 0; i < 600; ++i) {
        QByteArray text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        check(text);
    }
    // And texts of the pieces brackets are read by.
    static const char* const pieces[] = {"![", "![", "[", "]", "]", "()", "(", ")", "`", "<", ">", "\\", "\\\\", " ",
                                         "\n", "a", "*", ":", "^", "|", "-", "[x]", "[x]: /u\n", "https://e.example",
                                         "\"", "!", "```\n", "&"};
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    for (int i = 0; i < 1500; ++i) {
        QByteArray text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        check(text);
    }
}

// An answer growing a pile of comment openers, then markup read with and beside them, streamed:
// every step renders as the whole text does (the pile's stand-ins start with its thousandth
// opener, in the tail the document parses again with the definitions in front).
TEST(MarkdownDocument, AStreamedPileOfOpenersMatchesAFullParse)
{
    const QString text = "Uses [d] first.\n\n</" + QString("<!--").repeated(1100)
                         + " a <!-- b --> *c* [d](<e) x<y! ![f](g) www.h.example<i\n\n"
                           "[d]: https://d.example/<!\n\nnext <!-- *paragraph* <!-- -->\n\n> <!-- quoted *x*\n";
    for (const int chunk : {97, 1000}) {
        MarkdownDocument document;
        for (qsizetype end = chunk; end < text.size() + chunk; end += chunk) {
            const QString prefix = text.left(end);
            document.setText(prefix);
            ASSERT_EQ(document.blocks(), MarkdownRenderer::render(prefix.toUtf8()).blocks) << "at " << end << " by " << chunk;
        }
    }
}

// 1 MB of "<!--" never closed, one paragraph shown as its text, takes fresh memory of the
// order of the text's to render (about 36 MB under the sanitizers). The parser once held a
// node of its own for each of its million characters (176 MB, about 300 MB under the
// sanitizers), whose page faults took nearly all of the time. So did 1 MB of "&" that starts
// no entity. Counted as this thread's page faults: each is a page of fresh memory.
TEST(MarkdownRenderer, PilesOfOpenersParseWithoutANodePerCharacter)
{
    const struct {
        const char* name;
        QByteArray text;
        QString shows; // in the first part's rich text
        qsizetype times;
    } piles[] = {
        {"comment openers", "</" + QByteArray("<!--").repeated(256 * 1024), "&lt;!--", 256 * 1024},
        {"ampersands", QByteArray(1024 * 1024, '&'), "&amp;", 1024 * 1024},
    };
    for (const auto& pile : piles) {
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        const MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(pile.text);
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        ASSERT_EQ(rendered.blocks.size(), 1) << pile.name;
        qsizetype shown = 0;
        for (const MarkdownPart& part : rendered.blocks.first().parts)
            shown += part.html.count(pile.shows);
        EXPECT_EQ(shown, pile.times) << pile.name;
        const long faultedMegabytes = (after.ru_minflt - before.ru_minflt) * 4096 / (1024 * 1024);
        EXPECT_LT(faultedMegabytes, 100) << pile.name;
    }
}
