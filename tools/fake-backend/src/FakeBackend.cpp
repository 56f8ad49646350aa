/*
 * Runs fake versions of the app's remote services for tests: a TLS server for the backend API, the
 * chat gateway, the appcast feed and a /__control API, and a plain HTTP server for the auth and
 * Google sign-in endpoints, both bound to 127.0.0.1. Each request that goes through route() is
 * recorded, then either handled or replaced by a per-endpoint override (error, raw bytes or hang)
 * set through FakeBackend methods or the control API. Impl keeps all mutable state behind one
 * mutex m, plus a condition variable that wakes waiters when a request is recorded or the server
 * stops; the clock fields are atomics so now() needs no lock. Tokens are stored only by their
 * SHA-256, and when a state file is set, Google users, sessions and tokens are written after each
 * change and read back by start(). start() loads fixtures and saved state before binding, and the
 * destructor calls stop() so the listener threads are joined.
 */
#include "FakeBackend.h"

#include "ChatStream.h"
#include "Crypto.h"
#include "FakeBackendPaths.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace fakebackend {

namespace {

using httplib::Request;
using httplib::Response;
using Handler = std::function<void(const Request &, Response &)>;

// Analysis requests carry at most this many characters; more is a client fault.
constexpr int kMaxAnalysisCharacters = 500;
// Seconds an authorization code from googleAuthorize can be redeemed, measured on the fake clock:
// 600 is ten minutes after it was issued.
constexpr qint64 kAuthCodeLifetime = 600;
// Lifetime of the ID tokens googleToken signs; idTokenGrant refuses one once its exp is at or
// before now().
constexpr qint64 kGoogleTokenLifetime = 3600;
// googleToken writes this issuer into ID tokens and idTokenGrant requires it, so both sides must
// use this same constant.
const char *const kGoogleIssuer = "https://accounts.google.com";

// httplib files the peer's and our own address among the request headers.
const std::set<std::string> kPseudoHeaders = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                              "LOCAL_PORT"};

