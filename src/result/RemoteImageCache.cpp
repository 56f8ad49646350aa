/*
 * Keeps fetched pixmaps by URL in one process-wide instance. image() answers from memory,
 * otherwise asks ImageLoader once per URL, and emits loaded only when the answer arrives after
 * image() has returned.
 */
#include "result/RemoteImageCache.h"

#include "core/ImageLoader.h"

#include <memory>

RemoteImageCache& RemoteImageCache::shared()
{
    static RemoteImageCache* cache = new RemoteImageCache;
    return *cache;
}

RemoteImageCache::RemoteImageCache() = default;

std::optional<QPixmap> RemoteImageCache::image(const QString& url)
{
    if (const auto it = m_images.constFind(url); it != m_images.cend())
        return *it;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!ImageLoader::isLoadable(parsed) || m_requested.contains(url))
        return std::nullopt;
    m_requested.insert(url);
    // The loader answers at once from its cache, or later from the network.
    auto answeredNow = std::make_shared<bool>(true);
    ImageLoader::shared().load(parsed, this, [this, url, answeredNow](const QPixmap& pixmap) {
        if (pixmap.isNull())
            return;
        m_images.insert(url, pixmap);
        if (!*answeredNow)
            Q_EMIT loaded(url);
    });
    *answeredNow = false;
    if (const auto it = m_images.constFind(url); it != m_images.cend())
        return *it;
    return std::nullopt;
}
