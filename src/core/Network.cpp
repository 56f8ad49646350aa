#include "core/Network.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace network {

QSslConfiguration sslConfiguration()
{
    static const QSslConfiguration configuration = [] {
        QSslConfiguration result = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
#ifdef QUORBEL_TEST_CA_PEM
        // The fake backend's throw-away CA, made when the test build was built. Trusting it
        // is the only difference from production: peers are still verified in full.
        const QList<QSslCertificate> testAuthority =
            QSslCertificate::fromPath(QStringLiteral(QUORBEL_TEST_CA_PEM), QSsl::Pem);
        if (testAuthority.isEmpty())
            QLOG_WARNING(QStringLiteral("The test CA could not be read; only the system CAs are trusted"));
        authorities += testAuthority;
#endif
        result.setCaCertificates(authorities);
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

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest result(url);
    result.setSslConfiguration(sslConfiguration());
    return result;
}

} // namespace network
