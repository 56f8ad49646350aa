#pragma once

#include <QNetworkRequest>

class QNetworkAccessManager;
class QObject;
class QSslConfiguration;
class QUrl;

// The one place that makes network managers and requests: every request of the program
// trusts the same authorities, has a transfer timeout and follows the same redirect policy.
namespace network {

inline constexpr int defaultTransferTimeoutMs = 30000;

// The system's authorities (the fake backend's throw-away CA alone in test builds, which talk
// to nothing else); peers are always verified in full.
QSslConfiguration sslConfiguration();

// A network manager owned by `parent`: requests it sends time out after `transferTimeoutMs`
// without progress (0: never) and follow redirects only as `redirects` allows.
QNetworkAccessManager* createManager(QObject* parent, int transferTimeoutMs = defaultTransferTimeoutMs,
                                     QNetworkRequest::RedirectPolicy redirects
                                     = QNetworkRequest::NoLessSafeRedirectPolicy);

// The program's shared manager, owned by the application object (backend requests, the
// gateway, the update feed, crash reports).
QNetworkAccessManager* sharedManager();

// Deletes every manager made here that still exists in the calling thread, the shared one
// and those owned by long-lived services, with their requests and their worker thread. Called
// while the application object still exists, as the process winds down: a manager torn down
// after it closes its cached TLS connections without an application, which Qt reports with
// warnings. Pointers to those managers dangle afterwards: no request may be sent any more
// (sharedManager() would make a new one).
void releaseManagers();

// A request to `url` with the program's TLS trust; its connection is kept for
// `connectionKeptSeconds` after it for a next request.
QNetworkRequest request(const QUrl& url);
inline constexpr int connectionKeptSeconds = 10;

} // namespace network
