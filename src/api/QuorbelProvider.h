#pragma once

#include "api/APIResponse.h"
#include "api/QuorbelService.h"

#include <QNetworkRequest>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QSslConfiguration;

// Sends QuorbelService requests. Each owner (a cached list, the account model, the feedback
// model, the context analysis) keeps its own provider; all share one network session that
// lives on the main thread, so completions arrive there.
class QuorbelProvider {
public:
    // Adjusts every request built from an endpoint (the context analysis sets a time-out).
    using RequestClosure = std::function<void(QNetworkRequest&)>;
    using Completion = std::function<void(const RequestResult&)>;

    // The one factory every owner builds its provider with.
    static std::unique_ptr<QuorbelProvider> make(RequestClosure requestClosure = {});

    explicit QuorbelProvider(RequestClosure requestClosure = {});

    // The request exactly as it goes out: URL, method-independent headers, TLS trust.
    QNetworkRequest makeRequest(const QuorbelService& endpoint) const;

    // Sends the request; `completion` runs once, on the main thread, with the HTTP answer
    // (any status) or the transport's error when there was no answer. Must be called on the
    // main thread. Requests are never cancelled by the program.
    void request(const QuorbelService& endpoint, Completion completion) const;

private:
    RequestClosure m_requestClosure;
};