// Compact JSON as a std::string, the form httplib bodies take.
std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// A parse error and a valid document whose top level is not an object (an array, a number) both
// give nullopt, so callers treat "[]" like broken JSON.
std::optional<QJsonObject> parseObject(const std::string &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString qs(const std::string &s) { return QString::fromStdString(s); }

// ASCII case-insensitive comparison; the size check comes first so std::equal never reads past b,
// and the cast to unsigned char keeps std::tolower defined for bytes above 127.
bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Escapes the five XML special characters so version and build strings set through the control API
// cannot break the appcast markup: "1<2" becomes "1&lt;2".
std::string xmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// pos moves past the inserted text, so a replacement that itself contains `from` is not scanned
// again: replacing "a" with "aa" in "a" gives "aa" and stops.
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

// Seconds since the epoch as a UTC ISO-8601 string without fractions, e.g. 0 gives
// "1970-01-01T00:00:00Z".
QString isoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// True once the peer has shut its side of the connection (or the socket failed).
bool peerClosed(int fd)
{
    // A zero timeout makes this a non-blocking check; POLLRDHUP reports the peer shutting its
    // writing side, while POLLHUP, POLLERR and POLLNVAL cover a dead or invalid socket.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// Tokens are kept by their SHA-256 only: the state file then holds nothing that signs anyone in.
QString tokenKey(const QString &token) { return crypto::sha256Hex(token.toUtf8()); }

// Writes `bytes` to `path` readable by the owner only, replacing it whole or not at all.
bool writePrivateFile(const std::string &path, const QByteArray &bytes)
{
    // The temporary file sits beside the target, so the final rename stays on one file system and
    // replaces the target in one step; a reader sees the old file or the new one, never half of
    // either.
    const std::string temporary = path + ".tmp";
    // O_NOFOLLOW refuses to open through a symbolic link at the temporary path, and O_TRUNC
    // empties a left-over temporary file before writing.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A left-over temporary file keeps its old mode through O_CREAT: set it again.
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype written = 0;
    // write may write fewer bytes than asked, so the loop continues from `written`; EINTR retries,
    // and a zero or negative result ends the loop with ok false.
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? n : 0;
    }
    // fsync runs before the rename so the data reaches the disk before the new name points at it;
    // ok stays on the right so fsync and close still run after a failed write and the descriptor
    // is always closed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the file at `path` is left as it was.
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

// nullopt only when the file cannot be opened; an empty file gives an empty array.
std::optional<QByteArray> readFile(const std::string &path)
{
    QFile file(qs(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// An error to answer with: writeError puts code and message into the service's body shape, and a
// status of 0 lets defaultStatusForCode pick the HTTP status from the code.
struct Failure {
    std::string code;
    std::string message;
    int status = 0;
};

// Fixture users keep the id from users.json; users made by a Google sign-in get a random UUID and
// provider "google".
struct User {
    QString id;
    QString email;
    QString password;  // empty for users that only sign in with Google
    QString plan;
    QString googleSub;
    QString provider;  // "email" or "google"
    QJsonObject userMetadata;
    qint64 createdAt = 0;
};

// The fixture Google accounts googleAuthorize can sign in as; plan is copied onto a user made from
// the account on its first ID-token sign-in.
struct GoogleAccount {
    QString sub, email, name, givenName, picture, plan;
};

// Sessions are never removed: logout only clears active, after which every access and refresh
// token of the session is refused.
struct AuthSession {
    QString userId;
    bool active = true;
};

// Kept in accessTokens under the token's SHA-256; expiresAt is on the fake clock.
struct AccessToken {
    QString sessionId;
    qint64 expiresAt = 0;
};

// used is set by the one refresh this token allows; a second use is refused.
struct RefreshToken {
    QString sessionId;
    bool used = false;
};

// What googleAuthorize accepted, checked again by googleToken; accountSub picks the GoogleAccount
// the ID token will describe, and used makes the code single-use.
struct AuthCode {
    QString clientId, redirectUri, challenge, nonce, scope, accountSub;
    qint64 expiresAt = 0;
    bool used = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<StreamScenario> streamScenarioFromName(std::string_view name)
{
    // A linear search over nine names; matching is exact and case-sensitive, so "Normal" gives
    // nullopt.
    static const std::pair<std::string_view, StreamScenario> names[] = {
        {"normal", StreamScenario::Normal},
        {"split", StreamScenario::Split},
        {"comments", StreamScenario::Comments},
        {"crlf", StreamScenario::CrlfLineEnds},
        {"usage_only", StreamScenario::UsageOnly},
        {"mid_stream_error", StreamScenario::MidStreamError},
        {"error_body", StreamScenario::ErrorBody},
        {"early_close", StreamScenario::EarlyClose},
        {"hang", StreamScenario::Hang},
    };
    for (const auto &[n, s] : names)
        if (n == name)
            return s;
    return std::nullopt;
}

std::string streamScenarioName(StreamScenario scenario)
{
    switch (scenario) {
    case StreamScenario::Normal: return "normal";
    case StreamScenario::Split: return "split";
    case StreamScenario::Comments: return "comments";
    case StreamScenario::CrlfLineEnds: return "crlf";
    case StreamScenario::UsageOnly: return "usage_only";
    case StreamScenario::MidStreamError: return "mid_stream_error";
    case StreamScenario::ErrorBody: return "error_body";
    case StreamScenario::EarlyClose: return "early_close";
    case StreamScenario::Hang: return "hang";
    }
    // Every enumerator returns inside the switch; this line is reached only for a value outside
    // the enum, which is named "normal".
    return "normal";
}

// The first header whose name matches case-insensitively, or an empty string; an absent header and
// an empty one look the same here, while headerCount tells duplicates apart.
std::string RecordedRequest::header(std::string_view name) const
{
    for (const auto &[n, v] : headers)
        if (iequals(n, name))
            return v;
    return {};
}

size_t RecordedRequest::headerCount(std::string_view name) const
{
    return std::count_if(headers.begin(), headers.end(),
                         [&](const auto &h) { return iequals(h.first, name); });
}

// The list ends with an empty code, which defaultStatusForCode maps to 500 like any other unknown
// code.
const std::vector<std::string> &FakeBackend::errorCodes()
{
    static const std::vector<std::string> codes = {
        "unknown", "login_required", "invalid_param", "provider_not_found", "model_not_found",
        "model_not_support", "apikey_not_found", "free_quota_exceeded", "quota_exceeded",
        "usage_query_failure", "advanced_model_quota_exceeded", "content_length_limit_exceeded",
        ""};
    return codes;
}

// Codes missing from the table, including "unknown" and the empty code, give 500; "quota_exceeded"
// gives 429 and "content_length_limit_exceeded" 413.
int FakeBackend::defaultStatusForCode(const std::string &code)
{
    static const std::map<std::string, int> statuses = {
        {"login_required", 401},
        {"invalid_param", 400},
        {"provider_not_found", 404},
        {"model_not_found", 404},
        {"model_not_support", 400},
        {"apikey_not_found", 500},
        {"free_quota_exceeded", 429},
        {"quota_exceeded", 429},
        {"usage_query_failure", 500},
        {"advanced_model_quota_exceeded", 429},
        {"content_length_limit_exceeded", 413},
    };
    auto it = statuses.find(code);
    return it == statuses.end() ? 500 : it->second;
}

// The names /__control/endpoint accepts; each equals the endpoint argument of one route() call
// below, which is the key an override is looked up by.
const std::vector<std::string> &FakeBackend::endpointNames()
{
    static const std::vector<std::string> names = {
        "sendFeedback", "analyzeContextData", "promptTemplates", "aiModels", "launcherMenus",
        "userPlan", "chatCompletions", "appcast", "modelIcon", "authToken", "authLogout",
        "authUser", "googleAuthorize", "googleToken"};
    return names;
}

// Paths fixed at build time through the FAKE_BACKEND_* macros, used when the matching Options
// field is empty.
std::string FakeBackend::defaultTlsDir() { return FAKE_BACKEND_TLS_DIR; }
std::string FakeBackend::defaultCaPath() { return FAKE_BACKEND_CA_PEM; }
std::string FakeBackend::defaultFixturesDir() { return FAKE_BACKEND_FIXTURES_DIR; }

// ---------------------------------------------------------------------------------------------

struct FakeBackend::Impl {
    // Only the options are set here; fixtures, saved state and the servers are loaded or built by
    // start().
    explicit Impl(Options o) : options(std::move(o)) {}

    Options options;

    // m guards the fields below except the atomic clock fields; it is mutable so const readers
    // such as appcastXml can lock it.
    mutable std::mutex m;
    mutable std::condition_variable cv;  // a request was recorded, or the server is stopping
    // stopping is set by stop() under m and read by hang and writePlan; running is written only by
    // start() and stop().
    bool stopping = false;
    bool running = false;

    // fixtures
    std::string modelsJson, templatesJson, menusJson;  // served as stored ("{{base}}" filled in)
    // Parsed models.json, which handleChat searches for the requested provider and model.
    QJsonArray models;
    // Plan objects keyed by plan name; userPlan answers with the entry for the user's plan.
    QJsonObject plans;
    // Non-empty once loadFixtures succeeds, which lets googleAuthorize take front() as its default
    // account.
    std::vector<GoogleAccount> googleAccounts;

    // control state
    StreamScenario scenario = StreamScenario::Normal;
    // Answered as the whole body under ErrorBody and handed to planStream for the other scenarios.
    ChatError chatError;
    // Applies to tokens issued from now on; tokens already issued keep their expiresAt.
    std::chrono::seconds tokenLifetime{3600};
    // now() is real time plus clockOffset, or frozenNow alone once setNow has frozen the clock.
    std::atomic<std::int64_t> clockOffset{0};
    std::atomic<bool> clockFrozen{false};
    std::atomic<std::int64_t> frozenNow{0};
    // Only endpoints with a non-Normal override appear here; a missing key means the real handler
    // runs.
    std::map<std::string, EndpointOverride> overrides;
    std::string latestVersion = "1.0.0";
    std::string latestBuild = "1";
    // Every request passed through route(), in arrival order; control routes are registered
    // directly on the server and are never recorded.
    std::vector<RecordedRequest> records;
    // Numbers chat answers chatcmpl-fake-1, chatcmpl-fake-2, and so on; reset() does not restart
    // it.
    std::uint64_t chatCounter = 0;

    // auth state
    std::map<QString, User> users;  // by id
    // Sessions by id, access and refresh tokens by SHA-256 hex, authorization codes by the code
    // itself.
    std::map<QString, AuthSession> sessions;
    std::map<QString, AccessToken> accessTokens;
    std::map<QString, RefreshToken> refreshTokens;
    std::map<QString, AuthCode> authCodes;
    // Where users, sessions and tokens outlive a restart (Options::stateFile); empty = nowhere.
    std::string stateFile;
    // Keeps stderr to one message however many state writes fail.
    bool stateWriteFailed = false;
    // Both keys are new in each process; access tokens are checked by looking up their hash, not
    // their signature, so tokens restored from the state file keep working, while ID tokens signed
    // in an earlier run fail verifyHs256.
    QByteArray authSecret = crypto::randomBytes(32);
    QByteArray googleSecret = crypto::randomBytes(32);

    // backend serves the API, gateway, appcast and control routes over TLS; auth serves the auth
    // and Google routes over plain HTTP.
    std::unique_ptr<httplib::SSLServer> backend;
    std::unique_ptr<httplib::Server> auth;
    std::thread backendThread, authThread;
    // Stay 0 until start() binds; an Options port of 0 lets the system pick a free port, which
    // ends up here.
    int backendPort = 0;
    int authPort = 0;

    // Example: a token issued at T with a lifetime of 3600 expires at T + 3600; advancing the
    // clock by 3600 makes now() equal that, and the <= checks then treat the token as expired.
    std::int64_t now() const
    {
        using namespace std::chrono;
        if (clockFrozen)
            return frozenNow.load();
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() +
               clockOffset.load();
    }

    // The two URLs differ in scheme because only the backend server uses TLS.
    std::string backendUrl() const
    {
        return "https://" + options.host + ":" + std::to_string(backendPort);
    }
    std::string authUrl() const
    {
        return "http://" + options.host + ":" + std::to_string(authPort);
    }

    // ---- fixtures --------------------------------------------------------------------------

    bool loadFixtures(std::string *error)
    {
        // The same fallback to the default directory is used for model icons, so both read from
        // one directory.
        const std::string dir = options.fixturesDir.empty() ? FakeBackend::defaultFixturesDir()
                                                            : options.fixturesDir;
        // Reads and parses one fixture; a missing file or a parse error writes the path into error
        // and returns false, and raw receives the file's bytes unchanged so they can be served as
        // stored.
        auto load = [&](const char *name, QJsonDocument &doc, std::string *raw) {
            const auto bytes = readFile(dir + "/" + name);
            QJsonParseError parseError;
            if (bytes)
                doc = QJsonDocument::fromJson(*bytes, &parseError);
            if (!bytes || parseError.error != QJsonParseError::NoError) {
                if (error)
                    *error = std::string("cannot read fixture ") + dir + "/" + name;
                return false;
            }
            if (raw)
                *raw = bytes->toStdString();
            return true;
        };
        QJsonDocument modelsDoc, templatesDoc, menusDoc, plansDoc, usersDoc;
        // Short-circuit order means the first file that fails is the one named in error and later
        // files are not read.
        if (!load("models.json", modelsDoc, &modelsJson) ||
            !load("prompt_templates.json", templatesDoc, &templatesJson) ||
            !load("launcher_menus.json", menusDoc, &menusJson) ||
            !load("plans.json", plansDoc, nullptr) || !load("users.json", usersDoc, nullptr))
            return false;
        // models, templates and menus must be arrays and plans and users objects; any other
        // top-level type fails the whole load.
        if (!modelsDoc.isArray() || !templatesDoc.isArray() || !menusDoc.isArray() ||
            !plansDoc.isObject() || !usersDoc.isObject()) {
            if (error)
                *error = "a fixture has the wrong top-level JSON type";
            return false;
        }
        models = modelsDoc.array();
        plans = plansDoc.object();
        // A missing plan defaults to "free"; createdAt is put 86400 × 30 = 2,592,000 seconds
        // (thirty days) before the fake clock's now.
        for (const QJsonValue &v : usersDoc.object().value("users").toArray()) {
            const QJsonObject o = v.toObject();
            User user;
            user.id = o.value("id").toString();
            user.email = o.value("email").toString();
            user.password = o.value("password").toString();
            user.plan = o.value("plan").toString("free");
            user.provider = "email";
            user.userMetadata = o.value("user_metadata").toObject();
            user.createdAt = now() - 86400 * 30;
            // A later entry with the same id replaces an earlier one.
            users[user.id] = user;
        }
        for (const QJsonValue &v : usersDoc.object().value("google_accounts").toArray()) {
            const QJsonObject o = v.toObject();
            googleAccounts.push_back({o.value("sub").toString(), o.value("email").toString(),
                                      o.value("name").toString(), o.value("given_name").toString(),
                                      o.value("picture").toString(),
                                      o.value("plan").toString("free")});
        }
        // Both lists must be non-empty: sign-in needs at least one user and googleAuthorize at
        // least one account.
        if (users.empty() || googleAccounts.empty()) {
            if (error)
                *error = "users.json holds no users or no Google accounts";
            return false;
        }
        return true;
    }

    // Each "{{base}}" is replaced at answer time, so fixture links follow whatever port the
    // backend bound.
    std::string withBase(const std::string &json) const
    {
        return replaceAll(json, "{{base}}", backendUrl());
    }

    // ---- state across restarts --------------------------------------------------------------

    // Users made by a Google sign-in (and Google links of fixture users), sessions and tokens.
    // No password and no token in the clear: tokens are kept by their hash. Caller holds the lock.
    void saveStateLocked()
    {
        if (stateFile.empty())
            return;
        QJsonArray usersOut, sessionsOut, accessOut, refreshOut;
        // Only Google users and fixture users linked to Google are saved, and no password field is
        // written; plain fixture users come back from the fixtures on the next start.
        for (const auto &[id, user] : users) {
            if (user.provider != "google" && user.googleSub.isEmpty())
                continue;
            usersOut.append(QJsonObject{{"id", id},
                                        {"email", user.email},
                                        {"google_sub", user.googleSub},
                                        {"provider", user.provider},
                                        {"plan", user.plan},
                                        {"user_metadata", user.userMetadata},
                                        {"created_at", static_cast<double>(user.createdAt)}});
        }
        for (const auto &[id, session] : sessions)
            sessionsOut.append(QJsonObject{{"id", id}, {"user_id", session.userId}, {"active", session.active}});
        for (const auto &[key, token] : accessTokens)
            accessOut.append(QJsonObject{{"sha256", key},
                                         {"session_id", token.sessionId},
                                         {"expires_at", static_cast<double>(token.expiresAt)}});
        for (const auto &[key, token] : refreshTokens)
            refreshOut.append(QJsonObject{{"sha256", key}, {"session_id", token.sessionId}, {"used", token.used}});
        const QJsonObject state{{"users", usersOut},
                                {"sessions", sessionsOut},
                                {"access_tokens", accessOut},
                                {"refresh_tokens", refreshOut}};
        // Indented JSON keeps the state file readable; the write replaces the file whole, so a
        // crash leaves the previous state.
        if (!writePrivateFile(stateFile, QJsonDocument(state).toJson(QJsonDocument::Indented))) {
            if (!stateWriteFailed)
                std::cerr << "quorbel-fake-backend: cannot write the state file " << stateFile << "\n";
            stateWriteFailed = true;
        }
    }

    // Takes back what an earlier run saved. A missing, unreadable or damaged file starts from the
    // fixtures alone, as a first run does: its sessions are then unknown and end in a sign-in.
    void loadState()
    {
        if (stateFile.empty())
            return;
        // A missing file returns without a message, as on a first run; only a file that is not a
        // JSON object is reported.
        const auto bytes = readFile(stateFile);
        if (!bytes)
            return;
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
        if (!doc.isObject()) {
            std::cerr << "quorbel-fake-backend: ignoring the damaged state file " << stateFile << "\n";
            return;
        }
        const QJsonObject state = doc.object();
        // Servers are not listening yet when start() calls this, but the maps are still filled
        // under m like every other write.
        std::lock_guard lock(m);
        for (const QJsonValue &v : state.value("users").toArray()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value("id").toString();
            if (id.isEmpty())
                continue;
            // A known fixture user only takes back its Google link; email, plan and metadata stay
            // as the fixtures give them.
            auto known = users.find(id);
            if (known != users.end()) {
                known->second.googleSub = o.value("google_sub").toString();
                continue;
            }
            User user;
            user.id = id;
            user.email = o.value("email").toString();
            user.googleSub = o.value("google_sub").toString();
            // Every other saved user is rebuilt as a Google user, since saveStateLocked writes no
            // other kind that the fixtures lack.
            user.provider = "google";
            user.plan = o.value("plan").toString("free");
            user.userMetadata = o.value("user_metadata").toObject();
            user.createdAt = static_cast<qint64>(o.value("created_at").toDouble());
            users[id] = user;
        }
        for (const QJsonValue &v : state.value("sessions").toArray()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value("id").toString();
            const QString userId = o.value("user_id").toString();
            // A session whose user is unknown is dropped, and tokens whose session was dropped are
            // skipped below, so sessions.at and users.at in the token code always find their
            // entries.
            if (!id.isEmpty() && users.count(userId))
                sessions[id] = {userId, o.value("active").toBool()};
        }
        for (const QJsonValue &v : state.value("access_tokens").toArray()) {
            const QJsonObject o = v.toObject();
            const QString sessionId = o.value("session_id").toString();
            if (sessions.count(sessionId))
                accessTokens[o.value("sha256").toString()] = {sessionId,
                                                              static_cast<qint64>(o.value("expires_at").toDouble())};
        }
        for (const QJsonValue &v : state.value("refresh_tokens").toArray()) {
            const QJsonObject o = v.toObject();
            const QString sessionId = o.value("session_id").toString();
            if (sessions.count(sessionId))
                refreshTokens[o.value("sha256").toString()] = {sessionId, o.value("used").toBool()};
        }
    }

    // ---- recording and overrides -----------------------------------------------------------

    void record(const std::string &service, const std::string &endpoint, const Request &req)
    {
        RecordedRequest r;
        r.service = service;
        r.endpoint = endpoint;
        r.method = req.method;
        r.path = req.path;
        // The query is everything after the first '?' in the raw target, still percent-encoded.
        const auto q = req.target.find('?');
        if (q != std::string::npos)
            r.query = req.target.substr(q + 1);
        // Dropping httplib's address pseudo-headers leaves only what the client sent, so header
        // checks in tests see exactly those.
        for (const auto &[name, value] : req.headers)
            if (!kPseudoHeaders.count(name))
                r.headers.emplace_back(name, value);
        r.body = req.body;
        {
            std::lock_guard lock(m);
            records.push_back(std::move(r));
        }
        // Notified after the lock is released, so waitForRequests wakes and can take m at once to
        // count the new record.
        cv.notify_all();
    }

    // Blocks until the server stops or, on the TLS port, the client goes away.
    void hang(const Request &req)
    {
        // Only TLS requests expose a socket through SSL_get_fd; requests on the plain auth server
        // hang until stop().
        const int fd = req.ssl ? SSL_get_fd(req.ssl) : -1;
        std::unique_lock lock(m);
        while (!stopping) {
            // wait_for releases m while waiting and wakes every 50 ms to poll the socket, while
            // stop()'s notify_all ends the wait at once.
            cv.wait_for(lock, std::chrono::milliseconds(50));
            if (fd >= 0 && peerClosed(fd))
                break;
        }
    }

    bool isStopping() const
    {
        std::lock_guard lock(m);
        return stopping;
    }

    void writeError(const std::string &service, Response &res, const Failure &f)
    {
        // An explicit status wins; otherwise the code picks it, e.g. "login_required" with status
        // 0 answers 401.
        res.status = f.status > 0 ? f.status : FakeBackend::defaultStatusForCode(f.code);
        // Each service gets its own error body: the chat error JSON for the gateway,
        // code/error_code/msg for auth, OAuth-style error/error_description for Google, and a
        // success:false envelope for the backend and any other service.
        if (service == "gateway") {
            ChatError e;
            e.code = f.code;
            e.message = f.message;
            res.set_content(chatErrorJson(e), "application/json");
        } else if (service == "auth") {
            QJsonObject o{{"code", res.status}, {"error_code", qs(f.code)}, {"msg", qs(f.message)}};
            res.set_content(compact(o), "application/json");
        } else if (service == "google") {
            QJsonObject o{{"error", qs(f.code)}, {"error_description", qs(f.message)}};
            res.set_content(compact(o), "application/json");
        } else {
            QJsonObject o{{"success", false}, {"code", qs(f.code)}, {"message", qs(f.message)}};
            res.set_content(compact(o), "application/json");
        }
    }

    void route(httplib::Server &server, const std::string &method, const std::string &pattern,
               const std::string &service, const std::string &endpoint, Handler handler)
    {
        // Recording comes first, so overridden and failing requests are recorded too; the override
        // is copied under m so the handler itself runs without the lock.
        Handler wrapped = [this, service, endpoint, handler](const Request &req, Response &res) {
            record(service, endpoint, req);
            EndpointOverride o;
            {
                std::lock_guard lock(m);
                auto it = overrides.find(endpoint);
                if (it != overrides.end())
                    o = it->second;
            }
            switch (o.kind) {
            case EndpointOverride::Kind::Normal:
                handler(req, res);
                return;
            case EndpointOverride::Kind::Error:
                writeError(service, res, {o.code, o.message, o.status});
                return;
            case EndpointOverride::Kind::Raw:
                // Raw without writes sends body in one piece; with writes, each string is sent as
                // its own chunk with a 1 ms pause between them.
                res.status = o.status > 0 ? o.status : 200;
                if (o.writes.empty()) {
                    res.set_content(o.body, o.contentType);
                    return;
                }
                {
                    // The shared plan keeps the writes alive for the provider lambda, which
                    // httplib calls after this handler has returned.
                    auto plan = std::make_shared<StreamPlan>();
                    plan->writes = o.writes;
                    plan->pause = std::chrono::milliseconds(1);
                    res.set_chunked_content_provider(
                        o.contentType, [this, plan](size_t, httplib::DataSink &sink) {
                            return writePlan(*plan, sink);
                        });
                }
                return;
            case EndpointOverride::Kind::Hang:
                hang(req);
                // 503 is answered only after the hang ends, by stop() or by the client leaving.
                res.status = 503;
                return;
            }
        };
        // Only GET, POST and DELETE are supported; any other method registers nothing.
        if (method == "GET")
            server.Get(pattern, wrapped);
        else if (method == "POST")
            server.Post(pattern, wrapped);
        else if (method == "DELETE")
            server.Delete(pattern, wrapped);
    }

    // ---- tokens and sessions ---------------------------------------------------------------

    QJsonObject userJson(const User &user) const
    {
        // A user has exactly one provider, listed again as the only entry of providers.
        QJsonObject appMetadata{{"provider", user.provider},
                                {"providers", QJsonArray{user.provider}}};
        QJsonObject o;
        o.insert("id", user.id);
        o.insert("aud", "authenticated");
        o.insert("role", "authenticated");
        o.insert("email", user.email);
        o.insert("email_confirmed_at", isoTime(user.createdAt));
        o.insert("phone", "");
        o.insert("confirmed_at", isoTime(user.createdAt));
        // last_sign_in_at and updated_at are the fake clock's current time on every call, while
        // the confirmation times equal createdAt.
        o.insert("last_sign_in_at", isoTime(now()));
        o.insert("app_metadata", appMetadata);
        o.insert("user_metadata", user.userMetadata);
        o.insert("created_at", isoTime(user.createdAt));
        o.insert("updated_at", isoTime(now()));
        o.insert("is_anonymous", false);
        return o;
    }

    // Issues an access and a refresh token for a session. Caller holds the lock.
    QJsonObject issueTokensLocked(const QString &sessionId)
    {
        // at() throws if the session or its user is missing; every caller creates or looks up the
        // session under the same lock first.
        const AuthSession &session = sessions.at(sessionId);
        const User &user = users.at(session.userId);
        const qint64 issuedAt = now();
        const qint64 lifetime = tokenLifetime.count();
        // Example: now() of 1000 with the default lifetime 3600 gives exp 4600 and expires_in
        // 3600; a lifetime of 0 makes expiresAt equal now(), so userForAccessToken refuses the
        // token at once.
        const qint64 expiresAt = issuedAt + lifetime;
        QJsonObject claims{{"aud", "authenticated"},
                           {"exp", static_cast<double>(expiresAt)},
                           {"iat", static_cast<double>(issuedAt)},
                           {"iss", qs(authUrl() + "/auth/v1")},
                           {"sub", user.id},
                           {"email", user.email},
                           {"role", "authenticated"},
                           {"session_id", sessionId},
                           {"jti", crypto::randomUuid()}};
        const QString accessToken = crypto::signHs256(claims, authSecret);
        const QString refreshToken = crypto::randomToken(18);
        // Both tokens are stored by hash and saved before the answer is built; only the caller
        // ever sees them in the clear.
        accessTokens[tokenKey(accessToken)] = {sessionId, expiresAt};
        refreshTokens[tokenKey(refreshToken)] = {sessionId, false};
        saveStateLocked();
        QJsonObject o;
        o.insert("access_token", accessToken);
        o.insert("token_type", "bearer");
        o.insert("expires_in", static_cast<double>(lifetime));
        o.insert("expires_at", static_cast<double>(expiresAt));
        o.insert("refresh_token", refreshToken);
        o.insert("user", userJson(user));
        return o;
    }

    // Every sign-in opens a new session; the user's older sessions stay active until a logout ends
    // them.
    QJsonObject newSessionLocked(const QString &userId)
    {
        const QString sessionId = crypto::randomUuid();
        sessions[sessionId] = {userId, true};
        return issueTokensLocked(sessionId);
    }

    // The user behind a bearer token, or why there is none.
    std::variant<QString, std::string> userForAccessToken(const std::string &token) const
    {
        // Checks run in order unknown token, ended session, then expiry, which decides the
        // message; expiry uses <=, so a token expires in the very second of its expiresAt.
        if (token.empty())
            return std::string("Please sign in to continue.");
        std::lock_guard lock(m);
        auto it = accessTokens.find(tokenKey(qs(token)));
        if (it == accessTokens.end())
            return std::string("The access token is not valid. Please sign in again.");
        auto s = sessions.find(it->second.sessionId);
        if (s == sessions.end() || !s->second.active)
            return std::string("This session has ended. Please sign in again.");
        if (it->second.expiresAt <= now())
            return std::string("Your session has expired. Please sign in again.");
        return s->second.userId;
    }

    static std::string bearerToken(const Request &req)
    {
        const std::string value = req.get_header_value("Authorization");
        static const std::string prefix = "Bearer ";
        // The scheme is matched case-insensitively, so "bearer abc" gives "abc"; a missing or
        // shorter header gives an empty token, which userForAccessToken answers with a sign-in
        // message.
        if (value.size() < prefix.size() || !iequals(value.substr(0, prefix.size()), prefix))
            return {};
        return value.substr(prefix.size());
    }

    // ---- backend ---------------------------------------------------------------------------

    // The four request headers; returns the signed-in user's id or the failure to answer.
    std::variant<QString, Failure> checkBackendHeaders(const Request &req) const
    {
        // Exactly one Content-Type is needed even on GET; the prefix test lets "application/json;
        // charset=utf-8" through.
        const size_t contentTypes = req.get_header_value_count("Content-Type");
        const std::string contentType = req.get_header_value("Content-Type");
        if (contentTypes != 1 || contentType.rfind("application/json", 0) != 0)
            return Failure{"invalid_param",
                           "Requests must carry exactly one Content-type: application/json.", 400};
        if (req.get_header_value("X-App-Version").empty())
            return Failure{"invalid_param", "The X-App-Version header is missing.", 400};
        if (req.get_header_value("X-App-Build").empty())
            return Failure{"invalid_param", "The X-App-Build header is missing.", 400};
        // The token is checked last, so a request missing both a header and a token gets 400
        // invalid_param, not 401.
        auto user = userForAccessToken(bearerToken(req));
        if (auto *message = std::get_if<std::string>(&user))
            return Failure{"login_required", *message, 401};
        return std::get<QString>(user);
    }

    // dataJson is spliced in as it is and must already be valid JSON.
    static void writeData(Response &res, const std::string &dataJson)
    {
        res.status = 200;
        res.set_content("{\"success\":true,\"data\":" + dataJson + "}", "application/json");
    }

    Handler backendEndpoint(std::function<void(const Request &, Response &, const QString &)> body)
    {
        // Only the six API routes use this wrapper; appcast, model icons and chat need none of
        // these headers.
        return [this, body](const Request &req, Response &res) {
            auto checked = checkBackendHeaders(req);
            if (auto *failure = std::get_if<Failure>(&checked)) {
                writeError("backend", res, *failure);
                return;
            }
            body(req, res, std::get<QString>(checked));
        };
    }

    // Checks run in order empty, image reference, code-like, plain text: "photo.PNG" is an image
    // (case-insensitive), "x => x" is code with canGenerateCode true, and "write a regex" is text
    // with canGenerateCode true.
    static QJsonObject classify(const QString &text)
    {
        const QString trimmed = text.trimmed();
        auto result = [](const char *type, bool canGenerateCode) {
            return QJsonObject{{"type", type}, {"canGenerateCode", canGenerateCode}};
        };
        if (trimmed.isEmpty())
            return result("none", false);
        static const QRegularExpression imageRef(
            R"(^(data:image/|\S+\.(png|jpe?g|gif|webp|svg|heic)$))",
            QRegularExpression::CaseInsensitiveOption);
        if (imageRef.match(trimmed).hasMatch())
            return result("image", false);
        // MultilineOption lets ^ and $ match at each line, so one "import os" line or one line
        // ending in ';' anywhere in the text makes it code.
        static const QRegularExpression codeLike(
            R"((#include\s*<|^\s*(def|fn|func|class|import|package|using|public|private)\s|function\s*\w*\s*\(|=>|console\.log|printf\s*\(|std::|\)\s*\{|;\s*$))",
            QRegularExpression::MultilineOption);
        if (codeLike.match(trimmed).hasMatch())
            return result("code", true);
        static const QRegularExpression asksForCode(
            R"(\b(code|function|script|program|algorithm|regex|sql query)\b)",
            QRegularExpression::CaseInsensitiveOption);
        return result("text", asksForCode.match(trimmed).hasMatch());
    }

    void installBackendRoutes(httplib::Server &s)
    {
        route(s, "GET", "/api/v1/ai/models", "backend", "aiModels",
              backendEndpoint([this](const Request &, Response &res, const QString &) {
                  writeData(res, withBase(modelsJson));
              }));
        route(s, "GET", "/api/v1/ai/prompt-templates", "backend", "promptTemplates",
              backendEndpoint([this](const Request &, Response &res, const QString &) {
                  writeData(res, withBase(templatesJson));
              }));
        route(s, "GET", "/api/v1/menus", "backend", "launcherMenus",
              backendEndpoint([this](const Request &, Response &res, const QString &) {
                  writeData(res, withBase(menusJson));
              }));
        route(s, "GET", "/api/v1/user-plan", "backend", "userPlan",
              backendEndpoint([this](const Request &, Response &res, const QString &userId) {
                  // The plan name is copied under m; plans itself is written only by loadFixtures
                  // and is read here without the lock.
                  QString plan;
                  {
                      std::lock_guard lock(m);
                      plan = users.at(userId).plan;
                  }
                  // A user whose plan has no entry in plans.json gets usage_query_failure with
                  // 500.
                  if (!plans.contains(plan)) {
                      writeError("backend", res,
                                 {"usage_query_failure", "No plan is known for this user.", 500});
                      return;
                  }
                  writeData(res, compact(plans.value(plan).toObject()));
              }));
        route(s, "POST", "/api/v1/feedbacks", "backend", "sendFeedback",
              backendEndpoint([this](const Request &req, Response &res, const QString &) {
                  const auto body = parseObject(req.body);
                  // rating may be any JSON number and content any string; nothing else in the body
                  // is checked, and nothing is kept beyond the recorded request.
                  if (!body || !body->value("rating").isDouble() ||
                      !body->value("content").isString()) {
                      writeError("backend", res,
                                 {"invalid_param",
                                  "Feedback needs a numeric \"rating\" and a \"content\" text.", 400});
                      return;
                  }
                  res.status = 200;
                  res.set_content(R"({"success":true,"message":"Thank you for your feedback."})",
                                  "application/json");
              }));
        route(s, "POST", "/api/v1/ai/analyze-context-data", "backend", "analyzeContextData",
              backendEndpoint([this](const Request &req, Response &res, const QString &) {
                  const auto body = parseObject(req.body);
                  if (!body || !body->value("text").isString()) {
                      writeError("backend", res,
                                 {"invalid_param", "The body needs a \"text\" string.", 400});
                      return;
                  }
                  const QString text = body->value("text").toString();
                  // Counts grapheme clusters, not UTF-16 units, so an emoji with a skin-tone
                  // modifier counts once; empty text counts 0, 500 clusters pass and 501 fail.
                  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
                  int count = 0;
                  while (graphemes.toNextBoundary() != -1)
                      ++count;
                  if (count > kMaxAnalysisCharacters) {
                      writeError("backend", res,
                                 {"content_length_limit_exceeded",
                                  "The text is longer than 500 characters.", 413});
                      return;
                  }
                  writeData(res, compact(classify(text)));
              }));
        route(s, "GET", "/appcast.xml", "appcast", "appcast",
              [this](const Request &, Response &res) {
                  res.status = 200;
                  res.set_content(appcastXml(), "application/rss+xml; charset=utf-8");
              });
        // The pattern admits only lower-case letters, digits, '_' and '-'; a missing icon gives
        // 404 with an empty body.
        route(s, "GET", R"(/static/model-icons/([a-z0-9_-]+)\.png)", "backend", "modelIcon",
              [this](const Request &req, Response &res) {
                  const std::string dir = options.fixturesDir.empty()
                                              ? FakeBackend::defaultFixturesDir()
                                              : options.fixturesDir;
                  // The pattern admits only plain file names, so the path stays in icons/.
                  const auto bytes = readFile(dir + "/icons/" + req.matches[1].str() + ".png");
                  if (!bytes) {
                      res.status = 404;
                      return;
                  }
                  res.status = 200;
                  res.set_content(bytes->toStdString(), "image/png");
              });
        route(s, "POST", "/v1/chat/completions", "gateway", "chatCompletions",
              [this](const Request &req, Response &res) { handleChat(req, res); });
    }

    std::string appcastXml() const
    {
        std::string version, build;
        {
            std::lock_guard lock(m);
            // Version and build are escaped under m, so a concurrent setLatestVersion cannot
            // change them halfway.
            version = xmlEscape(latestVersion);
            build = xmlEscape(latestBuild);
        }
        const std::string base = backendUrl();
        // pubDate is one day before the fake clock's now, in RFC 822 style with a fixed +0000
        // offset.
        const std::string pubDate =
            QDateTime::fromSecsSinceEpoch(now() - 86400, Qt::UTC)
                .toString("ddd, dd MMM yyyy hh:mm:ss +0000")
                .toStdString();
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
               "  <channel>\n"
               "    <title>Quorbel</title>\n"
               "    <link>" + base + "/appcast.xml</link>\n"
               "    <description>Most recent changes with links to updates.</description>\n"
               "    <language>en</language>\n"
               "    <item>\n"
               "      <title>Version " + version + "</title>\n"
               "      <link>" + base + "/download</link>\n"
               "      <sparkle:version>" + build + "</sparkle:version>\n"
               "      <sparkle:shortVersionString>" + version + "</sparkle:shortVersionString>\n"
               "      <sparkle:releaseNotesLink>" + base + "/release-notes/" + version +
               "</sparkle:releaseNotesLink>\n"
               "      <description><![CDATA[<h2>Quorbel " + version +
               "</h2><ul><li>Faster streaming answers</li><li>Fixes for the floating toolbar</li></ul>]]></description>\n"
               "      <pubDate>" + pubDate + "</pubDate>\n"
               "      <enclosure url=\"" + base + "/downloads/Quorbel-" + version +
               ".tar.gz\" sparkle:version=\"" + build + "\" sparkle:shortVersionString=\"" +
               version + "\" length=\"0\" type=\"application/octet-stream\"/>\n"
               "    </item>\n"
               "  </channel>\n"
               "</rss>\n";
    }

    // ---- gateway ---------------------------------------------------------------------------

    void gatewayError(Response &res, const std::string &code, const std::string &message,
                      int status = 0)
    {
        writeError("gateway", res, {code, message, status});
    }

    void handleChat(const Request &req, Response &res)
    {
        // Validation order is body, keys, types, messages, then sign-in, so a malformed body
        // without a token gets 400 invalid_param, not 401.
        const auto body = parseObject(req.body);
        if (!body) {
            gatewayError(res, "invalid_param", "The request body is not a JSON object.", 400);
            return;
        }
        // The client sends exactly these three keys; anything else is a client fault.
        for (const QString &key : body->keys()) {
            if (key != "messages" && key != "model" && key != "stream") {
                gatewayError(res, "invalid_param", "Unexpected key: " + key.toStdString(), 400);
                return;
            }
        }
        if (!body->value("messages").isArray() || !body->value("model").isString() ||
            !body->value("stream").isBool()) {
            gatewayError(res, "invalid_param",
                         "The body needs \"messages\" (array), \"model\" (string) and "
                         "\"stream\" (boolean).",
                         400);
            return;
        }
        static const QStringList roles = {"system", "developer", "user", "assistant", "tool"};
        QString lastUser;
        int promptTokens = 0;
        // A non-object message fails the isObject test even though toObject gives an empty object.
        for (const QJsonValue &v : body->value("messages").toArray()) {
            const QJsonObject message = v.toObject();
            if (!v.isObject() || !roles.contains(message.value("role").toString()) ||
                !message.value("content").isString()) {
                gatewayError(res, "invalid_param",
                             "Each message needs a known \"role\" and a \"content\" string.", 400);
                return;
            }
            const QString content = message.value("content").toString();
            // Prompt tokens are whitespace-separated words: "hello  big world" counts 3.
            promptTokens += static_cast<int>(content.split(QRegularExpression("\\s+"),
                                                           Qt::SkipEmptyParts)
                                                 .size());
            // lastUser ends as the last user message; with none it stays empty and the answer is
            // "echo: " alone.
            if (message.value("role").toString() == "user")
                lastUser = content;
        }

        auto user = userForAccessToken(bearerToken(req));
        if (auto *message = std::get_if<std::string>(&user)) {
            gatewayError(res, "login_required", *message, 401);
            return;
        }

        // The provider comes from a header and must own the model: a model listed only under
        // another provider gives model_not_found, an unlisted provider provider_not_found.
        const QString provider = qs(req.get_header_value("provider"));
        const QString model = body->value("model").toString();
        bool providerKnown = false, modelKnown = false;
        for (const QJsonValue &v : models) {
            const QJsonObject o = v.toObject();
            if (o.value("provider").toString() == provider) {
                providerKnown = true;
                modelKnown = modelKnown || o.value("model").toString() == model;
            }
        }
        if (!providerKnown) {
            gatewayError(res, "provider_not_found",
                         "Unknown provider: \"" + provider.toStdString() + "\".", 404);
            return;
        }
        if (!modelKnown) {
            gatewayError(res, "model_not_found",
                         "The provider " + provider.toStdString() + " has no model \"" +
                             model.toStdString() + "\".",
                         404);
            return;
        }

        ChatAnswer answer;
        StreamScenario current;
        ChatError error;
        {
            // Counter, scenario and error are taken together under m, so one answer uses one
            // consistent setting even if the control API changes it while the answer streams.
            std::lock_guard lock(m);
            answer.id = "chatcmpl-fake-" + std::to_string(++chatCounter);
            current = scenario;
            error = chatError;
        }
        answer.model = model.toStdString();
        answer.created = now();
        answer.pieces = answerPieces("echo: " + lastUser.toStdString());
        answer.promptTokens = promptTokens;
        // completionTokens is the number of pieces answerPieces produced.
        answer.completionTokens = static_cast<int>(answer.pieces.size());

        // Hang and ErrorBody apply to streaming and plain requests alike, which is why they come
        // before the stream check.
        if (current == StreamScenario::Hang) {
            hang(req);
            res.status = 503;
            return;
        }
        if (current == StreamScenario::ErrorBody) {
            // ErrorBody answers with chatError's own status, without the code-based default used
            // by writeError.
            res.status = error.status;
            res.set_content(chatErrorJson(error), "application/json");
            return;
        }
        if (body->value("stream").toBool()) {
            // planStream turns the answer, scenario and error into the chunk list the stream
            // sends; the shared plan outlives this handler.
            auto plan = std::make_shared<StreamPlan>(planStream(answer, current, error));
            res.status = 200;
            res.set_header("Cache-Control", "no-cache");
            res.set_chunked_content_provider(
                "text/event-stream", [this, plan](size_t, httplib::DataSink &sink) {
                    return writePlan(*plan, sink);
                });
            return;
        }
        // A plain answer: Split and EarlyClose cut its body too; the other scenarios only
        // shape event streams.
        const std::string completion = plainCompletionJson(answer);
        if (current == StreamScenario::Split || current == StreamScenario::EarlyClose) {
            auto plan = std::make_shared<StreamPlan>();
            if (current == StreamScenario::Split) {
                plan->writes = splitIntoSmallPieces(completion);
                plan->pause = std::chrono::milliseconds(1);
            } else {
                // EarlyClose sends the first half of the body, e.g. 40 of 80 bytes, then writePlan
                // returns false so the connection drops short of the declared length.
                plan->writes = {completion.substr(0, completion.size() / 2)};
                plan->closeEarly = true;
            }
            res.status = 200;
            // The declared length is the full body; offset == 0 sends the whole plan on the first
            // call, so for Split every byte arrives in small pieces before httplib would ask
            // again.
            res.set_content_provider(completion.size(), "application/json",
                                     [this, plan](size_t offset, size_t, httplib::DataSink &sink) {
                                         return offset == 0 && writePlan(*plan, sink);
                                     });
            return;
        }
        res.status = 200;
        res.set_content(completion, "application/json");
    }

    bool writePlan(const StreamPlan &plan, httplib::DataSink &sink)
    {
        for (const std::string &piece : plan.writes) {
            // stop() is checked before each write, and a failed write (the client left) ends the
            // stream with false.
            if (isStopping() || !sink.write(piece.data(), piece.size()))
                return false;
            if (plan.pause.count() > 0) {
                std::unique_lock lock(m);
                // Waiting on the condition variable instead of sleeping lets stop() end the pause
                // at once; the predicate being true means the server is stopping.
                if (cv.wait_for(lock, plan.pause, [this] { return stopping; }))
                    return false;
            }
        }
        if (plan.closeEarly)
            return false;  // httplib drops the connection without ending the body
        // done is called only when the sink has one.
        if (sink.done)
            sink.done();
        return true;
    }

    // ---- control (HTTP) --------------------------------------------------------------------

    static void controlOk(Response &res, const QJsonObject &extra = {})
    {
        // The extra fields are merged first, so "ok" is always true in the answer even if extra
        // carries its own.
        QJsonObject o = extra;
        o.insert("ok", true);
        res.status = 200;
        res.set_content(compact(o), "application/json");
    }

    static void controlFail(Response &res, const std::string &message)
    {
        res.status = 400;
        res.set_content(compact(QJsonObject{{"ok", false}, {"error", qs(message)}}),
                        "application/json");
    }

    QJsonObject recordJson(const RecordedRequest &r) const
    {
        // Headers become [name, value] pairs rather than an object, so their order and duplicates
        // survive.
        QJsonArray headers;
        for (const auto &[n, v] : r.headers)
            headers.append(QJsonArray{qs(n), qs(v)});
        return QJsonObject{{"service", qs(r.service)},   {"endpoint", qs(r.endpoint)},
                           {"method", qs(r.method)},     {"path", qs(r.path)},
                           {"query", qs(r.query)},       {"headers", headers},
                           {"body", qs(r.body)}};
    }

    void installControlRoutes(FakeBackend &self);
    void installAuthRoutes();
    void passwordGrant(const QJsonObject &body, Response &res);
    void refreshGrant(const QJsonObject &body, Response &res);
    void idTokenGrant(const QJsonObject &body, Response &res);
    void googleAuthorize(const Request &req, Response &res);
    void googleToken(const Request &req, Response &res);
};

// ---------------------------------------------------------------------------------------------

FakeBackend::FakeBackend(Options options) : d(std::make_unique<Impl>(std::move(options))) {}

FakeBackend::~FakeBackend() { stop(); }

bool FakeBackend::start(std::string *error)
{
    auto fail = [&](const std::string &message) {
        if (error)
            *error = message;
        return false;
    };
    // start() does not return early after a partial failure with running set, so a failed start
    // can be retried.
    if (d->running)
        return fail("already running");
    if (d->options.host != "127.0.0.1")
        return fail("the fake backend listens on 127.0.0.1 only");
    if (!d->loadFixtures(error))
        return false;
    // The state file is read after fixtures, because loadState links saved Google data onto
    // fixture users that must already exist.
    d->stateFile = d->options.stateFile;
    d->loadState();

    const std::string tlsDir = d->options.tlsDir.empty() ? defaultTlsDir() : d->options.tlsDir;
    const std::string cert = tlsDir + "/server.pem";
    const std::string key = tlsDir + "/server.key";
    // The certificate and key are always server.pem and server.key inside the TLS directory.
    d->backend = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!d->backend->is_valid())
        return fail("cannot load the TLS certificate and key from " + tlsDir);
    d->auth = std::make_unique<httplib::Server>();

    // Both servers get the same worker pool, TCP_NODELAY and keep-alive settings.
    for (httplib::Server *server : {static_cast<httplib::Server *>(d->backend.get()),
                                    d->auth.get()}) {
        // Hanging requests hold a worker each; keep plenty so they never starve the others.
        server->new_task_queue = [] { return new httplib::ThreadPool(32); };
        server->set_tcp_nodelay(true);
        // Idle keep-alive connections hold stop() for this long, so keep it short.
        server->set_keep_alive_timeout(1);
    }

    d->installBackendRoutes(*d->backend);
    // Control routes go onto the backend server, which must exist first; they take self because
    // they call the public methods.
    d->installControlRoutes(*this);
    d->installAuthRoutes();

    auto bind = [&](httplib::Server &server, int wanted) {
        // bind_to_any_port returns the chosen port or a non-positive value on failure; a fixed
        // port returns itself on success and -1 otherwise, so one <= 0 test covers both.
        if (wanted == 0)
            return server.bind_to_any_port(d->options.host);
        return server.bind_to_port(d->options.host, wanted) ? wanted : -1;
    };
    d->backendPort = bind(*d->backend, d->options.backendPort);
    if (d->backendPort <= 0)
        return fail("cannot bind the backend port " + std::to_string(d->options.backendPort));
    d->authPort = bind(*d->auth, d->options.authPort);
    if (d->authPort <= 0) {
        // When the auth port cannot be bound, the backend server already bound is stopped before
        // returning.
        d->backend->stop();
        return fail("cannot bind the auth port " + std::to_string(d->options.authPort));
    }
    {
        std::lock_guard lock(d->m);
        // stopping is cleared so a backend started again after stop() does not see the earlier
        // stop.
        d->stopping = false;
    }
    // Both sockets already listen; the threads only accept.
    d->backendThread = std::thread([this] { d->backend->listen_after_bind(); });
    d->authThread = std::thread([this] { d->auth->listen_after_bind(); });
    d->running = true;
    return true;
}

void FakeBackend::stop()
{
    if (!d->running)
        return;
    {
        std::lock_guard lock(d->m);
        // stopping is set and waiters are woken first, so hanging requests and paused streams
        // return and free their workers before the servers are stopped.
        d->stopping = true;
    }
    d->cv.notify_all();
    // listen_after_bind may not have started when stop() comes at once; wait until it has,
    // or its loop would start after stop() and never end.
    while (!d->backend->is_running() || !d->auth->is_running())
        std::this_thread::yield();
    d->backend->stop();
    d->auth->stop();
    // Joining both threads waits for the listen loops to end; running is cleared only afterwards.
    d->backendThread.join();
    d->authThread.join();
    d->running = false;
}

bool FakeBackend::isRunning() const { return d->running; }
int FakeBackend::backendPort() const { return d->backendPort; }
int FakeBackend::authPort() const { return d->authPort; }
std::string FakeBackend::backendUrl() const { return d->backendUrl(); }
std::string FakeBackend::authUrl() const { return d->authUrl(); }

void FakeBackend::setStreamScenario(StreamScenario scenario)
{
    std::lock_guard lock(d->m);
    d->scenario = scenario;
}

StreamScenario FakeBackend::streamScenario() const
{
    std::lock_guard lock(d->m);
    return d->scenario;
}

void FakeBackend::setChatError(ChatError error)
{
    std::lock_guard lock(d->m);
    d->chatError = std::move(error);
}

void FakeBackend::setTokenLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(d->m);
    d->tokenLifetime = lifetime;
}

// Moves whichever clock is in use: the frozen time once setNow has run, else the offset added to
// real time.
void FakeBackend::advanceClock(std::chrono::seconds by)
{
    if (d->clockFrozen)
        d->frozenNow += by.count();
    else
        d->clockOffset += by.count();
}

// frozenNow is stored before clockFrozen is set, so a now() that sees the clock frozen also sees
// the new time.
void FakeBackend::setNow(std::int64_t secondsSinceEpoch)
{
    d->frozenNow = secondsSinceEpoch;
    d->clockFrozen = true;
}

std::int64_t FakeBackend::now() const { return d->now(); }

void FakeBackend::setEndpointOverride(const std::string &endpoint, EndpointOverride override)
{
    std::lock_guard lock(d->m);
    // A Normal override removes the entry, so overrides holds only endpoints that behave
    // differently.
    if (override.kind == EndpointOverride::Kind::Normal)
        d->overrides.erase(endpoint);
    else
        d->overrides[endpoint] = std::move(override);
}

void FakeBackend::setEndpointError(const std::string &endpoint, const std::string &code,
                                   const std::string &message, int status)
{
    EndpointOverride o;
    o.kind = EndpointOverride::Kind::Error;
    o.code = code;
    o.message = message;
    // A status of 0 lets the code choose the HTTP status when the error is written.
    o.status = status;
    setEndpointOverride(endpoint, std::move(o));
}

void FakeBackend::clearEndpointOverrides()
{
    std::lock_guard lock(d->m);
    d->overrides.clear();
}

void FakeBackend::setLatestVersion(const std::string &shortVersion, const std::string &build)
{
    std::lock_guard lock(d->m);
    d->latestVersion = shortVersion;
    d->latestBuild = build;
}

// Resets only test settings and records: users, sessions, tokens, chatCounter, fixtures and
// frozenNow are kept.
void FakeBackend::reset()
{
    std::lock_guard lock(d->m);
    d->scenario = StreamScenario::Normal;
    d->chatError = ChatError{};
    d->tokenLifetime = std::chrono::seconds(3600);
    d->clockOffset = 0;
    d->clockFrozen = false;
    d->overrides.clear();
    d->latestVersion = "1.0.0";
    d->latestBuild = "1";
    d->records.clear();
}

std::vector<RecordedRequest> FakeBackend::recordedRequests() const
{
    std::lock_guard lock(d->m);
    // Returns a copy, so callers read the records without holding m.
    return d->records;
}

std::vector<RecordedRequest> FakeBackend::recordedRequests(const std::string &endpoint) const
{
    std::lock_guard lock(d->m);
    std::vector<RecordedRequest> out;
    std::copy_if(d->records.begin(), d->records.end(), std::back_inserter(out),
                 [&](const RecordedRequest &r) { return r.endpoint == endpoint; });
    return out;
}

void FakeBackend::clearRecordedRequests()
{
    std::lock_guard lock(d->m);
    d->records.clear();
}

bool FakeBackend::waitForRequests(const std::string &endpoint, size_t count,
                                  std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->m);
    // Counts every matching record since the last clear, not only those after this call; it
    // returns false if the count is still short when the timeout passes.
    return d->cv.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(d->records.begin(), d->records.end(),
                                                 [&](const RecordedRequest &r) {
                                                     return r.endpoint == endpoint;
                                                 })) >= count;
    });
}

