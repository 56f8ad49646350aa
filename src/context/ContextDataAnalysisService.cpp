#include "context/ContextDataAnalysisService.h"

#include "accessibility/TextSelectionManager.h"
#include "api/APIResponse.h"
#include "api/QuorbelProvider.h"
#include "api/QuorbelService.h"

#include <QNetworkRequest>

ContextDataAnalysisService::ContextDataAnalysisService(Transport transport)
    : m_provider(transport ? std::move(transport) : backendTransport()),
      m_cache(std::make_shared<LRUCache<QString, ContextDataAnalysisResult>>(std::numeric_limits<qint64>::max(),
                                                                              cacheCountLimit))
{
}

void ContextDataAnalysisService::analyze(const ContextItem& item, Completion completion)
{
    const QString content = item.content();
    const QString sent = TextSearch::prefixOfCharacters(content, maximumSentCharacters);
    std::weak_ptr<LRUCache<QString, ContextDataAnalysisResult>> cache = m_cache;
    m_provider(sent, [cache, content, completion = std::move(completion)](const Outcome& outcome) {
        if (outcome.result) {
            // Cached under the whole text, not the part that was sent: two texts that
            // start alike are classified separately.
            if (const auto alive = cache.lock())
                alive->setValue(*outcome.result, content, 0);
        }
        if (completion)
            completion(outcome);
    });
}

ContextDataAnalysisService::Transport ContextDataAnalysisService::backendTransport()
{
    // One provider per service, as every owner of backend requests keeps its own.
    std::shared_ptr<QuorbelProvider> provider =
        QuorbelProvider::make([](QNetworkRequest& request) { request.setTransferTimeout(requestTimeoutMs); });
    return [provider](const QString& text, Completion completion) {
        provider->request(QuorbelService::analyzeContextData(text), [completion](const RequestResult& answer) {
            handleAPIResponse<ContextDataAnalysisResult>(
                answer, [&completion](const APIResult<ContextDataAnalysisResult>& result) {
                    Outcome outcome;
                    if (result.isSuccess())
                        outcome.result = result.value();
                    else
                        outcome.errorDescription = result.error().localizedDescription();
                    if (completion)
                        completion(outcome);
                });
        });
    };
}
