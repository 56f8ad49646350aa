// How the cost of showing Markdown grows with the answer: what a streamed chunk costs against the
// size of what it grows (a code block, a long paragraph at the top level, deep in a list, after
// markup, in a quote; a growing word wider than the view) and against rendering the block whole;
// what a chunk of a big table costs against the table whole; what painting a screenful of a big
// table costs at 16 times the rows; how parsing hostile inputs and rendering many blocks grow
// with their size; how long one call of the code highlighter runs on a huge block. CPU time of
// the thread, the least of a few runs (a loaded machine only ever adds to a run); the
// highlighter's call is timed on the wall clock, which its budget is measured with.
//
// Each case reports its two figures, their ratio and the goal for the ratio (`goal`); its label
// says whether the goal is met. A figure that grows with the size (a chunk laying out or
// parsing everything again, a parse in the square of its input) misses its goal by far: the
// goals leave room for a build with sanitizers on a loaded machine.

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "result/CodeBlockView.h"
#include "result/LongParagraphView.h"
#include "result/MarkdownBlockView.h"
#include "result/MarkdownRenderer.h"
#include "result/MarkdownTableView.h"
#include "result/MarkdownTestSupport.h"
#include "result/MarkdownView.h"
#include "result/SyntaxHighlighter.h"
#include "result/TextOutputFormat.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>
#include <ctime>
#include <functional>
#include <string>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The least of `runs` timings of `work`.
double least(int runs, const std::function<double()>& work)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        const double seconds = work();
        best = run == 0 ? seconds : qMin(best, seconds);
    }
    return best;
}

// Reports `what` against `base` and whether what < goalRatio * base + slackSeconds (`label`
// names the case where one benchmark has several).
void report(benchmark::State& state, const char* baseName, double base, const char* whatName, double what,
            double goalRatio, double slackSeconds, const std::string& label = {})
{
    state.counters[baseName] = base * 1000.0;
    state.counters[whatName] = what * 1000.0;
    state.counters["ratio"] = base > 0 ? what / base : 0.0;
    state.counters["goal"] = goalRatio;
    state.SetLabel((label.empty() ? std::string() : label + ": ")
                   + (what < goalRatio * base + slackSeconds ? "meets the goal" : "MISSES the goal"));
}

// What a chunk of 64 characters costs `view` from `at` in `text` on, the least of three runs of
// `chunks` chunks, each run going on from the last. The texts are made before the clock starts:
// an answer grows in place.
double chunkSeconds(MarkdownView& view, const QString& text, qsizetype at, int chunks)
{
    return least(3, [&] {
        QStringList texts;
        for (int i = 1; i <= chunks; ++i)
            texts << text.left(at + i * 64);
        const double start = threadSeconds();
        for (const QString& chunk : texts)
            view.setContent(chunk);
        at += chunks * 64;
        return (threadSeconds() - start) / chunks;
    });
}

// What a chunk costs a view streamed `text` up to `size`, over 16 chunks.
double streamedChunkSeconds(const QString& text, qsizetype size)
{
    MarkdownView streamed;
    streamed.resize(600, 400);
    streamed.setContent(text.left(size));
    return chunkSeconds(streamed, text, size, 16);
}

// Reports what `seconds` gives at `large` against at `small`, after a first run at `small` to
// warm up (fonts, caches, the highlighter's grammar).
void reportGrowth(benchmark::State& state, const std::function<double(qsizetype)>& seconds, qsizetype small,
                  const char* smallName, qsizetype large, const char* largeName, double goalRatio,
                  double slackSeconds, const std::string& label = {})
{
    seconds(small); // warm up
    const double atSmall = seconds(small);
    const double atLarge = seconds(large);
    report(state, smallName, atSmall, largeName, atLarge, goalRatio, slackSeconds, label);
}

QString codeBlock(const QString& fence, qsizetype size)
{
    QString text = fence;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("    total += values[%1] * 2; // sum\n").arg(i % 1000);
    return text;
}

