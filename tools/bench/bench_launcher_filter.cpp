// The Home page's filter on every keystroke: 1 000 menus in 50 groups, a chosen context item
// of 200 characters classified as text, and a query typed one character at a time. The filter
// runs in full from the whole list on each keystroke (nothing is cached between runs), so the
// figure to watch is the time per keystroke (goal: under 2 ms). A second figure times the
// page's whole answer to a keystroke: the filter plus the list's rows brought up to date
// (offscreen platform, laid out, not painted).
#include "context/ContextItem.h"
#include "core/Resources.h"
#include "data/LauncherMenus.h"
#include "data/PromptTemplates.h"
#include "data/RemoteData.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherView.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Fifty groups of twenty menus each give the 1 000 menus the filter is timed over.
constexpr int groupCount = 50;
constexpr int menusPerGroup = 20;
const QString query = QStringLiteral("summarize the text");

// Sixteen words and sixteen objects; menu titles are built from index arithmetic on these two
// lists, so the set of titles is the same on every run.
const QStringList words{"Improve", "Fix",    "Make",    "Change", "Explain", "Summarize", "Translate", "Reply",
                        "Rewrite", "Shorten", "Expand", "Polish", "Review",  "Outline",   "Draft",     "Answer"};
const QStringList objects{"writing", "spelling", "tone",   "text",    "code",  "email", "notes", "summary",
                          "grammar", "style",    "points", "meaning", "terms", "title", "story", "reply"};

QList<LauncherMenuGroup> makeGroups()
{
    QList<LauncherMenuGroup> groups;
    // n counts menus across all groups (0 to 999), so the title, template and data-type rules
    // below step through the whole list rather than restarting in each group.
    int n = 0;
    for (int g = 0; g < groupCount; ++g) {
        LauncherMenuGroup group;
        group.seq = g;
        group.title = QStringLiteral("Group %1 %2").arg(words.at(g % words.size())).arg(g);
        group.availableOnDataTypes = {QStringLiteral("text")};
        for (int i = 0; i < menusPerGroup; ++i, ++n) {
            LauncherMenu menu;
            menu.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            menu.seq = i;
            // Example: n = 3 gives words[21 % 16 = 5] and objects[15], "Summarize reply 3"; the
            // trailing number keeps all 1 000 titles distinct.
            menu.title = words.at((n * 7) % words.size()) + QLatin1Char(' ') + objects.at((n * 5) % objects.size())
                + QStringLiteral(" %1").arg(n);
            menu.group = group.title;
            menu.groupSeq = g;
            // Every 25th menu (n = 0, 25, …, 975; 40 in all) uses the generate_code template, the
            // rest use plain; writeCache defines both ids.
            menu.templateId = n % 25 == 0 ? QStringLiteral("generate_code") : QStringLiteral("plain");
            // Menus with n divisible by 3 (334 of them) list only code; the other 666 list text
            // and code.
            menu.availableOnDataTypes = n % 3 == 0 ? QStringList{QStringLiteral("code")}
                                                   : QStringList{QStringLiteral("text"), QStringLiteral("code")};
            menu.icon = QStringLiteral("questionmark.circle");
            menu.iconType = QStringLiteral("system");
            menu.iconBg = QStringLiteral("DaybreakBlue");
            PromptTemplate plain;
            plain.id = menu.templateId;
            menu.promptTemplate = plain;
            group.items.append(menu);
        }
        groups.append(group);
    }
    return groups;
}

ContextItemPtr classifiedContext()
{
    // The 45-character sentence repeated 5 times is 225 characters, cut to exactly 200.
    const QString content = QString(QStringLiteral("The quick brown fox jumps over the lazy dog. ")).repeated(5).left(200);
    // The analysis result is given up front as text, so no classification runs while the filter is
    // timed.
    return std::make_shared<ContextItem>(ContextType::selectedText, std::nullopt, QImage(), std::nullopt, content,
                                         std::nullopt, false, ContextDataAnalysisResult{ContextDataType::text, false});
}

void BM_FilterPerKeystroke(benchmark::State& state)
{
    const QList<LauncherMenuGroup> groups = makeGroups();
    const ContextItemPtr context = classifiedContext();
    qsizetype shown = 0;
    // One iteration types the whole 18-character query, calling filterGroups once per prefix ("s",
    // "su", …) on the full list each time.
    for (auto _ : state) {
        for (qsizetype length = 1; length <= query.size(); ++length) {
            const QList<LauncherMenuGroup> result = LauncherView::filterGroups(groups, context, query.left(length));
            shown = result.size();
            benchmark::DoNotOptimize(shown);
        }
    }
    // The rate flag divides iterations times 18 by the elapsed time (keystrokes per second), and
    // kInvert turns that into time per keystroke.
    state.counters["keystroke"] =
        benchmark::Counter(double(query.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Groups left after the last, full query of the final iteration.
    state.counters["groups_left"] = double(shown);
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMillisecond);

// The same menus through the page: the cache file the program reads, a Home page on screen.
void writeCache(const QList<LauncherMenuGroup>& groups)
{
    QJsonArray menus;
    for (const LauncherMenuGroup& group : groups) {
        for (const LauncherMenu& menu : group.items)
            menus.append(menu.toJson());
    }
    // Both template ids used by makeGroups are written, so every menu's templateId has an entry in
    // the cache.
    QJsonArray templates{QJsonObject{{"id", "plain"}, {"instruction", "Do:"}},
                         QJsonObject{{"id", "generate_code"}, {"instruction", "Code:"}}};
    const QDir dir(RemoteDataBase::dataDirectory());
    for (const auto& [name, array] : {std::pair{QStringLiteral("launcher_menus"), menus},
                                      std::pair{QStringLiteral("prompt_templates"), templates}}) {
        QFile file(dir.filePath(name + QStringLiteral(".json")));
        // A file that fails to open is skipped without an error, leaving whatever the directory
        // already held.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(array).toJson());
    }
    // Reset only after both files are written.
    PromptTemplates::resetSharedForTesting();
    LauncherMenus::resetSharedForTesting();
}

void BM_PagePerKeystroke(benchmark::State& state)
{
    writeCache(makeGroups());
    LauncherView page({}, LauncherPanelManager::shared());
    page.resize(600, 600);
    page.show();
    // Events run after show() and again after the context is set, so the page's first layout is
    // not counted in the timed loop.
    QCoreApplication::processEvents();
    page.setSelectedContext(classifiedContext());
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (qsizetype length = 1; length <= query.size(); ++length) {
            page.setSearchText(query.left(length));
            QCoreApplication::processEvents();
        }
        // Clearing the query is left out of the timing, and every iteration starts again from an
        // empty search field.
        state.PauseTiming();
        page.setSearchText(QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["keystroke"] =
        benchmark::Counter(double(query.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A fixed five iterations, since each one drives a real widget through 18 updates.
BENCHMARK(BM_PagePerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Called before QApplication is constructed, because the platform plugin is chosen when
    // QApplication is built.
    useOffscreenTestEnvironment();
    QApplication app(argc, argv);
    quorbel::initResources();
    return runBenchmarks(argc, argv);
}