// Signs in without a password, so it works for Google users too; users are searched in id order
// and the first case-insensitive email match wins.
std::optional<IssuedSession> FakeBackend::issueSession(const std::string &email)
{
    std::lock_guard lock(d->m);
    for (const auto &[id, user] : d->users) {
        if (user.email.compare(qs(email), Qt::CaseInsensitive) != 0)
            continue;
        const QJsonObject s = d->newSessionLocked(id);
        return IssuedSession{s.value("access_token").toString().toStdString(),
                             s.value("refresh_token").toString().toStdString(),
                             static_cast<std::int64_t>(s.value("expires_at").toDouble()),
                             id.toStdString(), user.email.toStdString()};
    }
    return std::nullopt;
}

// ---- control routes -------------------------------------------------------------------------

void FakeBackend::Impl::installControlRoutes(FakeBackend &self)
{
    // These routes are registered directly, not through route(), so they are never recorded and no
    // override can replace them.
    httplib::Server &s = *backend;
    s.Get("/__control/requests", [this, &self](const Request &req, Response &res) {
        // Without an endpoint parameter every record is listed; with one, only that endpoint's
        // records.
        const std::string endpoint = req.get_param_value("endpoint");
        QJsonArray out;
        for (const RecordedRequest &r :
             endpoint.empty() ? self.recordedRequests() : self.recordedRequests(endpoint))
            out.append(recordJson(r));
        res.status = 200;
        res.set_content(compact(out), "application/json");
    });
    s.Delete("/__control/requests", [this, &self](const Request &, Response &res) {
        self.clearRecordedRequests();
        Impl::controlOk(res);
    });
    s.Post("/__control/reset", [this, &self](const Request &, Response &res) {
        self.reset();
        Impl::controlOk(res);
    });
    s.Post("/__control/scenario", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        const auto scenario = body ? streamScenarioFromName(
                                         body->value("scenario").toString().toStdString())
                                   : std::nullopt;
        if (!scenario)
            return Impl::controlFail(res, "unknown scenario");
        self.setStreamScenario(*scenario);
        Impl::controlOk(res);
    });
    s.Post("/__control/chat-error", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        if (!body)
            return Impl::controlFail(res, "body must be a JSON object");
        ChatError e;
        // Each field missing from the body keeps ChatError's default.
        e.code = body->value("code").toString(qs(e.code)).toStdString();
        e.message = body->value("message").toString(qs(e.message)).toStdString();
        e.type = body->value("type").toString(qs(e.type)).toStdString();
        e.status = body->value("status").toInt(e.status);
        self.setChatError(e);
        Impl::controlOk(res);
    });
    s.Post("/__control/token-lifetime", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        // seconds must be a JSON number of at least 0; a negative or non-numeric value fails.
        if (!body || !body->value("seconds").isDouble() || body->value("seconds").toDouble() < 0)
            return Impl::controlFail(res, "needs \"seconds\" >= 0");
        self.setTokenLifetime(std::chrono::seconds(body->value("seconds").toInteger()));
        Impl::controlOk(res);
    });
    s.Post("/__control/clock", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        if (!body || (!body->value("advance").isDouble() && !body->value("set").isDouble()))
            return Impl::controlFail(res, "needs \"advance\" or \"set\" (seconds)");
        // set is applied before advance, so {"set": 1000, "advance": 60} freezes the clock and
        // leaves now at 1060.
        if (body->value("set").isDouble())
            self.setNow(body->value("set").toInteger());
        if (body->value("advance").isDouble())
            self.advanceClock(std::chrono::seconds(body->value("advance").toInteger()));
        Impl::controlOk(res, {{"now", static_cast<double>(this->now())}});
    });
    s.Post("/__control/endpoint", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        if (!body)
            return Impl::controlFail(res, "body must be a JSON object");
        const std::string endpoint = body->value("endpoint").toString().toStdString();
        const auto &names = endpointNames();
        // The endpoint must be one endpointNames lists; otherwise the override could never match a
        // route.
        if (std::find(names.begin(), names.end(), endpoint) == names.end())
            return Impl::controlFail(res, "unknown endpoint");
        const QString mode = body->value("mode").toString();
        EndpointOverride o;
        if (mode == "normal")
            o.kind = EndpointOverride::Kind::Normal;
        else if (mode == "error")
            o.kind = EndpointOverride::Kind::Error;
        else if (mode == "raw")
            o.kind = EndpointOverride::Kind::Raw;
        else if (mode == "hang")
            o.kind = EndpointOverride::Kind::Hang;
        else
            return Impl::controlFail(res, "mode must be normal, error, raw or hang");
        // Fields absent from the body become empty strings or 0, and content_type defaults to
        // application/json; a non-string entry in writes becomes an empty chunk.
        o.code = body->value("code").toString().toStdString();
        o.message = body->value("message").toString().toStdString();
        o.status = body->value("status").toInt(0);
        o.body = body->value("body").toString().toStdString();
        o.contentType =
            body->value("content_type").toString("application/json").toStdString();
        for (const QJsonValue &piece : body->value("writes").toArray())
            o.writes.push_back(piece.toString().toStdString());
        self.setEndpointOverride(endpoint, o);
        Impl::controlOk(res);
    });
    s.Delete("/__control/endpoints", [this, &self](const Request &, Response &res) {
        self.clearEndpointOverrides();
        Impl::controlOk(res);
    });
    s.Post("/__control/appcast", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        if (!body || !body->value("version").isString() || !body->value("build").isString())
            return Impl::controlFail(res, "needs \"version\" and \"build\" strings");
        self.setLatestVersion(body->value("version").toString().toStdString(),
                         body->value("build").toString().toStdString());
        Impl::controlOk(res);
    });
    s.Post("/__control/session", [this, &self](const Request &req, Response &res) {
        const auto body = parseObject(req.body);
        const auto session =
            body ? self.issueSession(body->value("email").toString().toStdString()) : std::nullopt;
        if (!session)
            return Impl::controlFail(res, "no fixture user with that email");
        Impl::controlOk(res, {{"access_token", qs(session->accessToken)},
                              {"refresh_token", qs(session->refreshToken)},
                              {"expires_at", static_cast<double>(session->expiresAt)},
                              {"user_id", qs(session->userId)}});
    });
    s.Get("/__control/state", [this, &self](const Request &, Response &res) {
        // The fields are read directly under m; now() only reads atomics and takes no lock, so
        // calling it here does not block.
        std::lock_guard lock(this->m);
        QJsonArray overridden;
        for (const auto &[name, o] : this->overrides)
            overridden.append(qs(name));
        Impl::controlOk(res, {{"scenario", qs(streamScenarioName(this->scenario))},
                              {"token_lifetime", static_cast<double>(this->tokenLifetime.count())},
                              {"now", static_cast<double>(this->now())},
                              {"latest_version", qs(this->latestVersion)},
                              {"latest_build", qs(this->latestBuild)},
                              {"overridden_endpoints", overridden},
                              {"auth_url", qs(this->authUrl())}});
    });
}