// A chunk of a large code block against rendering the block whole (64 K; arg: highlighted or
// plain code). Every chunk building, highlighting and laying out the whole block again cost as
// much as the whole or more. Goal: a third of the whole.
void BM_CodeChunkAgainstWhole(benchmark::State& state)
{
    const QString text = codeBlock(state.range(0) ? QStringLiteral("```cpp\n") : QStringLiteral("```\n"), 2 * 64000);
    for (auto _ : state) {
        const double whole = least(3, [&] {
            MarkdownView view;
            view.resize(600, 400);
            const double start = threadSeconds();
            view.setContent(text.left(64000));
            return threadSeconds() - start;
        });
        const double chunk = streamedChunkSeconds(text, 64000);
        report(state, "whole_ms", whole, "chunk_ms", chunk, 1.0 / 3, 0);
    }
}

// A chunk of a code block at 256 K against one at 8 K: its Markdown is not parsed again, its
// text and highlighted runs are not copied or compared again (that cost 12 times as much at
// 256 K). Goal: three times, and a millisecond.
void BM_CodeChunkAtSize(benchmark::State& state)
{
    const QString text = codeBlock(QStringLiteral("```cpp\n"), 300000);
    const auto at = [&](qsizetype size) { return streamedChunkSeconds(text, size); };
    for (auto _ : state)
        reportGrowth(state, at, 8000, "at_8k_ms", 256000, "at_256k_ms", 3, 0.001);
}

// A chunk of a long paragraph six list levels deep, given to the block's widget, against
// building and laying out the block whole (64 K): the list's rows, one rich-text table each,
// laid the paragraph out again several times per chunk. Goal: a tenth of the whole.
void BM_ListParagraphChunkAgainstWhole(benchmark::State& state)
{
    const QString text = deepListParagraph(80000);
    constexpr qsizetype size = 64000;
    constexpr int chunks = 16;
    const auto blockAt = [&](qsizetype end) { return firstBlockOf(text.left(end)); };
    for (auto _ : state) {
        const MarkdownBlock first = blockAt(size);
        double start = threadSeconds();
        MarkdownBlockView view(first, {});
        layOutAt600(view);
        const double whole = threadSeconds() - start;
        qsizetype at = size;
        const double chunk = least(3, [&] {
            QList<MarkdownBlock> grown;
            for (int i = 1; i <= chunks; ++i)
                grown << blockAt(at + i * 64);
            at += chunks * 64;
            const double from = threadSeconds();
            for (const MarkdownBlock& block : grown) {
                view.updateBlock(block);
                layOutAt600(view);
            }
            return (threadSeconds() - from) / chunks;
        });
        report(state, "whole_ms", whole, "chunk_ms", chunk, 0.1, 0);
    }
}

// A chunk adding words to a long paragraph at 256 K against one at 8 K (arg: the shape). The
// list being parsed at every chunk cost 20 times as much at 256 K. Goal: three times, and a
// millisecond.
void BM_ParagraphChunkAtSize(benchmark::State& state)
{
    const GrowingParagraphShape shape = growingParagraphShapes().at(state.range(0));
    const QString text = grownParagraph(shape, 300000);
    const auto at = [&](qsizetype size) { return streamedChunkSeconds(text, size); };
    for (auto _ : state)
        reportGrowth(state, at, 8000, "at_8k_ms", 256000, "at_256k_ms", 3, 0.001, shape.name);
}

// A chunk of a 512 K table against showing the table whole: its Markdown is parsed from its
// last row on, the rows shown are kept and only new ones measured (parsing and measuring the
// table at every chunk cost as much as the whole). Goal: a tenth of the whole.
void BM_TableChunkAgainstWhole(benchmark::State& state)
{
    QString text = "| Name | Code |\n|------|------|\n";
    for (int i = 0; text.size() < 560000; ++i)
        text += QStringLiteral("| [r %1](https://e.example/%1) | `x %1` |\n").arg(i % 100000, 5, 10, QLatin1Char('0'));
    for (auto _ : state) {
        MarkdownView streamed;
        streamed.resize(600, 400);
        streamed.setContent(text.left(512000));
        const double chunk = chunkSeconds(streamed, text, 512000, 8);
        const double whole = least(3, [&] {
            MarkdownView fresh;
            fresh.resize(600, 400);
            const double start = threadSeconds();
            fresh.setContent(text.left(512000));
            return threadSeconds() - start;
        });
        report(state, "whole_ms", whole, "chunk_ms", chunk, 0.1, 0);
    }
}

