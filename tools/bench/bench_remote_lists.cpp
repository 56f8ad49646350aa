// Decoding cost of the three backend lists as they grow. Each benchmark decodes a list of
// the shipped fallback's elements repeated 1×, 10× and 100×; the complexity fit should come
// out linear (the lists are read whole at start-up and after every refresh).
#include "api/APIResponse.h"
#include "data/RemoteData.h"
#include "data/LauncherMenu.h"
#include "data/AIModel.h"
#include "data/PromptTemplate.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/Resources.h"

namespace {

QJsonArray bundled(const char* name)
{
    static const bool resources = (quorbel::initResources(), true);
    Q_UNUSED(resources);
    QFile file(QStringLiteral(":/%1.json").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// An answer envelope holding `factor` copies of the fallback's elements.
QByteArray answer(const char* name, int factor)
{
    const QJsonArray base = bundled(name);
    QJsonArray data;
    for (int i = 0; i < factor; ++i) {
        for (const QJsonValue& value : base)
            data.append(value);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

template <typename Element>
void decodeAnswer(benchmark::State& state, const char* name)
{
    const QByteArray body = answer(name, static_cast<int>(state.range(0)));
    qsizetype decoded = 0;
    for (auto _ : state) {
        handleAPIResponse<QList<Element>>(RequestResult::success(HTTPResponse{200, body}),
                                          [&](const APIResult<QList<Element>>& result) {
                                              decoded = result.isSuccess() ? result.value().size() : -1;
                                          });
        benchmark::DoNotOptimize(decoded);
    }
    if (decoded <= 0)
        state.SkipWithError("the answer did not decode");
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
    state.counters["elements"] = static_cast<double>(decoded);
}

void BM_DecodeModels(benchmark::State& state) { decodeAnswer<AIModel>(state, "ai_models"); }
void BM_DecodeTemplates(benchmark::State& state) { decodeAnswer<PromptTemplate>(state, "prompt_templates"); }
void BM_DecodeMenus(benchmark::State& state) { decodeAnswer<LauncherMenu>(state, "launcher_menus"); }

BENCHMARK(BM_DecodeModels)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeTemplates)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeMenus)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