// ---- auth and Google routes -----------------------------------------------------------------

void FakeBackend::Impl::installAuthRoutes()
{
    // The lambdas capture impl by reference and are kept by the auth server, which Impl owns, so
    // they never outlive it.
    Impl &impl = *this;
    httplib::Server &s = *auth;

    auto authError = [&impl](Response &res, int status, const std::string &code,
                             const std::string &message) {
        impl.writeError("auth", res, {code, message, status});
    };
    // Every call to the auth service carries the project's public key.
    auto withApiKey = [&impl, authError](Handler h) -> Handler {
        return [&impl, authError, h](const Request &req, Response &res) {
            if (req.get_header_value("apikey") != impl.options.anonKey) {
                authError(res, 401, "invalid_api_key", "Invalid API key");
                return;
            }
            h(req, res);
        };
    };

    impl.route(s, "POST", "/auth/v1/token", "auth", "authToken",
               withApiKey([&impl, authError](const Request &req, Response &res) {
                   // grant_type is read from the request parameters, the credentials from the JSON
                   // body.
                   const std::string grant = req.get_param_value("grant_type");
                   const auto body = parseObject(req.body);
                   if (!body) {
                       authError(res, 400, "validation_failed", "Request body must be JSON");
                       return;
                   }
                   if (grant == "password")
                       impl.passwordGrant(*body, res);
                   else if (grant == "refresh_token")
                       impl.refreshGrant(*body, res);
                   else if (grant == "id_token")
                       impl.idTokenGrant(*body, res);
                   else
                       authError(res, 400, "unsupported_grant_type",
                                 "unsupported_grant_type: " + grant);
               }));

    impl.route(s, "POST", "/auth/v1/logout", "auth", "authLogout",
               withApiKey([&impl, authError](const Request &req, Response &res) {
                   // scope defaults to global: global ends every session of the token's user,
                   // local only the token's own, others all but the own one.
                   const QString token = qs(Impl::bearerToken(req));
                   std::string scope = req.get_param_value("scope");
                   if (scope.empty())
                       scope = "global";
                   if (scope != "global" && scope != "local" && scope != "others") {
                       authError(res, 400, "validation_failed", "Unsupported logout scope");
                       return;
                   }
                   std::lock_guard lock(impl.m);
                   auto it = impl.accessTokens.find(tokenKey(token));
                   // Only a known, unexpired token is needed; a token whose session has already
                   // ended can still log out.
                   if (it == impl.accessTokens.end() || it->second.expiresAt <= impl.now()) {
                       authError(res, 401, "bad_jwt", "invalid JWT: token is unknown or expired");
                       return;
                   }
                   const QString ownSession = it->second.sessionId;
                   const QString userId = impl.sessions.at(ownSession).userId;
                   for (auto &[id, session] : impl.sessions) {
                       if (session.userId != userId)
                           continue;
                       const bool own = id == ownSession;
                       if (scope == "global" || (scope == "local" && own) ||
                           (scope == "others" && !own))
                           session.active = false;
                   }
                   // The ended sessions are saved so they stay ended after a restart; 204 is
                   // answered with no body.
                   impl.saveStateLocked();
                   res.status = 204;
               }));

    impl.route(s, "GET", "/auth/v1/user", "auth", "authUser",
               withApiKey([&impl, authError](const Request &req, Response &res) {
                   auto user = impl.userForAccessToken(Impl::bearerToken(req));
                   if (auto *message = std::get_if<std::string>(&user)) {
                       authError(res, 401, "bad_jwt", *message);
                       return;
                   }
                   // m is taken again after userForAccessToken, which locks and releases it
                   // itself.
                   std::lock_guard lock(impl.m);
                   res.status = 200;
                   res.set_content(compact(impl.userJson(impl.users.at(std::get<QString>(user)))),
                                   "application/json");
               }));

    impl.route(s, "GET", "/google/authorize", "google", "googleAuthorize",
               [this](const Request &req, Response &res) { googleAuthorize(req, res); });
    impl.route(s, "POST", "/google/token", "google", "googleToken",
               [this](const Request &req, Response &res) { googleToken(req, res); });
}