// Painting a screenful of a table of 16 000 rows drawn as plain text against one of 1 000.
// Goal: three times, and a millisecond.
void BM_BigTablePaint(benchmark::State& state)
{
    const auto paintSeconds = [](qsizetype rows) {
        MarkdownPart part{.kind = MarkdownPart::Kind::table};
        part.alignments = {Qt::AlignLeft, Qt::AlignRight};
        for (int r = 0; r < rows; ++r)
            part.rows.append({{QString(), QStringLiteral("row %1").arg(r)}, {QString(), QStringLiteral("x = %1").arg(r)}});
        MarkdownTableView table(part, [](QLabel*) {});
        table.resize(600, table.heightForWidth(600));
        QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
        return least(3, [&] {
            const double start = threadSeconds();
            table.render(&image, QPoint(), QRegion(0, 0, 600, 400));
            return threadSeconds() - start;
        });
    };
    for (auto _ : state)
        reportGrowth(state, paintSeconds, 1000, "rows_1000_ms", 16000, "rows_16000_ms", 3, 0.001);
}

// The rich text the renderer writes for one top-level paragraph of `markdown`.
QString paragraphHtml(const QString& markdown)
{
    const MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(markdown.toUtf8());
    if (rendered.blocks.size() != 1 || rendered.blocks[0].parts.size() != 1)
        return {};
    return rendered.blocks[0].parts[0].html;
}

QFont bodyFont()
{
    QFont body;
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    return body;
}

// A chunk of a long paragraph's own view at 96 K against one at 12 K. Goal: four times, and two
// milliseconds.
void BM_LongParagraphChunkAtSize(benchmark::State& state)
{
    QString markdown;
    for (int i = 0; markdown.size() < 8 * 12000 + 64 * 20; ++i)
        markdown += QStringLiteral("word%1 ").arg(i % 1000);
    const auto at = [&](qsizetype size) {
        LongParagraphView view;
        view.setFont(bodyFont());
        view.resize(600, 100);
        view.setHtml(paragraphHtml(markdown.left(size)));
        QStringList chunks;
        for (int i = 1; i <= 20; ++i)
            chunks << paragraphHtml(markdown.left(size + i * 64));
        const double start = threadSeconds();
        for (const QString& html : chunks)
            view.setHtml(html);
        return (threadSeconds() - start) / 20;
    };
    for (auto _ : state)
        reportGrowth(state, at, 12000, "at_12k_ms", 8 * 12000, "at_96k_ms", 4, 0.002);
}

// A chunk of a word wider than the view at 256 K characters against one at 8 K: laid out
// whole, a word of a megabyte took seconds a chunk. Goal: three times, and a millisecond.
void BM_GrowingWordChunkAtLength(benchmark::State& state)
{
    const QString shell = paragraphHtml("Words before it. W");
    const qsizetype at = shell.lastIndexOf('W');
    const QString word = QString("abcdefghijklmnopqrstuvwxyz0123456789").repeated(8000);
    constexpr int chunks = 16;
    const auto chunkAt = [&](qsizetype length) {
        LongParagraphView view;
        view.setFont(bodyFont());
        view.resize(600, 100);
        qsizetype end = length;
        view.setHtml(shell.left(at) + word.left(end) + shell.mid(at + 1));
        view.heightForWidth(600);
        return least(3, [&] {
            QStringList htmls;
            for (int i = 1; i <= chunks; ++i)
                htmls << shell.left(at) + word.left(end + i * 64) + shell.mid(at + 1);
            const double start = threadSeconds();
            for (const QString& html : htmls) {
                view.setHtml(html);
                view.heightForWidth(600);
            }
            end += chunks * 64;
            return (threadSeconds() - start) / chunks;
        });
    };
    for (auto _ : state)
        reportGrowth(state, chunkAt, 8000, "at_8k_ms", 256000, "at_256k_ms", 3, 0.001);
}

