#include "data/PromptTemplates.h"

#include <memory>

namespace {
std::unique_ptr<PromptTemplates>& sharedInstance()
{
    // Never destroyed with the static objects at exit, while others may still call it.
    static auto* instance = new std::unique_ptr<PromptTemplates>;
    return *instance;
}
} // namespace

PromptTemplates& PromptTemplates::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<PromptTemplates>();
    return *instance;
}

void PromptTemplates::resetSharedForTesting()
{
    sharedInstance().reset();
}

PromptTemplates::PromptTemplates(QObject* parent)
    : QObject(parent)
    , m_templates(loadLocal().value_or(QList<PromptTemplate>{}))
{
}

void PromptTemplates::reload()
{
    m_templates = loadLocal().value_or(QList<PromptTemplate>{});
    Q_EMIT templatesChanged();
}