void FakeBackend::Impl::passwordGrant(const QJsonObject &body, Response &res)
{
    const QString email = body.value("email").toString();
    const QString password = body.value("password").toString();
    // Both values must be non-empty before any user is looked at.
    if (email.isEmpty() || password.isEmpty()) {
        writeError("auth", res, {"validation_failed", "Email and password are required", 400});
        return;
    }
    std::lock_guard lock(this->m);
    for (const auto &[id, user] : this->users) {
        // A user with an empty password never matches, so Google users cannot sign in by password;
        // a wrong password and an unknown email give the same error.
        if (user.email.compare(email, Qt::CaseInsensitive) == 0 && !user.password.isEmpty() &&
            user.password == password) {
            res.status = 200;
            res.set_content(compact(this->newSessionLocked(id)), "application/json");
            return;
        }
    }
    writeError("auth", res, {"invalid_credentials", "Invalid login credentials", 400});
}

void FakeBackend::Impl::refreshGrant(const QJsonObject &body, Response &res)
{
    const QString token = body.value("refresh_token").toString();
    std::lock_guard lock(this->m);
    auto it = this->refreshTokens.find(tokenKey(token));
    // The empty-token test is made alongside the lookup, so an empty refresh_token gets the same
    // not-found error.
    if (token.isEmpty() || it == this->refreshTokens.end()) {
        writeError("auth", res,
                      {"refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found",
                       400});
        return;
    }
    // Refresh tokens rotate: each one is good for exactly one refresh.
    if (it->second.used) {
        writeError("auth", res,
                      {"refresh_token_already_used", "Invalid Refresh Token: Already Used", 400});
        return;
    }
    auto session = this->sessions.find(it->second.sessionId);
    // An ended session refuses the refresh even though the token itself is still unused.
    if (session == this->sessions.end() || !session->second.active) {
        writeError("auth", res, {"session_not_found", "Session from session_id claim in JWT does not exist", 400});
        return;
    }
    // The old token is spent only after every check passes, and issueTokensLocked saves that
    // together with the new pair.
    it->second.used = true;
    res.status = 200;
    res.set_content(compact(this->issueTokensLocked(it->second.sessionId)), "application/json");
}

