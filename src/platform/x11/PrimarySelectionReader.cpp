#include "platform/x11/PrimarySelectionReader.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <optional>

namespace platform::x11 {

class PrimarySelectionReader::Worker final : public QObject {
public:
    explicit Worker(std::shared_ptr<std::atomic<bool>> stopping) : m_stopping(std::move(stopping)) {}

    AXResult<Value> read(XWindow window, int settleMs, bool selectedByKeys)
    {
        if (!m_connection) {
            QString error;
            m_connection = XConnection::open(&error);
        }
        if (!m_connection)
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

private:
    std::shared_ptr<std::atomic<bool>> m_stopping;
    std::unique_ptr<XConnection> m_connection;
    // The ownership whose text was last read. Its count of changes is this connection's own.
    std::optional<XConnection::SelectionOwnership> m_lastRead;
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
    });
}

} // namespace platform::x11
