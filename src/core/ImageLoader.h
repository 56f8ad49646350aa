#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The program's one image loader: https addresses only, a size cap, a memory cache for the
// run and a disk cache in the program's cache folder.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultMaximumBytes = 2 * 1024 * 1024;

    static ImageLoader& shared();

    // Loads the image at `url` and calls `done` with it, or with a null pixmap when the
    // address is not https, the answer is larger than `maximumBytes`, or no image arrives.
    // A cached image is handed over at once (the returned reply is then null); otherwise
    // `done` runs later, unless `receiver` is gone by then or the returned reply is aborted.
    QPointer<QNetworkReply> load(const QUrl& url, QObject* receiver, std::function<void(const QPixmap&)> done,
                                 qint64 maximumBytes = defaultMaximumBytes);

    // Whether `url` would be fetched at all (https with a host).
    static bool isLoadable(const QUrl& url);
    // Forgets the images of this run (tests).
    void clearMemoryCache() { m_memory.clear(); }

private:
    ImageLoader();
    QNetworkAccessManager* m_network;
    QHash<QString, QPixmap> m_memory;
};