void FakeBackend::Impl::idTokenGrant(const QJsonObject &body, Response &res)
{
    auto fail = [&](const std::string &code, const std::string &message) {
        writeError("auth", res, {code, message, 400});
    };
    if (body.value("provider").toString() != "google")
        return fail("validation_failed", "Only the google provider is enabled for ID tokens");
    // Verified with googleSecret, so only ID tokens made by googleToken in this process are
    // accepted.
    const auto claims = crypto::verifyHs256(body.value("id_token").toString(), this->googleSecret);
    if (!claims)
        return fail("bad_jwt", "Bad ID token");
    if (claims->value("iss").toString() != kGoogleIssuer)
        return fail("bad_jwt", "Bad ID token: unexpected issuer");
    if (static_cast<qint64>(claims->value("exp").toDouble()) <= this->now())
        return fail("bad_jwt", "Bad ID token: token has expired");
    // The client sends the raw nonce; the token carries the SHA-256 hex of it.
    const bool tokenHasNonce = claims->contains("nonce");
    const bool requestHasNonce = body.value("nonce").isString();
    if (tokenHasNonce != requestHasNonce)
        return fail("validation_failed",
                    "Passed nonce and nonce in id_token should either both exist or not.");
    // Example: if googleAuthorize was given the hex SHA-256 of "abc", the client sends "abc" here,
    // and hashing it again must match the nonce in the token.
    if (tokenHasNonce &&
        crypto::sha256Hex(body.value("nonce").toString().toUtf8()) !=
            claims->value("nonce").toString())
        return fail("validation_failed", "Nonces mismatch");

    const QString sub = claims->value("sub").toString();
    const QString email = claims->value("email").toString();
    std::lock_guard lock(this->m);
    QString userId;
    // A user matches by Google sub or by email (case-insensitive), first in id order; a fixture
    // user found by email is linked to the sub here, and the link is saved with the new session.
    for (auto &[id, user] : this->users) {
        if (user.googleSub == sub || user.email.compare(email, Qt::CaseInsensitive) == 0) {
            user.googleSub = sub;
            userId = id;
            break;
        }
    }
    // No match makes a new Google user; its plan comes from the fixture account with the same sub,
    // else "free".
    if (userId.isEmpty()) {
        User user;
        user.id = crypto::randomUuid();
        user.email = email;
        user.googleSub = sub;
        user.provider = "google";
        user.plan = "free";
        for (const GoogleAccount &account : this->googleAccounts)
            if (account.sub == sub)
                user.plan = account.plan;
        user.userMetadata = QJsonObject{{"full_name", claims->value("name")},
                                        {"name", claims->value("name")},
                                        {"email", email},
                                        {"email_verified", true},
                                        {"iss", kGoogleIssuer},
                                        {"sub", sub},
                                        {"provider_id", sub},
                                        {"avatar_url", claims->value("picture")}};
        user.createdAt = this->now();
        userId = user.id;
        this->users[userId] = user;
    }
    res.status = 200;
    res.set_content(compact(this->newSessionLocked(userId)), "application/json");
}

