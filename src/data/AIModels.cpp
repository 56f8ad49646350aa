#include "data/AIModels.h"

#include <QtGlobal>
#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<AIModels>& sharedInstance()
{
    static std::unique_ptr<AIModels> instance;
    return instance;
}

const QString basicLevel = QStringLiteral("basic");

// Case-sensitive order by Unicode code point (UTF-16 code units would misplace characters
// outside the Basic Multilingual Plane against those from U+E000 up).
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}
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
    for (const AIModel& model : models) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const AIProvider& group) { return group.title == model.provider; });
        if (it == groups.end())
            groups.append(AIProvider{QUuid::createUuid(), model.provider, {model}});
        else
            it->models.append(model);
    }
    for (AIProvider& group : groups) {
        std::stable_sort(group.models.begin(), group.models.end(), [](const AIModel& a, const AIModel& b) {
            const bool aBasic = a.level == basicLevel;
            const bool bBasic = b.level == basicLevel;
            if (aBasic != bBasic)
                return aBasic;
            // Two different tiers that are both not "basic" go by the tier's name, so the
            // comparison stays a strict weak ordering whatever levels the backend sends.
            if (a.level != b.level)
                return codePointLess(a.level, b.level);
            return codePointLess(a.name, b.name);
        });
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
