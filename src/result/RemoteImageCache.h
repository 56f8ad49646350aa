#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QUrl>

#include <optional>

// Model icons by URL: fetched once over https (through the program's image loader) and kept
// in memory for the process. Views
// show their placeholder until `loaded` says the image is there; a failed fetch is not
// retried and leaves the placeholder.
class RemoteImageCache : public QObject {
    Q_OBJECT
public:
    static RemoteImageCache& shared();

    // The image when it has arrived; otherwise starts fetching it (once) and returns none.
    // Not an https URL: none, nothing fetched.
    std::optional<QPixmap> image(const QString& url);

Q_SIGNALS:
    void loaded(const QString& url);

private:
    RemoteImageCache();
    QHash<QString, QPixmap> m_images;
    QSet<QString> m_requested;
};