void FakeBackend::Impl::googleAuthorize(const Request &req, Response &res)
{
    auto fail = [&](const std::string &message) {
        writeError("google", res, {"invalid_request", message, 400});
    };
    const std::string redirect = req.get_param_value("redirect_uri");
    // QUrl gives port -1 when none is present, which the port > 0 test refuses.
    const QUrl redirectUrl(qs(redirect), QUrl::StrictMode);
    const QString host = redirectUrl.host();
    // Only loopback redirects: the code must never be handed to another host.
    if (!redirectUrl.isValid() || redirectUrl.scheme() != "http" || redirectUrl.port() <= 0 ||
        (host != "127.0.0.1" && host != "localhost" && host != "::1"))
        return fail("redirect_uri must be an http loopback address with a port");
    if (req.get_param_value("response_type") != "code")
        return fail("response_type must be code");
    if (req.get_param_value("client_id").empty())
        return fail("client_id is missing");
    const std::string state = req.get_param_value("state");
    if (state.empty())
        return fail("state is missing");
    if (req.get_param_value("nonce").empty())
        return fail("nonce is missing");
    if (req.get_param_value("code_challenge_method") != "S256")
        return fail("code_challenge_method must be S256");
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256: 256 bits / 6 rounds up
    // to 43.
    static const QRegularExpression challengeShape("^[A-Za-z0-9_-]{43}$");
    const QString challenge = qs(req.get_param_value("code_challenge"));
    if (!challengeShape.match(challenge).hasMatch())
        return fail("code_challenge must be the base64url SHA-256 of the verifier");

    // The signed-in Google account: login_hint picks a fixture account, else the first one.
    const QString hint = qs(req.get_param_value("login_hint"));
    // A login_hint matching no account, or none at all, leaves the first account; if several
    // match, the last one wins.
    const GoogleAccount *account = &this->googleAccounts.front();
    for (const GoogleAccount &a : this->googleAccounts)
        if (!hint.isEmpty() && a.email.compare(hint, Qt::CaseInsensitive) == 0)
            account = &a;

    // 24 random bytes give 32 base64url characters after the fixed prefix.
    const QString code = "4/" + crypto::randomToken(24);
    {
        std::lock_guard lock(this->m);
        this->authCodes[code] = {qs(req.get_param_value("client_id")),
                              qs(redirect),
                              challenge,
                              qs(req.get_param_value("nonce")),
                              qs(req.get_param_value("scope")),
                              account->sub,
                              this->now() + kAuthCodeLifetime,
                              false};
    }
    QUrl target = redirectUrl;
    // Any query already on the redirect URI is kept, and code, state and scope are appended
    // percent-encoded after it.
    QString query = target.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += '&';
    query += "code=" + QString::fromLatin1(QUrl::toPercentEncoding(code)) + "&state=" +
             QString::fromLatin1(QUrl::toPercentEncoding(qs(state))) + "&scope=" +
             QString::fromLatin1(QUrl::toPercentEncoding(qs(req.get_param_value("scope"))));
    target.setQuery(query, QUrl::StrictMode);
    res.set_redirect(target.toString(QUrl::FullyEncoded).toStdString(), 302);
}

