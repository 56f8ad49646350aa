// Cost of rendering a streamed answer in MarkdownView: per 20-byte chunk at 1 KB, 10 KB and
// 100 KB of answer (layout and painting included), the whole 100 KB answer, the parser's
// known pathological shapes, and large and hostile answers of several shapes, whole and
// streamed in 64-character chunks, in a bare view and through the Result page's own path.
// Rates and the render/paint split are CPU time.

#include "llm/CommandStreamChatSession.h"
#include "llm/ScriptedChatClient.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "result/MarkdownRenderer.h"
#include "result/MarkdownView.h"
#include "result/MessageResponseView.h"
#include "result/ResultView.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int chunkBytes = 20;
constexpr int unitBytes = 1024;

// One kilobyte of answer: prose, a list, a small table and a code block. The answer repeats
// it, so the chunks measured at 1, 10 and 100 KB carry the same Markdown and differ only in
// how much answer came before them.
QString unit(int index)
{
    QString text = QStringLiteral(
        "### Step %1\n\n"
        "The *quick* brown fox jumps over the **lazy** dog while we explain a point in plain words, "
        "with a [link](https://example.com) and `inline code`.\n\n"
        "- first point of the step\n- second point, a bit longer than the first\n- third\n\n"
        "| Key | Value |\n|-----|------:|\n| a | 1 |\n| b | 2 |\n\n"
        "```swift\nfunc step%1(value: Int) -> Int {\n    let doubled = value * 2 // comment\n"
        "    return doubled + %1\n}\n```\n\n"
        "Closing sentence of the step, written to fill the unit up to its size.");
    text = text.arg(index, 3, 10, QLatin1Char('0'));
    text += QString(unitBytes - 2 - text.size(), QLatin1Char('.'));
    return text + QStringLiteral("\n\n");
}

QString answer(int units)
{
    QString text;
    for (int i = 0; i < units; ++i)
        text += unit(i);
    return text;
}

// A 600 × 400 window (the answer area of the 600 × 600 launcher panel) that shows the bottom of the answer, as the result page does while an
// answer streams in, so the growing block is laid out and painted at every size.
// CPU time of this thread: the machine may be busy with other work.
qint64 threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Stage {
    static constexpr int width = 600;
    static constexpr int height = 400;
    QWidget host;
    MarkdownView* view;
    Stage()
    {
        view = new MarkdownView(&host);
        host.resize(width, height);
        view->resize(width, height);
        host.show();
        QCoreApplication::processEvents();
    }
    void set(const QString& text)
    {
        const qint64 start = threadNanoseconds();
        view->setContent(text);
        const qint64 rendered = threadNanoseconds();
        renderNanoseconds += rendered - start;
        const int answerHeight = qMax(height, view->heightForWidth(width));
        view->setGeometry(0, height - answerHeight, width, answerHeight);
        QCoreApplication::processEvents();
        paintNanoseconds += threadNanoseconds() - rendered;
    }
    QString received; // the answer so far, where a shape's chunks are appended
    qint64 renderNanoseconds = 0; // setContent: parse, compare, build changed blocks
    qint64 paintNanoseconds = 0;  // placing the answer and painting the window
};

