#pragma once

#include <QAbstractOAuthReplyHandler>
#include <QTcpServer>
#include <QVariantMap>

#include <functional>
#include <optional>

class QTcpSocket;

// The loopback address Google sends the browser back to after its sign-in page. A browser asks
// a page's server for more than the page (its favicon right after the page loads, a retry), so
// only the redirect itself counts: a GET of the redirect path whose query carries `state` with
// `code` or `error`. Anything else is answered 404 and changes nothing. Once the redirect is
// taken the listener stops accepting connections, so nothing that comes later reaches the
// sign-in. The browser's page says whether the sign-in goes on with the redirect or failed.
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

    // Tells why a redirect cannot go on to the code exchange (a refusal from Google, another
    // sign-in's state, no code), or nothing when it can. Asked before the browser is answered,
    // so the page tells the user what became of the sign-in; without one every redirect goes on.
    using RedirectCheck = std::function<std::optional<QString>(const QVariantMap& values)>;
    void setRedirectCheck(RedirectCheck check) { m_check = std::move(check); }

    // The pages the browser is shown after the redirect.
    static QByteArray receivedPage();
    static QByteArray failedPage();

Q_SIGNALS:
    // The redirect's query values, percent-decoded. Emitted at most once.
    void redirectReceived(const QVariantMap& values);

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& contentType, const QByteArray& body);

    QTcpServer m_server;
    quint16 m_port = 0;
    RedirectCheck m_check;
};
