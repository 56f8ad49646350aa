#include "auth/GoogleSignIn.h"

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeWorkspace.h"
#include "support/Eventually.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QGuiApplication>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Generous: a sanitizer build on a busy machine is slow; each wait ends once its condition holds.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, eventually::patienceMs);
}

// Google's token endpoint on loopback, holding every code exchange until the test lets it
// answer. The tokens it gives are named after the code, so a test sees which exchange ended
// which sign-in.
class HeldTokenEndpoint {
public:
    HeldTokenEndpoint()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto exchange = std::make_shared<Exchange>();
                exchange->socket = socket;
                m_exchanges.push_back(exchange);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, exchange] {
                    exchange->request += socket->readAll();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(m_server.serverPort())); }

    // The codes of the exchanges whose request came whole, in the order they came.
    QStringList codes() const
    {
        QStringList found;
        for (const auto& exchange : m_exchanges) {
            if (const auto code = exchange->code())
                found << *code;
        }
        return found;
    }
    // The codes of those still held (a code an earlier attempt exchanged, already answered, is
    // not this attempt's exchange).
    QStringList heldCodes() const
    {
        QStringList found;
        for (const auto& exchange : m_exchanges) {
            if (const auto code = exchange->code(); code && !exchange->answered)
                found << *code;
        }
        return found;
    }

    // Lets the exchange of `code` answer.
    void answer(const QString& code)
    {
        for (const auto& exchange : m_exchanges) {
            if (exchange->answered || exchange->code() != code || !exchange->socket)
                continue;
            exchange->answered = true;
            const QByteArray body = QJsonDocument(QJsonObject{{"access_token", "access-" + code},
                                                              {"id_token", "id-" + code},
                                                              {"token_type", "Bearer"},
                                                              {"expires_in", 3600}})
                                        .toJson(QJsonDocument::Compact);
            exchange->socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            exchange->socket->disconnectFromHost();
        }
    }

private:
    struct Exchange {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        bool answered = false;
        std::optional<QString> code() const
        {
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return std::nullopt;
            qsizetype length = 0;
            for (const QByteArray& line : request.left(headEnd).split('\n')) {
                if (line.trimmed().toLower().startsWith("content-length:"))
                    length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
            const QByteArray body = request.mid(headEnd + 4);
            if (body.size() < length)
                return std::nullopt;
            return QUrlQuery(QString::fromLatin1(body)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        }
    };
    QTcpServer m_server;
    std::vector<std::shared_ptr<Exchange>> m_exchanges;
};

// The browser's side of one request to the loopback listener.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QString body;
};

class GoogleLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<platform::fake::FakePlatform>();
        desktop = owned.get();
        platform::install(std::move(owned));
        browser.setProxy(QNetworkProxy::NoProxy);
    }
    void TearDown() override
    {
        signIn.reset();
        platform::install(nullptr);
    }

    std::unique_ptr<GoogleSignIn> makeSignIn()
    {
        GoogleSignIn::Config config;
        // Never loaded: the test plays the browser from the address it was sent to.
        config.authorizationUrl = QUrl(QStringLiteral("http://127.0.0.1:9/authorize"));
        config.tokenUrl = google.url();
        config.clientId = QStringLiteral("quorbel-test.apps.googleusercontent.com");
        return std::make_unique<GoogleSignIn>(config);
    }

    // Starts an attempt; its outcome lands in `outcome`. Returns the URL the browser was sent to.
    QUrl start(std::optional<AuthResult<GoogleSignIn::Result>>& outcome)
    {
        const qsizetype opened = desktop->workspace().openedURLs().size();
        signIn->signIn([&outcome](const AuthResult<GoogleSignIn::Result>& result) { outcome = result; });
        EXPECT_EQ(desktop->workspace().openedURLs().size(), opened + 1);
        return desktop->workspace().openedURLs().value(opened);
    }

    static QString stateOf(const QUrl& authorization)
    {
        return QUrlQuery(authorization).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    }
    static QUrl redirectOf(const QUrl& authorization)
    {
        return QUrl(QUrlQuery(authorization).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    }

    // A GET of `target` ("/favicon.ico") on the loopback address of `authorization`, as a browser sends it.
    Answer get(const QUrl& authorization, const QString& target)
    {
        QUrl url = redirectOf(authorization);
        const qsizetype separator = target.indexOf(QLatin1Char('?'));
        url.setPath(target.left(separator));
        url.setQuery(separator < 0 ? QString() : target.mid(separator + 1), QUrl::StrictMode);
        QNetworkReply* reply = browser.get(QNetworkRequest(url));
        EXPECT_TRUE(waitFor([reply] { return reply->isFinished(); })) << target.toStdString();
        Answer answer{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      QString::fromUtf8(reply->readAll())};
        reply->deleteLater();
        return answer;
    }

    platform::fake::FakePlatform* desktop = nullptr;
    HeldTokenEndpoint google;
    QNetworkAccessManager browser;
    std::unique_ptr<GoogleSignIn> signIn;
};

