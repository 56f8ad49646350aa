#include "data/AIModels.h"

#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<AIModels>& sharedInstance()
{
    // Never destroyed with the static objects at exit, while others may still call it.
    static auto* instance = new std::unique_ptr<AIModels>;
    return *instance;
}

const QString basicLevel = QStringLiteral("basic");

} // namespace

AIModels& AIModels::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<AIModels>();
    return *instance;
}

void AIModels::resetSharedForTesting()
{
    sharedInstance().reset();
}

AIModels::AIModels(QObject* parent)
    : QObject(parent)
{
    // The request provider for the remote update is created here once the backend client exists.
    reload();
}

void AIModels::reload()
{
    const QList<AIModel> data = loadLocal().value_or(QList<AIModel>{});
    // The program cannot do anything without a model; the bundle ships at least one.
    if (data.isEmpty())
        qFatal("No models found!");

    m_providerModels = group(data);
    Q_EMIT providerModelsChanged();

    QList<AIModel> flattened;
    for (const AIProvider& provider : std::as_const(m_providerModels))
        flattened.append(provider.models);
    m_models = flattened;
    Q_EMIT modelsChanged();
}

QList<AIProvider> AIModels::group(const QList<AIModel>& models)
{
    QList<AIProvider> groups;
    // Each provider's place in `groups`, so a model finds its group in one look-up.
    QHash<QString, qsizetype> indexOfProvider;
    for (const AIModel& model : models) {
        const auto it = indexOfProvider.constFind(model.provider);
        if (it != indexOfProvider.constEnd()) {
            groups[it.value()].models.append(model);
            continue;
        }
        indexOfProvider.insert(model.provider, groups.size());
        groups.append(AIProvider{QUuid::createUuid(), model.provider, {model}});
    }
    for (AIProvider& group : groups) {
        if (group.models.size() < 2)
            continue;
        // Case-sensitive order by Unicode code point (UTF-16 code units would misplace
        // characters outside the Basic Multilingual Plane against those from U+E000 up); the
        // keys are made once per model, not once per comparison.
        struct Keyed {
            bool basic;
            QList<uint> level;
            QList<uint> name;
            qsizetype at;
        };
        QList<Keyed> keyed;
        keyed.reserve(group.models.size());
        for (qsizetype i = 0; i < group.models.size(); ++i) {
            const AIModel& m = group.models.at(i);
            keyed.append({m.level == basicLevel, m.level.toUcs4(), m.name.toUcs4(), i});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.basic != b.basic)
                return a.basic;
            // Two different tiers that are both not "basic" go by the tier's name, so the
            // comparison stays a strict weak ordering whatever levels the backend sends.
            if (a.level != b.level)
                return std::lexicographical_compare(a.level.begin(), a.level.end(), b.level.begin(), b.level.end());
            return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end());
        });
        QList<AIModel> sorted;
        sorted.reserve(keyed.size());
        for (const Keyed& k : std::as_const(keyed))
            sorted.append(group.models.at(k.at));
        group.models = std::move(sorted);
    }
    return groups;
}

AIModel AIModels::defaultModel(const QList<AIModel>& models)
{
    for (const AIModel& model : models) {
        if (model.provider == QLatin1String("OpenAI") && model.level == basicLevel)
            return model;
    }
    for (const AIModel& model : models) {
        if (model.level == basicLevel)
            return model;
    }
    return models.isEmpty() ? AIModel{} : models.first();
}
