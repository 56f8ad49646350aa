#include "result/RemoteImageCache.h"

#include "core/Network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

RemoteImageCache& RemoteImageCache::shared()
{
    static RemoteImageCache* cache = new RemoteImageCache;
    return *cache;
}

RemoteImageCache::RemoteImageCache()
    : m_network(new QNetworkAccessManager(this))
{
}

std::optional<QPixmap> RemoteImageCache::image(const QString& url)
{
    if (const auto it = m_images.constFind(url); it != m_images.cend())
        return *it;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    if (m_requested.contains(url))
        return std::nullopt;
    m_requested.insert(url);
    QNetworkRequest request(parsed);
    request.setSslConfiguration(network::sslConfiguration());
    request.setTransferTimeout(15000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        QPixmap pixmap;
        if (!pixmap.loadFromData(reply->readAll()))
            return;
        m_images.insert(url, pixmap);
        Q_EMIT loaded(url);
    });
    return std::nullopt;
}
