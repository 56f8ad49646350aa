/*
 * Fetches images over https for the whole program. It answers first from an in-memory hash keyed
 * by the URL's text, then through a network manager whose disk cache is preferred over the
 * network. Each reply is aborted once its announced or received size passes the cap. On finish,
 * the bytes are decoded and cached in memory when they form a valid image, then handed to the
 * callback unless the request was cancelled or the receiver was destroyed.
 */
#include "core/ImageLoader.h"

#include "core/Constants.h"
#include "core/Network.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>

ImageLoader& ImageLoader::shared()
{
    // Parented to the application object, so its lifetime follows that object.
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

ImageLoader::ImageLoader()
    : QObject(QCoreApplication::instance())
    , m_network(network::createManager(this, 20000))
{
    auto* disk = new QNetworkDiskCache(m_network);
    disk->setCacheDirectory(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                .filePath(appBundleIdentifier() + QStringLiteral("/images")));
    disk->setMaximumCacheSize(20 * 1024 * 1024);
    m_network->setCache(disk);
}

bool ImageLoader::isLoadable(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QPointer<QNetworkReply> ImageLoader::load(const QUrl& url, QObject* receiver, std::function<void(const QPixmap&)> done,
                                          qint64 maximumBytes)
{
    if (!isLoadable(url)) {
        done(QPixmap());
        return nullptr;
    }
    const QString key = url.toString();
    // A memory hit calls done synchronously, before load returns, and gives back a null reply.
    if (const auto it = m_memory.constFind(key); it != m_memory.constEnd()) {
        done(*it);
        return nullptr;
    }
    QNetworkRequest request = network::request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = m_network->get(request);
    // Too large is too large, whether the server says so up front or only while sending.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maximumBytes] {
        // A missing Content-Length header converts to 0 and never aborts here; downloadProgress
        // still catches the size.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maximumBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maximumBytes](qint64 received, qint64) {
        if (received > maximumBytes)
            reply->abort();
    });
    QPointer<QObject> target(receiver);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, target, maximumBytes, done = std::move(done)] {
        reply->deleteLater();
        // Aborts from the size checks, and a caller's own abort, end as OperationCanceledError, so
        // done is not called for them; other network errors reach done with a null pixmap.
        if (reply->error() == QNetworkReply::OperationCanceledError || !target)
            return;
        QPixmap image;
        if (reply->error() == QNetworkReply::NoError) {
            // Reading one byte past the cap catches a body that arrived whole but too large: with
            // the 2097152-byte default, up to 2097153 bytes are read, and a full 2097153 fails the
            // size test.
            const QByteArray bytes = reply->read(maximumBytes + 1);
            if (bytes.size() <= maximumBytes && image.loadFromData(bytes))
                m_memory.insert(key, image);
            else
                image = QPixmap();
        }
        done(image);
    });
    return reply;
}
