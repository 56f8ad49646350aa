#include "core/Network.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

namespace network {

namespace {
// Every manager made here until it is destroyed, so that they can all go before the
// application object does.
struct Registry {
    std::mutex mutex;
    std::vector<QNetworkAccessManager*> managers;
};

Registry& registry()
{
    // Never destroyed: a manager may still go away while the process ends.
    static auto* instance = new Registry;
    return *instance;
}
} // namespace

QSslConfiguration sslConfiguration()
{
    static const QSslConfiguration configuration = [] {
        // The system's authorities are left to Qt's default: it looks up in the system's
        // certificate folder only the root a server's chain names, when it is needed. Listing
        // them here instead would parse every one of them and keep them (about 2 MB) for as
        // long as the program runs.
        QSslConfiguration result = QSslConfiguration::defaultConfiguration();
#ifdef QUORBEL_TEST_CA_PEM
        // Test builds talk only to the fake backend on the loopback: its throw-away CA, made
        // when the build was built, is their authority. Peers are still verified in full.
        const QList<QSslCertificate> testAuthority =
            QSslCertificate::fromPath(QStringLiteral(QUORBEL_TEST_CA_PEM), QSsl::Pem);
        if (testAuthority.isEmpty())
            QLOG_WARNING(QStringLiteral("The test CA could not be read; only the system CAs are trusted"));
        else
            result.setCaCertificates(testAuthority);
#endif
        result.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return result;
    }();
    return configuration;
}

QNetworkAccessManager* createManager(QObject* parent, int transferTimeoutMs, QNetworkRequest::RedirectPolicy redirects)
{
    auto* manager = new QNetworkAccessManager(parent);
    manager->setTransferTimeout(transferTimeoutMs);
    manager->setRedirectPolicy(redirects);
    {
        Registry& known = registry();
        const std::lock_guard lock(known.mutex);
        known.managers.push_back(manager);
    }
    // The entry goes while the manager is being destroyed, in whichever thread that happens.
    QObject::connect(manager, &QObject::destroyed, [manager] {
        Registry& known = registry();
        const std::lock_guard lock(known.mutex);
        std::erase(known.managers, manager);
    });
    return manager;
}

QNetworkAccessManager* sharedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        // Owned by the application so it goes before the event loop does.
        manager = createManager(QCoreApplication::instance());
    }
    return manager;
}

void releaseManagers()
{
    std::vector<QNetworkAccessManager*> doomed;
    {
        Registry& known = registry();
        const std::lock_guard lock(known.mutex);
        for (QNetworkAccessManager* manager : known.managers) {
            if (manager->thread() == QThread::currentThread())
                doomed.push_back(manager);
        }
    }
    // One at a time, asking again each time: deleting one manager may delete another with it
    // (a service that owns both).
    for (QNetworkAccessManager* manager : doomed) {
        bool alive = false;
        {
            Registry& known = registry();
            const std::lock_guard lock(known.mutex);
            alive = std::find(known.managers.begin(), known.managers.end(), manager) != known.managers.end();
        }
        if (alive)
            delete manager;
    }
}

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest result(url);
    result.setSslConfiguration(sslConfiguration());
    // The program's requests come one at a time, minutes or hours apart: a connection kept
    // open for the next one (Qt's default is two minutes) only holds the TLS session and
    // touches its memory again when it finally closes, after the program has gone idle.
    result.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, connectionKeptSeconds);
    return result;
}

} // namespace network