// Streams the kilobyte that ends at state.range(0) bytes, 20 bytes per chunk, after the
// answer before it was shown.
void BM_ChunkAt(benchmark::State& state)
{
    const int end = int(state.range(0));
    const QString text = answer(end / unitBytes);
    const int start = end - unitBytes;
    int chunks = 0;
    qint64 render = 0;
    qint64 paint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Stage>();
        stage->set(text.left(start));
        stage->renderNanoseconds = stage->paintNanoseconds = 0;
        state.ResumeTiming();
        for (int at = start + chunkBytes; at < end + chunkBytes; at += chunkBytes) {
            stage->set(text.left(qMin(at, end)));
            ++chunks;
        }
        state.PauseTiming();
        render += stage->renderNanoseconds;
        paint += stage->paintNanoseconds;
        stage.reset(); // tearing the answer down is not part of streaming it
        state.ResumeTiming();
    }
    state.counters["per_chunk"] =
        benchmark::Counter(double(chunks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["render_us"] = double(render) / 1000.0 / qMax(1, chunks);
    state.counters["paint_us"] = double(paint) / 1000.0 / qMax(1, chunks);
}

void BM_WholeAnswer(benchmark::State& state)
{
    const QString text = answer(100);
    int chunks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Stage>();
        state.ResumeTiming();
        for (int at = chunkBytes; at < text.size() + chunkBytes; at += chunkBytes) {
            stage->set(text.left(qMin<qsizetype>(at, text.size())));
            ++chunks;
        }
        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
    state.counters["per_chunk"] =
        benchmark::Counter(double(chunks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

QString pathological(int which)
{
    switch (which) {
    case 0: return QString("[").repeated(20000) + "a" + QString("]").repeated(20000);
    case 1: return QString(">").repeated(5000) + " deep";
    case 2: return QString("- ").repeated(5000) + "deep";
    case 3: return QString("`").repeated(50000);
    case 4: return QString("a`").repeated(25000);
    case 5: return QString("*a _b").repeated(10000);
    default:
        return "|" + QString("x|").repeated(5000) + "\n|" + QString("-|").repeated(5000) + "\n|"
               + QString("y|").repeated(5000) + "\n";
    }
}

void BM_Pathological(benchmark::State& state)
{
    static const char* const names[] = {"20000 nested brackets", "5000 nested block quotes", "5000 nested list markers",
                                        "50000 backticks", "25000 backtick runs", "10000 emphasis openers",
                                        "table with 5000 columns"};
    const QString text = pathological(int(state.range(0)));
    state.SetLabel(names[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Stage>();
        state.ResumeTiming();
        stage->set(text);
        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
}


// Large and hostile answers: each shape at a size, rendered whole, and the cost of a
// 64-character chunk when the answer already holds a given amount of it.
enum Shape {
    cppCode,           // one C++ code block
    shortParagraphs,   // "Paragraph 123." blocks
    mixedBlocks,       // headings, paragraphs, items, quotes, rules, inline code: tiny blocks
    nestedListText,    // one long paragraph inside six list levels
    sliceColon,        // prose after one "]:" (a Python slice in inline code)
    emphasisOpeners,   // "**" and "*" openers that never close
    oneLine,           // words on one line
    plainCode,         // a code block without a language
    unknownCode,       // a code block in a language the highlighter does not know
    hardCode,          // the code the highlighter finds hardest: long lines full of openers
    imageOpeners,      // "![[]()" repeated
    imageOpenersLinks, // "![[]()" repeated, a URL after every thousand in the same paragraph
    wordParagraphs,    // paragraphs of one letter, 3 bytes each
    emphasisProse,     // prose on one line, with emphasis or code in two sentences of three
    quoteText,         // words on one line in a quote
    linkTable,         // a table of two columns whose cells hold a link and inline code
    commentOpeners,    // HTML comments opened again and again, none closed
    crTable,           // a lone "-" line under lines parted by carriage returns, repeated
    longWord,          // one line without a space
    ampersandPile,     // "&" on one line
    bracketPile,       // "[" on one line
    closerPile,        // "]" on one line
    backslashPile,     // backslashes on one line
    ampersandList,     // list items whose text is a run of "&"
    // Ordinary answers, as models write them:
    plainList,         // a list of items of about 90 characters, nothing else
    nestedList,        // items with two levels of items under them, some ordered, some tasks
    // Items numbered from 3, each with a second paragraph indented three spaces: from item 10 on
    // the marker is four wide, so that paragraph is no longer the item's. What it holds is a
    // loose list of eight items, then one-item ordered lists parted by paragraphs (about 1 600
    // small blocks in 100 KB).
    orderedLists,
    proseParagraphs,   // paragraphs of a few sentences with a little markup
    wordTable,         // a table of three columns of words
    quotedParagraphs,  // quotes of a few sentences, one after another
    mixedAnswer,       // headings, prose, lists, tables and code, in turn
    shapeCount
};

const char* const shapeNames[] = {"C++ code block", "short paragraphs", "mixed blocks", "paragraph in 6 list levels",
                                  "prose after one ]:", "emphasis openers", "one line", "code, no language",
                                  "code, unknown language", "hardest code", "![[]() repeated",
                                  "![[]() repeated, URLs among them",
                                  "one-letter paragraphs", "prose with markup on one line", "words in a quote",
                                  "table of links and code", "comment openers", "carriage-return tables",
                                  "one line without a space", "& repeated", "[ repeated", "] repeated",
                                  "\\ repeated", "list of & runs", "list of 90-character items", "nested lists",
                                  "one-item ordered lists between paragraphs", "prose paragraphs", "table of words", "quoted paragraphs",
                                  "mixed answer"};
static_assert(std::size(shapeNames) == shapeCount, "every shape has its name");

QString cppLine(int i)
{
    static const char* const lines[] = {
        "    for (std::size_t i = 0; i < values.size(); ++i) { total += values[i] * %1; } // sum",
        "    const auto name = std::string(\"item-%1\") + std::to_string(count); /* label */",
        "    if (auto it = map.find(key); it != map.end()) return it->second.value + 0x%1;",
        "#include <vector> // %1",
        "struct Point%1 { double x = 1.5e3; double y = 0; };",
    };
    return QString::fromLatin1(lines[i % 5]).arg(i) + QLatin1Char('\n');
}

// The shape's text, at least `bytes` long (a streamed prefix of it is cut anywhere).
QString shapeText(int shape, int bytes)
{
    QString text;
    const auto fill = [&](const auto& piece) {
        for (int i = 0; text.size() < bytes; ++i)
            text += piece(i);
    };
    switch (shape) {
    case cppCode: text = "```cpp\n"; fill(cppLine); break;
    case shortParagraphs: fill([](int i) { return QStringLiteral("Paragraph %1.\n\n").arg(i); }); break;
    case mixedBlocks:
        fill([](int i) {
            static const char* const blocks[] = {"# H\n\n", "p\n\n", "- l\n\n", "> q\n\n", "***\n\n", "`c`\n\n"};
            return QString::fromLatin1(blocks[i % 6]);
        });
        break;
    case nestedListText:
        text = "- a\n  - b\n    - c\n      - d\n        - e\n          - ";
        fill([](int i) { return QStringLiteral("word%1 ").arg(i % 100); });
        break;
    case sliceColon:
        text = "Take `a[1:]:` as the slice.\n\n";
        fill([](int i) { return QStringLiteral("Sentence %1 of the explanation, with *some* words. ").arg(i) + (i % 8 == 7 ? "\n\n" : ""); });
        break;
    case emphasisOpeners: fill([](int) { return QStringLiteral("**x *y "); }); break;
    case oneLine: fill([](int i) { return QStringLiteral("word%1 ").arg(i % 1000); }); break;
    case plainCode: text = "```\n"; fill(cppLine); break;
    case unknownCode: text = "```zzz\n"; fill(cppLine); break;
    case hardCode:
        text = "```cpp\n";
        fill([](int) { return QString("a(\"b '").repeated(600) + QLatin1Char('\n'); });
        break;
    case wordParagraphs: fill([](int) { return QStringLiteral("w\n\n"); }); break;
    case quoteText:
        text = "> ";
        fill([](int i) { return QStringLiteral("word%1 ").arg(i % 1000); });
        break;
    case emphasisProse:
        fill([](int i) {
            return QStringLiteral("Sentence %1 of the explanation goes on for a while, as sentences do, and now and then %2. ")
                .arg(i)
                .arg(i % 3 == 0 ? QStringLiteral("has *some* emphasis") : i % 3 == 1 ? QStringLiteral("holds `code`") : QStringLiteral("ends plainly"));
        });
        break;
    case linkTable:
        text = "| Name | Code |\n|------|------|\n";
        fill([](int i) { return QStringLiteral("| [r %1](https://e.com/%1) | `x %1` |\n").arg(i % 100000, 5, 10, QLatin1Char('0')); });
        break;
    case commentOpeners:
        text = "</";
        fill([](int) { return QStringLiteral("<!--"); });
        break;
    case crTable: fill([](int) { return QStringLiteral("aaa\rbbb\n-\v\n"); }); break;
    case longWord: fill([](int i) { return QStringLiteral("abcdefghijklmnopqrstuvwxyz%1").arg(i % 10); }); break;
    case imageOpenersLinks:
        fill([](int i) { return i % 1000 == 999 ? QStringLiteral("![[]() https://e.example/ ") : QStringLiteral("![[]()"); });
        break;
    case ampersandPile: fill([](int) { return QStringLiteral("&"); }); break;
    case bracketPile: fill([](int) { return QStringLiteral("["); }); break;
    case closerPile: fill([](int) { return QStringLiteral("]"); }); break;
    case backslashPile: fill([](int) { return QStringLiteral("\\"); }); break;
    case ampersandList: fill([](int) { return QStringLiteral("- ") + QString(88, QLatin1Char('&')) + QLatin1Char('\n'); }); break;
    case plainList:
        fill([](int i) {
            return QStringLiteral("- Item %1 of the list says something plain about the subject in a sentence or so.\n")
                .arg(i, 4, 10, QLatin1Char('0'));
        });
        break;
    case nestedList:
        fill([](int i) {
            return QStringLiteral("- Point %1, a sentence that introduces the points under it\n"
                                  "  1. the first detail of point %1, told briefly\n"
                                  "  2. the second detail, with *emphasis* and `code`\n"
                                  "     - [ ] a task left open under the second detail\n"
                                  "     - [x] a task done\n")
                .arg(i);
        });
        break;
    case orderedLists:
        text = "3. The first step of the procedure, said in a sentence.\n\n   It goes on in a second paragraph.\n\n";
        fill([](int i) {
            return QStringLiteral("%1. Step %1 of the procedure, said in a sentence of ordinary length.\n\n"
                                  "   Its second paragraph explains why the step matters.\n\n")
                .arg(i + 4);
        });
        break;
    case proseParagraphs:
        fill([](int i) {
            return QStringLiteral("Paragraph %1 explains one point in a few sentences. It has *emphasis*, a "
                                  "[link](https://example.com/%1) and `code`. The last sentence closes the point "
                                  "so that the next paragraph can begin.\n\n")
                .arg(i);
        });
        break;
    case wordTable:
        text = "| Name | Kind | Notes |\n|------|:----:|-------|\n";
        fill([](int i) { return QStringLiteral("| entry %1 | plain | a note of a few words on entry %1 |\n").arg(i); });
        break;
    case quotedParagraphs:
        fill([](int i) {
            return QStringLiteral("> Quote %1 says what someone said, in a sentence or two of ordinary length, "
                                  "with a word in *emphasis*.\n\n")
                .arg(i);
        });
        break;
    case mixedAnswer: fill([](int i) { return unit(i % 1000); }); break;
    default: fill([](int) { return QStringLiteral("![[]()"); }); break;
    }
    return text;
}

// Resident memory of the process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// state.range(0): the shape, state.range(1): its size in bytes.
void BM_ShapeWhole(benchmark::State& state)
{
    const QString text = shapeText(int(state.range(0)), int(state.range(1)));
    state.SetLabel(shapeNames[state.range(0)]);
    qint64 memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Stage>();
        const qint64 before = residentBytes();
        state.ResumeTiming();
        stage->set(text);
        state.PauseTiming();
        memory = residentBytes() - before;
        stage.reset();
        state.ResumeTiming();
    }
    state.counters["answer_kb"] = double(text.toUtf8().size()) / 1024.0;
    state.counters["memory_mb"] = double(memory) / (1024.0 * 1024.0);
}

// The shape's first state.range(1) characters given at once, then eight 64-character chunks,
// each timed (CPU time of this thread): `give(target, text, from, to)` hands the target the
// answer's characters [from, to).
template <typename Target, typename Give>
void timeChunksAfter(benchmark::State& state, Give give)
{
    constexpr int streamedChunk = 64;
    constexpr int chunks = 8;
    const int at = int(state.range(1));
    const QString text = shapeText(int(state.range(0)), at + chunks * streamedChunk);
    state.SetLabel(shapeNames[state.range(0)]);
    double worst = 0;
    double total = 0;
    std::vector<double> each;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        give(*target, text, 0, at);
        state.ResumeTiming();
        for (int i = 0; i < chunks; ++i) {
            const qint64 start = threadNanoseconds();
            give(*target, text, at + i * streamedChunk, at + (i + 1) * streamedChunk);
            const double ms = double(threadNanoseconds() - start) / 1e6;
            worst = qMax(worst, ms);
            total += ms;
            each.push_back(ms);
        }
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["chunk_ms"] = total / double(chunks * state.iterations());
    state.counters["worst_ms"] = worst;
    // The typical chunk: the mean also carries the chunks where highlighting catches up
    // after the answer before them was given at once.
    std::nth_element(each.begin(), each.begin() + qsizetype(each.size()) / 2, each.end());
    state.counters["median_ms"] = each.empty() ? 0.0 : each[each.size() / 2];
}

// state.range(1): how much of the answer is there before the measured chunks arrive.
void BM_ShapeChunk(benchmark::State& state)
{
    timeChunksAfter<Stage>(state, [](Stage& stage, const QString& text, int from, int to) {
        stage.received.append(QStringView(text).sliced(from, to - from)); // in place, as an answer's message grows
        stage.set(stage.received);
    });
}

// The same chunks as BM_ShapeChunk, but the answer streamed in from its start in 64-character
// chunks, as a real answer arrives (BM_ShapeChunk renders what came before them at once, so a
// code block's highlighting catches up during its chunks). worst_ms: the worst chunk of the
// whole stream. memory_mb: what the streamed answer holds resident at its end.
void BM_ShapeStreamed(benchmark::State& state)
{
    constexpr int streamedChunk = 64;
    constexpr int chunks = 8;
    const int at = int(state.range(1));
    const QString text = shapeText(int(state.range(0)), at + chunks * streamedChunk);
    state.SetLabel(shapeNames[state.range(0)]);
    double worst = 0;
    double total = 0;
    qint64 memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Stage>();
        QString shown; // grows in place, as an answer's message does
        const qint64 before = residentBytes();
        state.ResumeTiming();
        for (int end = streamedChunk; end < at + chunks * streamedChunk + streamedChunk; end += streamedChunk) {
            shown.append(QStringView(text).sliced(shown.size(), qMin(end, at + chunks * streamedChunk) - shown.size()));
            const qint64 start = threadNanoseconds();
            stage->set(shown);
            const double ms = double(threadNanoseconds() - start) / 1e6;
            worst = qMax(worst, ms);
            if (end > at)
                total += ms;
        }
        state.PauseTiming();
        memory = residentBytes() - before;
        stage.reset();
        state.ResumeTiming();
    }
    state.counters["chunk_ms"] = total / double(chunks * state.iterations());
    state.counters["worst_ms"] = worst;
    state.counters["memory_mb"] = double(memory) / (1024.0 * 1024.0); // the answer's text included
}

// Hostile shapes at their largest size: a table of 20 000 rows, 1 MB of comment openers, the
// carriage-return table 30 000 times, a 1 MB word, 160 KB of image openers (alone, and with
// URLs among them), 1 MB piles of "&", "[", "]" and backslashes, and 1 MB of list items made
// of "&".
const std::pair<int, int> hostileShapes[] = {
    {linkTable, 20000 * 47}, {commentOpeners, 1024 * 1024}, {crTable, 30000 * 13},
    {longWord, 1024 * 1024}, {imageOpeners, 160 * 1024}, {imageOpenersLinks, 160 * 1024},
    // Piles of the characters the parser tries to read as more than themselves: 1 MB each.
    {ampersandPile, 1024 * 1024}, {bracketPile, 1024 * 1024}, {closerPile, 1024 * 1024},
    {backslashPile, 1024 * 1024}, {ampersandList, 1024 * 1024},
};

void shapeSizes(benchmark::internal::Benchmark* bench)
{
    const std::pair<int, int> whole[] = {
        {cppCode, 23 * 1024},        {cppCode, 51 * 1024},         {shortParagraphs, 30 * 1024},
        {mixedBlocks, 151 * 1024},   {nestedListText, 10 * 1024},  {sliceColon, 195 * 1024},
        {emphasisOpeners, 175 * 1024}, {oneLine, 1024 * 1024},     {plainCode, 1024 * 1024},
        {unknownCode, 1024 * 1024},  {cppCode, 1024 * 1024},       {hardCode, 64 * 1024},
        {hardCode, 1024 * 1024},     {imageOpeners, 20000 * 6},    {imageOpeners, 40000 * 6},
        {wordParagraphs, 10000 * 3}, {wordParagraphs, 40000 * 3},
    };
    for (const auto& [shape, bytes] : whole)
        bench->Args({shape, bytes});
    for (const auto& [shape, bytes] : hostileShapes)
        bench->Args({shape, bytes});
}

// Each shape at 1 KB, and at a second size for the shapes measured whole at one size only:
// the part of an answer's memory that does not grow with it (fonts, the first screenful of
// widgets, the highlighter's grammar) is what 1 KB costs; what each further byte costs is
// the difference between two sizes over theirs.
void memorySizes(benchmark::internal::Benchmark* bench)
{
    for (int shape = 0; shape < shapeCount; ++shape)
        bench->Args({shape, 1024});
    const std::pair<int, int> second[] = {
        {shortParagraphs, 120 * 1024}, {mixedBlocks, 38 * 1024}, {nestedListText, 40 * 1024},
        {sliceColon, 50 * 1024},       {emphasisOpeners, 44 * 1024}, {oneLine, 256 * 1024},
        {plainCode, 256 * 1024},       {unknownCode, 256 * 1024},
    };
    for (const auto& [shape, bytes] : second)
        bench->Args({shape, bytes});
}

void chunkSizes(benchmark::internal::Benchmark* bench)
{
    for (const int shape : {int(plainList), int(cppCode), int(shortParagraphs), int(nestedListText), int(sliceColon), int(oneLine),
                            int(unknownCode), int(emphasisOpeners), int(mixedBlocks), int(wordParagraphs),
                            int(emphasisProse), int(quoteText)}) {
        bench->Args({shape, 1024});
        bench->Args({shape, 100 * 1024});
    }
    // Hostile shapes, also at the end of their largest size.
    for (const auto& [shape, bytes] : hostileShapes) {
        bench->Args({shape, 1024});
        bench->Args({shape, 100 * 1024});
        bench->Args({shape, bytes});
    }
}


// The Result page as the launcher shows it (600 × 600), with one answer arriving through its
// own path: the chat session appends each chunk of the gateway to the answer's message
// (`Message::appendContent`), the answer's row renders it (while the answer streams, at most
// once a frame) into its Markdown view inside the page's scroll area.
struct Page {
    std::shared_ptr<ScriptedChatClient::Log> log = std::make_shared<ScriptedChatClient::Log>();
    std::unique_ptr<ResultView> view;
    MessageResponseView* answer = nullptr;
    QString received;

    Page()
    {
        PromptTemplate prompt;
        prompt.id = QStringLiteral("explain");
        prompt.system = QStringLiteral("You explain things.");
        prompt.instruction = QStringLiteral("Explain:");
        const AIModel model{QStringLiteral("OpenAI"), QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o-mini"),
                            QStringLiteral("GPT-4o mini"), QString(), QStringLiteral("basic")};
        view = std::make_unique<ResultView>(
            Command::make(QStringLiteral("Explain"), prompt, {.data = QStringLiteral("the text"), .chosenModel = model}),
            Binding<bool>::stored(false), [] {});
        view->chat()->setClientFactory(ScriptedChatClient::factory(log));
        view->resize(600, 600);
        view->show();
        drainMainThread();
    }
    ~Page()
    {
        view.reset();
        drainMainThread();
    }

    // Hands `text` to the page as the gateway's next chunk (the last one: the answer ends with
    // it) and returns once the answer shows it, laid out and painted.
    void receive(const QString& text, bool last)
    {
        log->calls.back()->chunk(makeChunk(QStringLiteral("c1"), {text}));
        if (last)
            log->calls.back()->end();
        received += text;
        // The first chunk replaces the waiting placeholder's row with the answer's own. The
        // answer only grows, so its size and its end tell that it shows this chunk: comparing
        // the whole answer at every turn cost more than the view's own compare, and was counted
        // as the page's. The whole text is compared once, with the last chunk.
        const auto shows = [&](const QString& content) {
            return content.size() == received.size()
                   && (last ? content == received : QStringView(content).endsWith(QStringView(received).last(text.size())));
        };
        for (;;) {
            answer = qobject_cast<MessageResponseView*>(view->messageRows().value(1));
            if (answer && shows(answer->message()->content()) && shows(answer->markdownView()->content().value_or(QString())))
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// The shapes whole through the Result page: the answer arrives in one chunk that ends it.
void BM_PageWhole(benchmark::State& state)
{
    const QString text = shapeText(int(state.range(0)), int(state.range(1)));
    state.SetLabel(shapeNames[state.range(0)]);
    qint64 memory = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        const qint64 before = residentBytes();
        const qint64 start = threadNanoseconds();
        state.ResumeTiming();
        page->receive(text, true);
        state.PauseTiming();
        cpu += double(threadNanoseconds() - start) / 1e6;
        memory = residentBytes() - before;
        page.reset();
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["answer_kb"] = double(text.toUtf8().size()) / 1024.0;
    state.counters["memory_mb"] = double(memory) / (1024.0 * 1024.0);
}

// What the parser alone costs on a shape, for comparison with the view and the page: the
// installed cmark-gfm with the extensions the renderer attaches, parsing the whole text
// (`parse_ms`), and the renderer's blocks made from that parse (`blocks_ms`: parse included).
void BM_ParserBare(benchmark::State& state)
{
    const QString text = shapeText(int(state.range(0)), int(state.range(1)));
    const QByteArray utf8 = text.toUtf8();
    state.SetLabel(shapeNames[state.range(0)]);
    cmark_gfm_core_extensions_ensure_registered();
    double parse = 0;
    double blocks = 0;
    for (auto _ : state) {
        qint64 start = threadNanoseconds();
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : {"autolink", "strikethrough", "tagfilter", "tasklist", "table"}) {
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser, extension);
        }
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        cmark_node* document = cmark_parser_finish(parser);
        cmark_node_free(document);
        cmark_parser_free(parser);
        parse += double(threadNanoseconds() - start) / 1e6;
        start = threadNanoseconds();
        qsizetype count = 0;
        MarkdownRenderer::renderEach(utf8, [&](MarkdownBlock&&, qsizetype, bool) { ++count; });
        benchmark::DoNotOptimize(count);
        blocks += double(threadNanoseconds() - start) / 1e6;
    }
    state.counters["parse_ms"] = parse / double(state.iterations());
    state.counters["blocks_ms"] = blocks / double(state.iterations());
    state.counters["answer_kb"] = double(utf8.size()) / 1024.0;
}

void hostileSizes(benchmark::internal::Benchmark* bench)
{
    for (const auto& [shape, bytes] : hostileShapes)
        bench->Args({shape, bytes});
}

// 64-character chunks through the Result page once the answer holds state.range(1) bytes:
// the CPU time of the main thread from a chunk's arrival to the answer painted with it
// (waiting for the next frame costs none).
void BM_PageChunk(benchmark::State& state)
{
    timeChunksAfter<Page>(state, [](Page& page, const QString& text, int from, int to) {
        page.receive(text.mid(from, to - from), false);
    });
}

// An ordinary answer of the shape streamed through the Result page from its start in
// 64-character chunks, as a model's answer arrives: the main thread's CPU time for the whole
// stream (`stream_ms`) against the same answer arriving in one chunk (`whole_ms`), and the
// cost of the last 32 chunks (`end_median_ms`, `end_worst_ms`) and of the worst chunk
// anywhere in the stream (`worst_ms`).
void BM_PageStream(benchmark::State& state)
{
    constexpr int streamedChunk = 64;
    constexpr int endChunks = 32;
    const QString text = shapeText(int(state.range(0)), int(state.range(1)));
    state.SetLabel(shapeNames[state.range(0)]);
    double stream = 0;
    double whole = 0;
    double worst = 0;
    std::vector<double> end;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto page = std::make_unique<Page>();
            const qint64 start = threadNanoseconds();
            page->receive(text, true);
            whole += double(threadNanoseconds() - start) / 1e6;
        }
        auto page = std::make_unique<Page>();
        state.ResumeTiming();
        const qsizetype count = (text.size() + streamedChunk - 1) / streamedChunk;
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 start = threadNanoseconds();
            page->receive(text.mid(i * streamedChunk, streamedChunk), i + 1 == count);
            const double ms = double(threadNanoseconds() - start) / 1e6;
            stream += ms;
            worst = qMax(worst, ms);
            if (i >= count - endChunks)
                end.push_back(ms);
        }
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["stream_ms"] = stream / iterations;
    state.counters["whole_ms"] = whole / iterations;
    state.counters["ratio"] = whole > 0 ? stream / whole : 0.0;
    state.counters["worst_ms"] = worst;
    std::sort(end.begin(), end.end());
    state.counters["end_median_ms"] = end.empty() ? 0.0 : end[end.size() / 2];
    state.counters["end_worst_ms"] = end.empty() ? 0.0 : end.back();
    state.counters["answer_kb"] = double(text.toUtf8().size()) / 1024.0;
}

void ordinarySizes(benchmark::internal::Benchmark* bench)
{
    // The list of the slow stream as it was seen (250 items, 22 KB), a table small enough to
    // stay a grid of labels (16 KB, 900 cells), then each ordinary shape at 100 KB.
    bench->Args({plainList, 250 * 90});
    bench->Args({wordTable, 16 * 1024});
    for (const int shape : {int(plainList), int(nestedList), int(orderedLists), int(proseParagraphs),
                            int(wordTable), int(quotedParagraphs), int(cppCode), int(mixedAnswer)})
        bench->Args({shape, 100 * 1024});
}

// The piles of characters the parser tries to read as more than themselves, streamed whole
// from their start at 100 KB (their chunks at the end of 1 MB are BM_PageChunk's).
void pileStreamSizes(benchmark::internal::Benchmark* bench)
{
    for (const int shape : {int(ampersandPile), int(bracketPile), int(closerPile), int(backslashPile), int(ampersandList),
                            int(imageOpenersLinks)})
        bench->Args({shape, 100 * 1024});
}

// The Result page showing a whole answer of the shape: a switch to the dark appearance, then
// the panel 40 points wider, each until painted (CPU time of the main thread).
void BM_PageRestyle(benchmark::State& state)
{
    const QString text = shapeText(int(state.range(0)), int(state.range(1)));
    state.SetLabel(shapeNames[state.range(0)]);
    const auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    double switched = 0;
    double resized = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        page->receive(text, true);
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
        state.ResumeTiming();
        qint64 start = threadNanoseconds();
        Appearances::overrideForTesting(Appearance::dark);
        QApplication::setPalette(dark);
        settle();
        switched += double(threadNanoseconds() - start) / 1e6;
        start = threadNanoseconds();
        page->view->resize(640, 600);
        settle();
        resized += double(threadNanoseconds() - start) / 1e6;
        state.PauseTiming();
        Appearances::overrideForTesting(std::nullopt);
        QApplication::setPalette(light);
        page.reset();
        state.ResumeTiming();
    }
    state.counters["switch_ms"] = switched / double(state.iterations());
    state.counters["resize_ms"] = resized / double(state.iterations());
    MarkdownDocument document;
    document.setText(text);
    state.counters["blocks"] = double(document.blockCount());
}
} // namespace

BENCHMARK(BM_PageRestyle)
    ->Args({mixedBlocks, 2500 * 5})
    ->Args({mixedBlocks, 25000 * 5})
    ->Args({cppCode, 23 * 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PageWhole)->Apply(shapeSizes)->Apply(memorySizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageStream)->Apply(ordinarySizes)->Apply(pileStreamSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageChunk)->Apply(chunkSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeWhole)->Apply(shapeSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeChunk)->Apply(chunkSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShapeStreamed)
    ->ArgsProduct({{cppCode, oneLine, plainCode, unknownCode, emphasisOpeners, nestedListText, emphasisProse, quoteText},
                   {1024, 100 * 1024}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ChunkAt)->Arg(1 * unitBytes)->Arg(10 * unitBytes)->Arg(100 * unitBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParserBare)->Apply(hostileSizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pathological)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    useOffscreenTestEnvironment();
    QApplication app(argc, argv);
    // The Result page asks the desktop for its key events and selection: a fake one answers.
    platform::install(std::make_unique<platform::fake::FakePlatform>());
    return runBenchmarks(argc, argv);
}
