/*
 * Shared test helpers. They convert response bodies to and from Qt JSON types, decode
 * server-sent-event bodies and the text of streamed chat chunks, and provide FakeBackendTest. That
 * fixture starts one FakeBackend per test in SetUp, stops it in TearDown, and builds HTTPS clients
 * for the backend port and plain HTTP clients for the auth port. Request helpers add the headers
 * the app sends. Failures are recorded with EXPECT and reported as empty strings or -1, so a test
 * can continue.
 */
#pragma once

#include "FakeBackend.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fakebackend::test {

inline QJsonObject object(const std::string &json)
{
    // Input that is not JSON, or not an object, yields an empty object.
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

inline QJsonArray array(const std::string &json)
{
    // Likewise an empty array for input that is not a JSON array.
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
}

inline std::string json(const QJsonObject &o)
{
    // Compact output without whitespace, used as request bodies.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Decodes a whole event-stream body the way the app's client must: lines end with LF or
// CR LF, blank lines and comment lines carry nothing, "data:" payloads are trimmed.
inline std::vector<std::string> ssePayloads(const std::string &body)
{
    std::vector<std::string> payloads;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(pos, end - pos);
        // For a last line without LF, pos becomes size + 1, which ends the loop.
        pos = end + 1;
        // Trailing CR and spaces go, so "data: x \r" ends up as "x".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // Lines starting with ':' are comments. For "data: {}\r\n\r\n: ping\ndata: [DONE]" the
        // result is {"{}", "[DONE]"}.
        if (line.empty() || line[0] == ':')
            continue;
        // rfind at position 0 is a prefix test.
        if (line.rfind("data:", 0) == 0) {
            line.erase(0, 5);
            while (!line.empty() && line.front() == ' ')
                line.erase(0, 1);
        }
        // Lines without a "data:" prefix, such as "event: x", are kept whole.
        payloads.push_back(line);
    }
    return payloads;
}

// The answer text carried by the chunks of a stream.
inline std::string streamedText(const std::vector<std::string> &payloads)
{
    std::string text;
    for (const std::string &p : payloads) {
        // The end marker carries no text. A payload that is not JSON parses to an empty object
        // with no choices and adds nothing.
        if (p == "[DONE]")
            continue;
        // The delta content of every choice is appended in order. A missing content reads as
        // empty.
        for (const QJsonValue &choice : object(p).value("choices").toArray())
            text += choice.toObject().value("delta").toObject().value("content").toString().toStdString();
    }
    return text;
}

class FakeBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // An ASSERT in SetUp ends the test before its body if the server fails to start.
        ASSERT_TRUE(server.start(&error)) << error;
    }
    void TearDown() override { server.stop(); }

    std::unique_ptr<httplib::SSLClient> backendClient() const
    {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.backendPort());
        // Certificates are checked against the fake's own CA file, with a 10 second read timeout.
        client->set_ca_cert_path(FakeBackend::defaultCaPath());
        client->enable_server_certificate_verification(true);
        client->set_read_timeout(10, 0);
        return client;
    }

    std::unique_ptr<httplib::Client> authClient() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server.authPort());
        client->set_read_timeout(10, 0);
        return client;
    }

    // The four headers every backend request carries.
    static httplib::Headers appHeaders(const std::string &token)
    {
        return {{"Content-type", "application/json"},
                {"Authorization", "Bearer " + token},
                {"X-App-Version", "1.0.0"},
                {"X-App-Build", "1"}};
    }

    // For POSTs, whose body call sets the content type itself.
    static httplib::Headers postHeaders(const std::string &token)
    {
        httplib::Headers headers = appHeaders(token);
        // Header lookup is case-sensitive, so this key must match the spelling in appHeaders.
        headers.erase("Content-type");
        return headers;
    }

    std::string signIn(const std::string &email = "test@quorbel.app")
    {
        // Takes a session straight from the server without any HTTP sign-in. Returns an empty
        // token when none is issued.
        auto session = server.issueSession(email);
        EXPECT_TRUE(session.has_value());
        return session ? session->accessToken : std::string();
    }

    // Sends a chat request as the app does and returns the response (may be an error result).
    httplib::Result chat(const std::string &token, const std::string &userText, bool stream,
                         const std::string &provider = "OpenAI",
                         const std::string &model = "gpt-4o-mini")
    {
        // System, user and then an empty assistant message.
        QJsonArray messages{QJsonObject{{"role", "system"}, {"content", "You are helpful."}},
                            QJsonObject{{"role", "user"}, {"content", QString::fromStdString(userText)}},
                            QJsonObject{{"role", "assistant"}, {"content", ""}}};
        QJsonObject body{{"messages", messages},
                         {"model", QString::fromStdString(model)},
                         {"stream", stream}};
        // Only the bearer token and the provider header are sent, without the X-App headers.
        httplib::Headers headers{{"Authorization", "Bearer " + token}, {"provider", provider}};
        return backendClient()->Post("/v1/chat/completions", headers, json(body),
                                     "application/json");
    }

    std::string authPost(const std::string &path, const QJsonObject &body,
                         const std::string &token = {}, int *status = nullptr)
    {
        // Every auth request carries the anon apikey.
        httplib::Headers headers{{"apikey", "quorbel-test-anon-key"}};
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        auto res = authClient()->Post(path.c_str(), headers, json(body), "application/json");
        EXPECT_TRUE(res);
        // -1 is written when there was no response, and the body is then returned empty.
        if (status)
            *status = res ? res->status : -1;
        return res ? res->body : std::string();
    }

    // Constructed with default options, so there is no state file and no client secret.
    FakeBackend server;
};

}  // namespace fakebackend::test
