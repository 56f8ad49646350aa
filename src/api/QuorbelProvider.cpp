/*
 * Builds network requests from a QuorbelService endpoint and sends them through the shared network
 * manager, reporting each reply as a RequestResult. makeRequest sets the URL and the endpoint's
 * headers, then lets the owner's closure adjust the request last. request sends a custom-method
 * request when the endpoint has a body and a GET otherwise, then sorts the finished reply into an
 * answer or a transport failure.
 */
#include "api/QuorbelProvider.h"

#include "core/Log.h"
#include "core/Network.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

std::unique_ptr<QuorbelProvider> QuorbelProvider::make(RequestClosure requestClosure)
{
    return std::make_unique<QuorbelProvider>(std::move(requestClosure));
}

QuorbelProvider::QuorbelProvider(RequestClosure requestClosure)
    : m_requestClosure(std::move(requestClosure))
{
}

QNetworkRequest QuorbelProvider::makeRequest(const QuorbelService& endpoint) const
{
    QNetworkRequest request = network::request(endpoint.url());
    const auto headers = endpoint.headers();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // The closure runs after the endpoint's headers, so it can override them or add settings such
    // as a time-out.
    if (m_requestClosure)
        m_requestClosure(request);
    return request;
}

void QuorbelProvider::request(const QuorbelService& endpoint, Completion completion) const
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const QNetworkRequest request = makeRequest(endpoint);
    const std::optional<QByteArray> body = endpoint.task();
    QNetworkAccessManager* manager = network::sharedManager();
    // Endpoints without a body go out as GET without consulting method(), which gives GET for each
    // of them anyway.
    QNetworkReply* reply = body ? manager->sendCustomRequest(request, endpoint.method(), *body)
                                : manager->get(request);

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
        // Deferred deletion keeps the reply readable for the rest of this handler; the reply is
        // also the connection's context, so the handler cannot run after it is gone.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Network-layer and proxy errors (codes below 200) mean there is no whole answer,
        // even if a status line arrived before the connection broke. HTTP error statuses are
        // answers like any other: their envelope says what went wrong.
        const bool transportFailure = error != QNetworkReply::NoError && (!status.isValid() || error < 200);
        if (transportFailure) {
            if (completion)
                completion(RequestResult::failure(APIError::transport(error, reply->errorString())));
            return;
        }
        // For example, a 404 comes with a valid status and ContentNotFoundError (203), so it
        // reaches this point and its body goes on to the envelope decoder.
        HTTPResponse response;
        response.statusCode = status.toInt();
        response.data = reply->readAll();
        if (completion)
            completion(RequestResult::success(std::move(response)));
    });
}
