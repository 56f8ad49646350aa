#pragma once

// An in-process stand-in for every outside service the app talks to: the backend REST API,
// the LLM gateway and the appcast feed (HTTPS, one port), and the hosted auth service with a
// Google sign-in stand-in (plain HTTP, a second port). Tests start it on free ports and drive
// it through the control methods below; other processes drive it through "/__control/...".

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakebackend {

// How the gateway answers the next chat-completion requests.
enum class StreamScenario {
    Normal,          // well-formed events, one write per event
    Split,           // the same bytes written in small pieces that cut events, lines and UTF-8 apart
    Comments,        // comment lines (":" ...) before and between events
    CrlfLineEnds,    // every line ends with CR LF
    UsageOnly,       // an extra chunk without choices, carrying only usage figures, before [DONE]
    MidStreamError,  // half the answer, then an {"error": ...} event, then the end (no [DONE])
    ErrorBody,       // the gateway's JSON error object with a non-200 status instead of a stream
    EarlyClose,      // part of the answer, half an event, then the connection drops
    Hang,            // never answers; the request ends when the client leaves or the server stops
};

std::optional<StreamScenario> streamScenarioFromName(std::string_view name);
std::string streamScenarioName(StreamScenario scenario);

struct RecordedRequest {
    std::string service;   // "backend", "gateway", "appcast", "auth", "google"
    std::string endpoint;  // "aiModels", "chatCompletions", "authToken", ... (see endpointNames())
    std::string method;
    std::string path;
    std::string query;     // raw query string, without "?"
    std::vector<std::pair<std::string, std::string>> headers;  // as received, duplicates kept
    std::string body;

    // First value of a header, case-insensitive; empty when absent.
    std::string header(std::string_view name) const;
    size_t headerCount(std::string_view name) const;
};

// Replaces an endpoint's normal behaviour until cleared.
struct EndpointOverride {
    enum class Kind { Normal, Error, Raw, Hang };
    Kind kind = Kind::Normal;
    std::string code;     // Error: the error code text, sent as given (may be "" or unknown)
    std::string message;  // Error: the message
    int status = 0;       // Error: 0 = the code's usual status; Raw: the status to answer
    std::string body;     // Raw: the body bytes, sent unchanged
    std::string contentType = "application/json";  // Raw
    // Raw: when not empty, the body is these pieces instead of `body`, each written and
    // flushed on its own with a short pause between them: a recorded answer replayed as it
    // arrived (chunked transfer).
    std::vector<std::string> writes;
};

// The gateway's error object used by the MidStreamError and ErrorBody scenarios.
struct ChatError {
    std::string code = "free_quota_exceeded";
    std::string message = "You have used up the free requests of this month.";
    std::string type = "quorbel";
    int status = 429;
};

struct Options {
    std::string host = "127.0.0.1";  // the only address accepted: it never listens elsewhere
    int backendPort = 0;             // 0 = a free port, reported by backendPort()
    int authPort = 0;
    std::string tlsDir;       // holds server.pem and server.key; empty = the build's generated one
    std::string fixturesDir;  // empty = the fixtures shipped in the source tree
    std::string anonKey = "quorbel-test-anon-key";
    // When set, the Google stand-in's token endpoint insists on this client_secret.
    std::string googleClientSecret;
    // When set, users made by sign-ins, sessions and tokens are kept in this file (mode 0600,
    // tokens by their hash) and taken back at the next start, so a restarted fake still knows
    // the sessions a program stored. Empty: everything is forgotten at the end.
    std::string stateFile;
};

struct IssuedSession {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresAt = 0;
    std::string userId;
    std::string email;
};

class FakeBackend {
public:
    explicit FakeBackend(Options options = {});
    ~FakeBackend();
    FakeBackend(const FakeBackend &) = delete;
    FakeBackend &operator=(const FakeBackend &) = delete;

    // Loads the fixtures and the certificate, binds both ports and starts serving.
    bool start(std::string *error = nullptr);
    // Wakes hanging requests, stops both servers and waits for them. Safe to call twice.
    void stop();
    bool isRunning() const;

    int backendPort() const;
    int authPort() const;
    std::string backendUrl() const;  // "https://127.0.0.1:<port>"
    std::string authUrl() const;     // "http://127.0.0.1:<port>"

    // Paths fixed at build time.
    static std::string defaultTlsDir();
    static std::string defaultCaPath();  // the CA that signed the server certificate
    static std::string defaultFixturesDir();

    // ---- control ----
    void setStreamScenario(StreamScenario scenario);
    StreamScenario streamScenario() const;
    void setChatError(ChatError error);

    // Lifetime of access tokens issued from now on (default 3600 s).
    void setTokenLifetime(std::chrono::seconds lifetime);
    // The fake's clock: wall time plus an offset that tests move forward instead of sleeping,
    // or, once setNow() was called, a frozen time that only advanceClock() moves.
    void advanceClock(std::chrono::seconds by);
    void setNow(std::int64_t secondsSinceEpoch);
    std::int64_t now() const;

    void setEndpointOverride(const std::string &endpoint, EndpointOverride override);
    void setEndpointError(const std::string &endpoint, const std::string &code,
                          const std::string &message, int status = 0);
    void clearEndpointOverrides();

    void setLatestVersion(const std::string &shortVersion, const std::string &build);

    // Back to the state after start: scenario, chat error, overrides, lifetime, clock,
    // latest version and recorded requests. Users, sessions and tokens stay.
    void reset();

    std::vector<RecordedRequest> recordedRequests() const;
    std::vector<RecordedRequest> recordedRequests(const std::string &endpoint) const;
    void clearRecordedRequests();
    // Waits until at least `count` requests of `endpoint` were recorded (they are recorded
    // before they are answered). Returns false on timeout.
    bool waitForRequests(const std::string &endpoint, size_t count,
                         std::chrono::milliseconds timeout) const;

    // A session for a fixture user, as a password sign-in would give it.
    std::optional<IssuedSession> issueSession(const std::string &email);

    // The backend's error codes (raw values), "" (other) last.
    static const std::vector<std::string> &errorCodes();
    static int defaultStatusForCode(const std::string &code);
    static const std::vector<std::string> &endpointNames();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace fakebackend
