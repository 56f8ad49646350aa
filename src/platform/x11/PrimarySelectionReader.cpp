#include "platform/x11/PrimarySelectionReader.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QString>

#include <algorithm>
#include <optional>

namespace platform::x11 {

class PrimarySelectionReader::Worker final : public QObject {
public:
    explicit Worker(std::shared_ptr<std::atomic<bool>> stopping) : m_stopping(std::move(stopping)) {}

    bool ensureConnection()
    {
        if (!m_connection) {
            QString error;
            m_connection = XConnection::open(&error);
        }
        return m_connection != nullptr;
    }

    AXResult<Value> read(XWindow window, int settleMs, bool selectedByKeys)
    {
        if (!ensureConnection())
            return AXError::cannotComplete;
        XConnection& connection = *m_connection;
        QElapsedTimer clock;
        clock.start();
        // It may own it through any window of its own (Qt and GTK use hidden ones); another
        // application's selection is not this one's.
        XConnection::SelectionOwnership ownership = connection.selectionOwnership("PRIMARY");
        const auto isNew = [&] {
            return ownership.owner && connection.sameApplication(ownership.owner, window)
                && !(connection.tracksSelections() && m_lastRead == ownership);
        };
        while (!isNew() && connection.tracksSelections() && clock.elapsed() < settleMs && !m_stopping->load()) {
            connection.waitForEvents(int(settleMs - clock.elapsed()));
            ownership = connection.selectionOwnership("PRIMARY");
        }
        if (!ownership.owner || !connection.sameApplication(ownership.owner, window))
            return AXError::noValue;
        if (!isNew())
            return Value(QString());
        std::optional<QString> text = connection.selectionTextOf("PRIMARY", ownership.owner, ownerTimeoutMs);
        if (!text)
            return AXError::noValue;
        m_lastRead = ownership;
        while (selectedByKeys && connection.tracksSelections() && clock.elapsed() < settleMs && !m_stopping->load()) {
            QElapsedTimer quiet;
            quiet.start();
            XConnection::SelectionOwnership next = connection.selectionOwnership("PRIMARY");
            while (next == ownership && quiet.elapsed() < followQuietMs && clock.elapsed() < settleMs
                   && !m_stopping->load()) {
                connection.waitForEvents(int(std::min<qint64>(followQuietMs - quiet.elapsed(), settleMs - clock.elapsed())));
                next = connection.selectionOwnership("PRIMARY");
            }
            // Quiet, or another application's selection now: the one read is the answer.
            if (next == ownership || !next.owner || !connection.sameApplication(next.owner, window))
                break;
            ownership = next;
            const std::optional<QString> later = connection.selectionTextOf("PRIMARY", ownership.owner, ownerTimeoutMs);
            if (!later)
                break;
            text = later;
            m_lastRead = ownership;
        }
        return Value(*text);
    }

    void watch(XWindow window, std::function<void()> taken)
    {
        if (!ensureConnection() || !m_connection->tracksSelections())
            return;
        m_watchedWindow = window;
        m_taken = std::move(taken);
        m_watched = m_connection->selectionOwnership("PRIMARY");
        // The server's change events wake the thread; a read may have taken them off the
        // connection already, so each read is followed by a look too.
        if (!m_notifier) {
            m_notifier = new QSocketNotifier(m_connection->fd(), QSocketNotifier::Read, this);
            QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { lookAtWatched(); });
        }
        m_notifier->setEnabled(true);
    }

    void stopWatching()
    {
        m_taken = nullptr;
        if (m_notifier)
            m_notifier->setEnabled(false);
    }

    void lookAtWatched()
    {
        if (!m_taken || !m_connection)
            return;
        // Asking whose window the owner is reads the connection too, and may take a later
        // change off it: it is looked at again until nothing has changed.
        for (XConnection::SelectionOwnership now = m_connection->selectionOwnership("PRIMARY"); now != m_watched;
             now = m_connection->selectionOwnership("PRIMARY")) {
            m_watched = now;
            if (now.owner && m_connection->sameApplication(now.owner, m_watchedWindow))
                m_taken();
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> m_stopping;
    std::unique_ptr<XConnection> m_connection;
    // The ownership whose text was last read. Its count of changes is this connection's own.
    std::optional<XConnection::SelectionOwnership> m_lastRead;
    // The application whose taking of PRIMARY is told, and the ownership last looked at.
    XWindow m_watchedWindow = 0;
    std::function<void()> m_taken;
    XConnection::SelectionOwnership m_watched;
    QSocketNotifier* m_notifier = nullptr;
};

PrimarySelectionReader::PrimarySelectionReader(QObject* parent) : QObject(parent), m_worker(new Worker(m_stopping))
{
    m_thread.setObjectName(QStringLiteral("PRIMARY reader"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

PrimarySelectionReader::~PrimarySelectionReader()
{
    m_stopping->store(true);
    m_thread.quit();
    m_thread.wait();
}

void PrimarySelectionReader::read(XWindow window, int settleMs, bool selectedByKeys,
                                  std::function<void(const AXResult<Value>&)> done)
{
    QMetaObject::invokeMethod(m_worker, [this, window, settleMs, selectedByKeys, done = std::move(done), worker = m_worker] {
        if (m_stopping->load())
            return;
        const AXResult<Value> text = worker->read(window, settleMs, selectedByKeys);
        QMetaObject::invokeMethod(this, [done, text] { done(text); }, Qt::QueuedConnection);
        worker->lookAtWatched();
    });
}

void PrimarySelectionReader::watch(XWindow window, std::function<void()> taken)
{
    QMetaObject::invokeMethod(m_worker, [this, window, taken = std::move(taken), worker = m_worker] {
        worker->watch(window, [this, taken] {
            if (!m_stopping->load())
                QMetaObject::invokeMethod(this, taken, Qt::QueuedConnection);
        });
    });
}

void PrimarySelectionReader::stopWatching()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stopWatching(); });
}

} // namespace platform::x11