void FakeBackend::Impl::googleToken(const Request &req, Response &res)
{
    auto fail = [&](const std::string &code, const std::string &message) {
        writeError("google", res, {code, message, 400});
    };
    if (req.get_param_value("grant_type") != "authorization_code")
        return fail("unsupported_grant_type", "grant_type must be authorization_code");
    const QString code = qs(req.get_param_value("code"));
    const QString verifier = qs(req.get_param_value("code_verifier"));
    std::lock_guard lock(this->m);
    auto it = this->authCodes.find(code);
    // Unknown, used and expired codes all get the same invalid_grant answer.
    if (it == this->authCodes.end() || it->second.used || it->second.expiresAt <= this->now())
        return fail("invalid_grant", "Malformed auth code.");
    AuthCode &grant = it->second;
    // An authorization code is spent by the first exchange attempt, right or wrong.
    grant.used = true;
    if (qs(req.get_param_value("client_id")) != grant.clientId)
        return fail("invalid_client", "The OAuth client was not found.");
    // Desktop clients that were issued a secret must send it beside the PKCE verifier.
    if (!this->options.googleClientSecret.empty()) {
        const std::string secret = req.get_param_value("client_secret");
        if (secret.empty())
            return fail("invalid_request", "client_secret is missing.");
        if (secret != this->options.googleClientSecret)
            return writeError("google", res, {"invalid_client", "Unauthorized", 401});
    }
    if (qs(req.get_param_value("redirect_uri")) != grant.redirectUri)
        return fail("redirect_uri_mismatch", "redirect_uri does not match the authorization");
    static const QRegularExpression verifierShape("^[A-Za-z0-9._~-]{43,128}$");
    // The verifier must be 43 to 128 unreserved characters, and the unpadded base64url of its
    // SHA-256 must equal the challenge stored at authorize time.
    if (!verifierShape.match(verifier).hasMatch() ||
        QString::fromLatin1(crypto::base64Url(crypto::sha256(verifier.toLatin1()))) !=
            grant.challenge)
        return fail("invalid_grant", "Invalid code verifier.");

    const GoogleAccount *account = nullptr;
    for (const GoogleAccount &a : this->googleAccounts)
        if (a.sub == grant.accountSub)
            account = &a;
    const qint64 issuedAt = this->now();
    // nonce is copied exactly as googleAuthorize received it, which idTokenGrant compares against
    // the hash of the nonce the client sends there.
    QJsonObject claims{{"iss", kGoogleIssuer},
                       {"azp", grant.clientId},
                       {"aud", grant.clientId},
                       {"sub", account->sub},
                       {"email", account->email},
                       {"email_verified", true},
                       {"name", account->name},
                       {"given_name", account->givenName},
                       {"picture", account->picture},
                       {"nonce", grant.nonce},
                       {"iat", static_cast<double>(issuedAt)},
                       {"exp", static_cast<double>(issuedAt + kGoogleTokenLifetime)}};
    QJsonObject answer{{"access_token", "ya29.fake-" + crypto::randomToken(24)},
                       {"expires_in", static_cast<double>(kGoogleTokenLifetime)},
                       {"scope", grant.scope},
                       {"token_type", "Bearer"},
                       {"id_token", crypto::signHs256(claims, this->googleSecret)}};
    res.status = 200;
    res.set_content(compact(answer), "application/json");
}

}  // namespace fakebackend