// Browsers ask the loopback server for more than the redirect (the favicon right after the page
// loads, while the code is still being exchanged). Only the redirect that carries `state` with
// `code` or `error` ends the wait; every other request gets a 404 and changes nothing; once the
// redirect is taken the listener is closed.
TEST_F(GoogleLoopbackTest, OnlyTheRedirectCountsAndTheListenerClosesOnceItIsTaken)
{
    struct Case {
        const char* name;
        QStringList before;   // each answered 404 while the sign-in keeps waiting for the browser
        QString redirect;     // "{state}" stands for the attempt's state
        std::optional<QString> exchangedCode;
        std::optional<QString> failure; // a part of the message; none: signed in with the exchanged code
    };
    const QString redirect = QStringLiteral("/?code=4%2Fcode-1&state={state}&scope=openid%20email");
    const QList<Case> cases = {
        {"the redirect alone", {}, redirect, QStringLiteral("4/code-1"), std::nullopt},
        {"a favicon before the redirect", {QStringLiteral("/favicon.ico")}, redirect, QStringLiteral("4/code-1"),
         std::nullopt},
        {"look-alikes of the redirect",
         {QStringLiteral("/favicon.ico?code=4%2Fforged&state={state}"), QStringLiteral("/?state={state}"),
          QStringLiteral("/?code=4%2Fforged"), QStringLiteral("/?code=4%2Fforged&state=")},
         redirect, QStringLiteral("4/code-1"), std::nullopt},
        {"a redirect with another state", {QStringLiteral("/favicon.ico")},
         QStringLiteral("/?code=4%2Fcode-1&state=forged"), std::nullopt, QStringLiteral("state mismatch")},
        {"Google's refusal", {QStringLiteral("/favicon.ico")},
         QStringLiteral("/?error=access_denied&state={state}"), std::nullopt, QStringLiteral("access_denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn = makeSignIn();
        std::optional<AuthResult<GoogleSignIn::Result>> outcome;
        const QUrl authorization = start(outcome);
        const QString state = stateOf(authorization);
        ASSERT_FALSE(state.isEmpty());
        const auto withState = [&state](QString target) { return target.replace(QStringLiteral("{state}"), state); };

        for (const QString& target : c.before) {
            const Answer answer = get(authorization, withState(target));
            EXPECT_EQ(answer.status, 404) << target.toStdString();
            EXPECT_TRUE(signIn->isWaitingForBrowser()) << target.toStdString();
            EXPECT_FALSE(outcome.has_value()) << target.toStdString();
        }

        EXPECT_EQ(get(authorization, withState(c.redirect)).status, 200);
        if (c.exchangedCode) {
            ASSERT_TRUE(waitFor([&] { return google.heldCodes().contains(*c.exchangedCode); }));
        }
        EXPECT_FALSE(signIn->isWaitingForBrowser());

        // The favicon the page asks for next, while the code is still being exchanged, finds
        // the listener closed.
        const Answer favicon = get(authorization, QStringLiteral("/favicon.ico"));
        EXPECT_EQ(favicon.error, QNetworkReply::ConnectionRefusedError) << favicon.status;
        if (c.exchangedCode) {
            EXPECT_FALSE(outcome.has_value());
            google.answer(*c.exchangedCode);
        }

        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        if (c.failure) {
            ASSERT_FALSE(outcome->ok());
            EXPECT_EQ(outcome->error().kind(), AuthClientError::Kind::google);
            EXPECT_TRUE(outcome->error().message().contains(*c.failure)) << outcome->error().message().toStdString();
        } else {
            ASSERT_TRUE(outcome->ok()) << outcome->error().description().toStdString();
            EXPECT_EQ(outcome->value().accessToken, QStringLiteral("access-") + *c.exchangedCode);
            EXPECT_EQ(outcome->value().idToken, QStringLiteral("id-") + *c.exchangedCode);
        }
        EXPECT_FALSE(signIn->isWaiting());
    }
    // Only the redirects that were taken were exchanged, each once.
    EXPECT_EQ(google.codes(), QStringList({"4/code-1", "4/code-1", "4/code-1"}));
}

// The page the browser is left on says what became of the sign-in: a redirect the sign-in goes
// on with says it was received; one it refuses (Google's refusal, another sign-in's state) says
// the sign-in failed and where to start again, and the attempt ends with the reason.
TEST_F(GoogleLoopbackTest, TheBrowsersPageSaysWhatBecameOfTheSignIn)
{
    // The program's name, as the program sets it at launch.
    const QString testsName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorbel"));
    const auto restoreName = qScopeGuard([&testsName] { QGuiApplication::setApplicationDisplayName(testsName); });
    const QString received = QStringLiteral("Quorbel received the sign-in. You can close this page.");
    const QString failed = QStringLiteral("The sign-in failed. Close this page and start the sign-in again in Quorbel.");
    enum class Outcome { signedIn, failed, waiting };
    struct Case {
        const char* name;
        QString target; // "{state}" stands for the attempt's state
        int status;
        QString page;  // the sentence the page shows
        Outcome outcome;
        QString failure; // a part of the failure's message
    };
    const QList<Case> cases = {
        {"the attempt's state and a code", QStringLiteral("/?code=4%2Fcode-1&state={state}"), 200, received,
         Outcome::signedIn, {}},
        {"another state with a code", QStringLiteral("/?code=4%2Fcode-1&state=forged"), 200, failed, Outcome::failed,
         QStringLiteral("state mismatch")},
        {"a state with the attempt's as its start", QStringLiteral("/?code=4%2Fcode-1&state={state}x"), 200, failed,
         Outcome::failed, QStringLiteral("state mismatch")},
        {"Google's refusal", QStringLiteral("/?error=access_denied&state={state}"), 200, failed, Outcome::failed,
         QStringLiteral("access_denied")},
        {"Google's refusal with a description",
         QStringLiteral("/?error=invalid_request&error_description=Missing%20scope&state={state}"), 200, failed,
         Outcome::failed, QStringLiteral("Missing scope")},
        {"no code", QStringLiteral("/?state={state}"), 404, QStringLiteral("Not found"), Outcome::waiting, {}},
        {"an empty code", QStringLiteral("/?code=&state={state}"), 404, QStringLiteral("Not found"), Outcome::waiting,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn = makeSignIn();
        std::optional<AuthResult<GoogleSignIn::Result>> outcome;
        const QUrl authorization = start(outcome);
        const QString state = stateOf(authorization);
        ASSERT_FALSE(state.isEmpty());

        const Answer page = get(authorization, QString(c.target).replace(QStringLiteral("{state}"), state));
        EXPECT_EQ(page.status, c.status);
        EXPECT_TRUE(page.body.contains(c.page)) << page.body.toStdString();
        EXPECT_EQ(page.body.contains(received), c.page == received) << page.body.toStdString();
        EXPECT_EQ(page.body.contains(QStringLiteral("failed")), c.page == failed) << page.body.toStdString();

        switch (c.outcome) {
        case Outcome::waiting:
            EXPECT_TRUE(signIn->isWaitingForBrowser());
            EXPECT_FALSE(outcome.has_value());
            break;
        case Outcome::failed:
            ASSERT_TRUE(outcome.has_value()) << "a refused redirect ends the attempt at once";
            ASSERT_FALSE(outcome->ok());
            EXPECT_EQ(outcome->error().kind(), AuthClientError::Kind::google);
            EXPECT_TRUE(outcome->error().message().contains(c.failure)) << outcome->error().message().toStdString();
            break;
        case Outcome::signedIn:
            ASSERT_TRUE(waitFor([&] { return google.heldCodes().contains(QStringLiteral("4/code-1")); }));
            google.answer(QStringLiteral("4/code-1"));
            ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
            ASSERT_TRUE(outcome->ok()) << outcome->error().description().toStdString();
            EXPECT_EQ(outcome->value().accessToken, QStringLiteral("access-4/code-1"));
            break;
        }
        EXPECT_EQ(signIn->isWaiting(), c.outcome == Outcome::waiting);
    }
}

// A sign-in cancelled while its code is exchanged, then started again: the late answer to the
// first exchange must not end the second attempt (with the first one's tokens), and the second
// attempt ends with its own.
TEST_F(GoogleLoopbackTest, TheLateAnswerOfACancelledAttemptLeavesTheNextOneAlone)
{
    signIn = makeSignIn();
    // Every reply the sign-in's network manager has finished, the aborted ones too: once the
    // first exchange's reply is among them, the sign-in has done all it will with it.
    auto* network = signIn->findChild<QNetworkAccessManager*>();
    ASSERT_TRUE(network);
    int finishedReplies = 0;
    QObject::connect(network, &QNetworkAccessManager::finished, network, [&] { ++finishedReplies; });

    std::optional<AuthResult<GoogleSignIn::Result>> first;
    const QUrl firstAuthorization = start(first);
    EXPECT_EQ(get(firstAuthorization, QStringLiteral("/?code=code-1&state=") + stateOf(firstAuthorization)).status, 200);
    ASSERT_TRUE(waitFor([&] { return google.codes() == QStringList{"code-1"}; }));

    signIn->cancel();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->ok());

    std::optional<AuthResult<GoogleSignIn::Result>> second;
    const QUrl secondAuthorization = start(second);
    google.answer(QStringLiteral("code-1"));
    ASSERT_TRUE(waitFor([&] { return finishedReplies == 1; }));
    EXPECT_FALSE(second.has_value()) << "the first attempt's tokens ended the second attempt";
    EXPECT_TRUE(signIn->isWaitingForBrowser());

    EXPECT_EQ(get(secondAuthorization, QStringLiteral("/?code=code-2&state=") + stateOf(secondAuthorization)).status, 200);
    ASSERT_TRUE(waitFor([&] { return google.codes().contains(QStringLiteral("code-2")); }));
    google.answer(QStringLiteral("code-2"));
    ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
    ASSERT_TRUE(second->ok()) << second->error().description().toStdString();
    EXPECT_EQ(second->value().accessToken, QStringLiteral("access-code-2"));
    EXPECT_FALSE(second->value().nonce.isEmpty());
}

} // namespace
