#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// Model icons by URL: fetched once over http(s) and kept in memory for the process. Views
// show their placeholder until `loaded` says the image is there; a failed fetch is not
// retried and leaves the placeholder.
class RemoteImageCache : public QObject {
    Q_OBJECT
public:
    static RemoteImageCache& shared();

    // The image when it has arrived; otherwise starts fetching it (once) and returns none.
    // Not a http(s) URL: none, nothing fetched.
    std::optional<QPixmap> image(const QString& url);

Q_SIGNALS:
    void loaded(const QString& url);

private:
    RemoteImageCache();
    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, QPixmap> m_images;
    QSet<QString> m_requested;
};
