#include "app/SingleInstance.h"

#include "core/Constants.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace {
// Each message is a list of URLs, one per line, ended by an empty line.
constexpr qint64 maxMessageBytes = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    // One program per login session: its socket lives in the session's runtime folder when
    // there is one (a private folder of the user's), else under the user's id in /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(appBundleIdentifier() + QStringLiteral(".socket"));
    return QStringLiteral("%1-%2").arg(appBundleIdentifier()).arg(::getuid());
}

bool SingleInstance::forwardToRunningInstance(const QStringList& urls, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString& url : urls) {
        QString line = url;
        line.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        message += line.toUtf8() + '\n';
    }
    message += '\n';
    socket.write(message);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Only this user may hand URLs to the program.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left behind by a crashed run: nobody answers on it, so take it over.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > maxMessageBytes) {
                    socket->abort();
                    return;
                }
                const QByteArray all = socket->peek(maxMessageBytes);
                if (!all.endsWith("\n\n") && all != "\n")
                    return;
                socket->readAll();
                QStringList urls;
                for (const QByteArray& line : all.split('\n')) {
                    if (!line.isEmpty())
                        urls << QString::fromUtf8(line);
                }
                Q_EMIT urlsReceived(urls);
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}
