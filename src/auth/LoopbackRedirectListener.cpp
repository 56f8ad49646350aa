/*
 * Serves one HTTP request per connection on a loopback TCP server and picks the OAuth redirect out
 * of them. accept() takes each pending socket and passes it to read(). read() waits until the
 * request head is whole, then parses the request line. Anything that is not a GET of the redirect
 * path with `state` and `code` or `error` gets 404. For the redirect, read() closes the server,
 * collects the query values, asks the redirect check, answers with the received or failed page and
 * emits redirectReceived. answer() writes one complete response and closes the connection.
 */
#include "auth/LoopbackRedirectListener.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>


namespace {

// The redirect is one short request line; a head this long is not one.
constexpr qsizetype maxRequestHead = 16 * 1024;

const QString redirectPath = QStringLiteral("/");

} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QObject* parent) : QAbstractOAuthReplyHandler(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirectListener::accept);
}

LoopbackRedirectListener::~LoopbackRedirectListener() = default;

bool LoopbackRedirectListener::listen()
{
    if (!m_server.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    // Kept here so callback() still has the port after close(), when the server no longer reports
    // one.
    m_port = m_server.serverPort();
    return true;
}

void LoopbackRedirectListener::close()
{
    m_server.close();
}

QString LoopbackRedirectListener::callback() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(redirectPath);
}

void LoopbackRedirectListener::networkReplyFinished(QNetworkReply* reply)
{
    Q_UNUSED(reply);
}

void LoopbackRedirectListener::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Owned here, so connections left open (a browser's spare connection) go with the listener.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes already buffered when the socket is taken are read now instead of waiting for a
        // later readyRead.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LoopbackRedirectListener::read(QTcpSocket* socket)
{
    // The head is gathered in the socket's own buffer: nothing is taken until it is whole.
    const QByteArray pending = socket->peek(maxRequestHead + 4);
    // Peeking four bytes past the limit lets a head of exactly maxRequestHead bytes still show its
    // blank-line terminator. A longer head without one is refused below.
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Shorter and unterminated: return and wait for the next readyRead to bring the rest.
        if (pending.size() > maxRequestHead)
            answer(socket, "400 Bad Request", "text/plain; charset=utf-8", "Bad request");
        return;
    }
    // One request per connection: every answer closes it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Only the head is consumed; any body stays unread, since the connection closes after the
    // answer.
    socket->read(headEnd + 4);

    const QByteArray requestLine = pending.left(pending.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // "GET /?state=a&code=b HTTP/1.1" splits into exactly three parts. A target holding a raw
    // space, or a line with no version, fails here.
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || !parts[1].startsWith('/')) {
        answer(socket, "400 Bad Request", "text/plain; charset=utf-8", "Bad request");
        return;
    }
    const QByteArray& target = parts[1];
    const qsizetype querySeparator = target.indexOf('?');
    // With no '?', querySeparator is -1 and the whole target is the path. For example,
    // "/favicon.ico" stays itself and gets 404.
    const QString path = QUrl::fromPercentEncoding(target.left(querySeparator < 0 ? target.size() : querySeparator));
    const QUrlQuery query(querySeparator < 0 ? QString() : QString::fromLatin1(target.mid(querySeparator + 1)));
    const auto carries = [&query](const QString& key) {
        // An empty value counts as absent, so "state=&code=x" is not a redirect.
        return !query.queryItemValue(key, QUrl::FullyDecoded).isEmpty();
    };
    // A request arriving on a connection that was open before close() fails the isListening()
    // test, so the signal fires at most once.
    const bool isRedirect = m_server.isListening() && parts[0] == "GET" && path == redirectPath
        && carries(QStringLiteral("state")) && (carries(QStringLiteral("code")) || carries(QStringLiteral("error")));
    if (!isRedirect) {
        answer(socket, "404 Not Found", "text/plain; charset=utf-8", "Not found");
        return;
    }

    // Taken: nothing that comes later may reach the sign-in.
    close();
    QVariantMap values;
    // When a key repeats, the first value is kept.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!values.contains(key))
            values.insert(key, value);
    }
    // Any reason returned by the check turns the page into failedPage. The reason itself is never
    // sent to the browser.
    const bool goesOn = !m_check || !m_check(values).has_value();
    answer(socket, "200 OK", "text/html; charset=utf-8", goesOn ? receivedPage() : failedPage());
    Q_EMIT redirectReceived(values);
}

namespace {

QByteArray page(const QString& title, const QString& text)
{
    // Both strings are HTML-escaped, so a display name containing markup shows as plain text.
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped().toUtf8()
        + "</title></head><body><p>" + text.toHtmlEscaped().toUtf8() + "</p></body></html>";
}

} // namespace

QByteArray LoopbackRedirectListener::receivedPage()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return page(name, QStringLiteral("%1 received the sign-in. You can close this page.").arg(name));
}

QByteArray LoopbackRedirectListener::failedPage()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return page(QStringLiteral("%1: sign-in failed").arg(name),
                QStringLiteral("The sign-in failed. Close this page and start the sign-in again in %1.").arg(name));
}

void LoopbackRedirectListener::answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& contentType,
                                      const QByteArray& body)
{
    // Also reached from the 400 paths before read() disconnects, so a later chunk cannot call
    // read() on an answered socket.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Content-Length is the body's byte count, so the browser knows the page is complete before
    // the connection closes.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    // Closes once the answer is written; the socket deletes itself when it is gone.
    socket->disconnectFromHost();
}
