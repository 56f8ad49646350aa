/*
 * Runs a whole session lifecycle against the fake backend with every log line captured at debug
 * level: a failed and a good sign-in, the launch check, a refresh, two chats, a rejected refresh
 * and sign-out. Along the way it gathers each secret it knows of (the passwords, a key string and
 * each access and refresh token issued) and each error text produced, then checks that no secret
 * appears in any log line or error text, and that no line mentions credential header words. A
 * shared AuthService is installed so the chat client reads its token as in the program; it is
 * cleared at the end.
 */
#include "AuthTestSupport.h"

#include "llm/ChatSession.h"
#include "llm/Conversation.h"
#include "llm/Message.h"
#include "support/LogCapture.h"

using namespace authtest;

using SecretsInLogTest = FakeAuthTest;

// A whole session's life with every log line kept, at debug level: no secret may show up.
TEST_F(SecretsInLogTest, NoSecretReachesTheLog)
{
    LogCapture capture;
    // Without a working capture every "not contained" check below would pass on an empty log, so
    // the test stops here.
    ASSERT_TRUE(capture.isValid());
    const QString password = QStringLiteral("correct horse");
    const QString wrongPassword = QStringLiteral("wrong horse 7f3a");
    // Inputs known up front; tokens are appended as the server issues them.
    QStringList secrets{password, wrongPassword, QStringLiteral("quorbel-test-anon-key")};

    // The shared service, so that the chat client reads its token as in the program.
    AuthService::setSharedForTesting(std::make_unique<AuthService>(serviceDependencies()));
    AuthService& service = AuthService::shared();
    std::vector<QString> errorTexts;
    // Successful results add their issued tokens to the secret list; failures add both error
    // texts, which must hold no secret either.
    auto remember = [&](const AuthResult<AuthSession>& r) {
        if (r.ok()) {
            secrets << r.value().accessToken << r.value().refreshToken;
        } else {
            errorTexts.push_back(r.error().description());
            errorTexts.push_back(r.error().localizedDescription());
        }
    };

    // A failed and a good sign-in, the window's error report, launch check, refreshes (one
    // rejected), sign-out.
    bool done = false;
    service.client().signInWithPassword("test@quorbel.app", wrongPassword, [&](const auto& r) { remember(r); done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    done = false;
    service.client().signInWithPassword("test@quorbel.app", password, [&](const auto& r) { remember(r); done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The sign-in callback can run before the service has taken the session, so the service's own
    // state is awaited separately.
    ASSERT_TRUE(waitFor([&] { return service.isSignedIn(); }));
    int launched = 0;
    // setup is the launch check; counting its callback lets the test wait for exactly one run.
    service.setup([&] { ++launched; });
    ASSERT_TRUE(waitFor([&] { return launched == 1; }));
    done = false;
    service.refreshSession([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The refresh rotates the tokens, so the new pair joins the secret list too.
    secrets << service.session()->accessToken << service.session()->refreshToken;

    // One chat with the current token, and one the gateway refuses.
    const QByteArray previousPort = qgetenv("QUORBEL_BACKEND_PORT");
    // The chat client finds the backend through this variable; the previous value is kept and
    // restored after the block.
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(backend->backendPort()));
    {
        ChatSession chat;
        std::optional<ChatResult<QString>> answer;
        chat.send({std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral("hello there"), false)},
                  [&](const ChatResult<QString>& result) { answer = result; });
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->isSuccess()) << answer->error().description().toStdString();
        EXPECT_TRUE(answer->value().contains(QStringLiteral("hello there")));
        // ErrorBody makes the streamed answer fail, so the second send yields an error whose
        // description is checked as well.
        backend->setStreamScenario(fakebackend::StreamScenario::ErrorBody);
        answer.reset();
        chat.send({std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral("again"), false)},
                  [&](const ChatResult<QString>& result) { answer = result; });
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        ASSERT_FALSE(answer->isSuccess());
        errorTexts.push_back(answer->error().description());
        backend->setStreamScenario(fakebackend::StreamScenario::Normal);
    }
    qputenv("QUORBEL_BACKEND_PORT", previousPort);

    // Makes the next refresh fail with a server error, so the error path of refresh writes to the
    // log too.
    backend->setEndpointError("authToken", "refresh_token_already_used", "Invalid Refresh Token: Already Used", 400);
    done = false;
    service.refreshSession([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    backend->clearEndpointOverrides();
    done = false;
    service.signOut([&] { done = true; });
    // Both the callback and a cleared session are awaited, so the sign-out's logging has finished
    // before the lines are read.
    ASSERT_TRUE(waitFor([&] { return done && !service.session(); }));

    const QStringList lines = capture.lines();
    // Lines from the error and debug levels prove the capture saw real output at both levels.
    ASSERT_GE(capture.linesWith("ERROR", "Refresh session error: ").size(), 1); // the log was really written
    ASSERT_GE(capture.linesWith("DEBUG", "Schedule refreshing session in ").size(), 1);
    // A token can be added twice (from a sign-in result and from session()), so duplicates are
    // dropped before the scan.
    secrets.removeDuplicates();
    for (const QString& secret : secrets) {
        // An empty secret is contained in every string and would flag every line, so it fails the
        // test up front instead.
        ASSERT_FALSE(secret.isEmpty());
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(secret)) << "secret in log line: " << line.toStdString();
        for (const QString& text : errorTexts)
            EXPECT_FALSE(text.contains(secret)) << "secret in error text: " << text.toStdString();
    }
    // Catches credential headers written into the log even when the value they carry is not in the
    // secret list.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Bearer"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Authorization"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("apikey"), Qt::CaseInsensitive)) << line.toStdString();
    }
    AuthService::setSharedForTesting(nullptr);
}