// Inputs the parser once took time in the square of their size for (arg: which), at 32 times
// the size against once. Goal: ten times the proportion (320 times), and 50 ms; a square is a
// thousand times.
void BM_HostileInputs(benchmark::State& state)
{
    const std::pair<const char*, QByteArray> units[] = {
        {"image openers", "![[]()"},
        {"escaped image openers", "\\![[]()"},
        {"image openers in a list item", "- a\n  " + QByteArray("![[]()").repeated(50) + "\n"},
    };
    const auto& [name, unit] = units[state.range(0)];
    const qsizetype small = 30000 / unit.size();
    const auto renderSeconds = [](const QByteArray& text, int runs) {
        return least(runs, [&] {
            const double start = threadSeconds();
            const MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(text);
            benchmark::DoNotOptimize(rendered.blocks.size());
            return threadSeconds() - start;
        });
    };
    for (auto _ : state) {
        renderSeconds(unit.repeated(small), 1); // warm up
        const double once = renderSeconds(unit.repeated(small), 3);
        const double large = renderSeconds(unit.repeated(small * 32), 2);
        report(state, "once_ms", once, "thirty_two_times_ms", large, 320, 0.05, name);
    }
}

// Rendering 8 000 blocks in a scrolled view against 1 000 (paragraphs, headings, code, quotes
// and lists). Goal: three times the proportion (24 times), and 50 ms.
void BM_ManyBlocks(benchmark::State& state)
{
    const auto seconds = [&](int blocks) {
        QString text;
        for (int i = 0; i < blocks; ++i)
            text += blockSource(i);
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new MarkdownView;
        column->addWidget(view);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(500, 400);
        area.show();
        QCoreApplication::processEvents();
        const double start = threadSeconds();
        view->setContent(text);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        return threadSeconds() - start;
    };
    for (auto _ : state) {
        seconds(500); // warm up: fonts, the highlighter's grammar
        const double once = seconds(1000);
        const double large = seconds(8000);
        report(state, "blocks_1000_ms", once, "blocks_8000_ms", large, 24, 0.05);
    }
}

// One call of the highlighter on a block of 1 200 lines it finds hard, on the wall clock its
// budget is measured with: it stops at the budget and shows the rest plain (without a budget
// this took minutes under the sanitizers). Goal: the budget, and 50 ms for the line it was on
// and the plain rest.
void BM_HugeCodeBlockHighlight(benchmark::State& state)
{
    const QString code = "let first = 1\n" + (QString("a(\"b '").repeated(150) + "\n").repeated(1200);
    for (auto _ : state) {
        const SyntaxHighlighter highlighter{TextOutputFormat(CodeTheme::light())};
        QElapsedTimer took;
        took.start();
        const StyledText styled = highlighter.highlight(code);
        const double seconds = double(took.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(styled.runs().size());
        report(state, "budget_ms", SyntaxHighlighter::highlightBudgetMilliseconds / 1000.0, "call_ms", seconds, 1, 0.05);
    }
}

} // namespace

BENCHMARK(BM_CodeChunkAgainstWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CodeChunkAtSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListParagraphChunkAgainstWhole)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParagraphChunkAtSize)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableChunkAgainstWhole)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BigTablePaint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongParagraphChunkAtSize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GrowingWordChunkAtLength)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HostileInputs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HugeCodeBlockHighlight)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    useOffscreenTestEnvironment();
    QApplication app(argc, argv);
    // Views ask the desktop for their links and selection: a fake one answers.
    platform::install(std::make_unique<platform::fake::FakePlatform>());
    return runBenchmarks(argc, argv);
}
