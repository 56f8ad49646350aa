#pragma once

// The one fake backend of the tests: in process, on free ports (never the run command's 3000
// and 54321, so tests do not depend on what else runs on the machine). While it lives, the
// program's backend, gateway and auth requests go to it, and requests of QuorbelService carry
// the access token of a signed-in fixture user. Test programs that use it link
// quorbel_fake_backend (tests/<folder>/extra.cmake).

#include "support/Eventually.h"
#include "FakeBackend.h"
#include "api/APIResponse.h"
#include "api/QuorbelProvider.h"
#include "api/QuorbelService.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QTest>

#include <optional>
#include <string>

class FakeBackendServer {
public:
    explicit FakeBackendServer(const std::string& email = "test@quorbel.app")
    {
        std::string error;
        m_started = server.start(&error);
        EXPECT_TRUE(m_started) << error;
        if (!m_started)
            return;
        qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(server.backendPort()));
        qputenv("QUORBEL_AUTH_PORT", QByteArray::number(server.authPort()));
        if (const auto session = server.issueSession(email))
            token = QString::fromStdString(session->accessToken);
        QuorbelService::setAccessTokenProvider([this] { return token; });
    }
    ~FakeBackendServer()
    {
        QuorbelService::setAccessTokenProvider({});
        qunsetenv("QUORBEL_BACKEND_PORT");
        qunsetenv("QUORBEL_AUTH_PORT");
        server.stop();
    }
    FakeBackendServer(const FakeBackendServer&) = delete;
    FakeBackendServer& operator=(const FakeBackendServer&) = delete;

    bool started() const { return m_started; }

    // Sends one request and waits (running the event loop) for its outcome.
    static std::optional<RequestResult> send(const QuorbelService& endpoint, QuorbelProvider::RequestClosure closure = {})
    {
        std::optional<RequestResult> outcome;
        QuorbelProvider::make(std::move(closure))->request(endpoint, [&](const RequestResult& result) { outcome = result; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, eventually::patienceMs))
            ADD_FAILURE() << "no answer within " << eventually::patienceMs << " ms";
        return outcome;
    }

    // Sends and decodes as T.
    template <typename T>
    static std::optional<APIResult<T>> fetch(const QuorbelService& endpoint)
    {
        const auto outcome = send(endpoint);
        if (!outcome)
            return std::nullopt;
        std::optional<APIResult<T>> decoded;
        handleAPIResponse<T>(*outcome, [&](const APIResult<T>& result) { decoded = result; });
        return decoded;
    }

    fakebackend::FakeBackend server;
    QString token; // empty = signed out

private:
    bool m_started = false;
};
