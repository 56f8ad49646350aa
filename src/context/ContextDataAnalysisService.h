#pragma once

#include "context/ContextDataAnalysisResult.h"
#include "context/ContextItem.h"
#include "context/LRUCache.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Asks the backend what a context text is (text, code, image) and caches the answers.
class ContextDataAnalysisService {
public:
    // A classification or the reason there is none.
    struct Outcome {
        std::optional<ContextDataAnalysisResult> result;
        QString errorDescription; // set when `result` is absent; never holds the text itself
    };
    using Completion = std::function<void(const Outcome&)>;
    // Sends one text for classification and calls the completion once, on the main thread.
    using Transport = std::function<void(const QString& text, Completion completion)>;

    // At most this many user-perceived characters of a text are sent.
    static constexpr qsizetype maximumSentCharacters = 500;
    static constexpr qint64 cacheCountLimit = 200;
    // The backend request gives up after this long.
    static constexpr int requestTimeoutMs = 5000;

    // `transport` none: the backend's "analyzeContextData" endpoint.
    explicit ContextDataAnalysisService(Transport transport = {});

    void analyze(const ContextItem& item, Completion completion);

    // Keyed by the whole text: two texts are never taken for one another.
    LRUCache<QString, ContextDataAnalysisResult>& cache() { return *m_cache; }

    // The transport that goes through the backend client.
    static Transport backendTransport();

private:
    Transport m_provider;
    // Shared with the request completions, which may outlive the service.
    std::shared_ptr<LRUCache<QString, ContextDataAnalysisResult>> m_cache;
};
