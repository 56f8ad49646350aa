#pragma once

#include <QAbstractOAuthReplyHandler>
#include <QTcpServer>
#include <QVariantMap>

class QTcpSocket;

// The loopback address Google sends the browser back to after its sign-in page. A browser asks
// a page's server for more than the page (its favicon right after the page loads, a retry), so
// only the redirect itself counts: a GET of the redirect path whose query carries `state` with
// `code` or `error`. Anything else is answered 404 and changes nothing. Once the redirect is
// taken the listener stops accepting connections, so nothing that comes later reaches the
// sign-in.
class LoopbackRedirectListener : public QAbstractOAuthReplyHandler {
    Q_OBJECT
public:
    explicit LoopbackRedirectListener(QObject* parent = nullptr);
    ~LoopbackRedirectListener() override;

    // Listens on 127.0.0.1 only, on a port the system picks; false when it cannot.
    bool listen();
    bool isListening() const { return m_server.isListening(); }
    // Stops accepting connections. Connections already open are still answered, with 404.
    void close();

    // "http://127.0.0.1:<port>/": the redirect URI the flow sends to Google.
    QString callback() const override;
    // The sign-in exchanges the code itself; the flow never hands a token reply to this handler.
    void networkReplyFinished(QNetworkReply* reply) override;

Q_SIGNALS:
    // The redirect's query values, percent-decoded. Emitted at most once.
    void redirectReceived(const QVariantMap& values);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& contentType, const QByteArray& body);

    QTcpServer m_server;
    quint16 m_port = 0;
};
