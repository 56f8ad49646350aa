#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The product's web base URL: "https://" + the web host, no port, no path. Test builds use
// https://127.0.0.1:3000 (the port may be moved by QUORBEL_BACKEND_PORT so tests can run
// side by side; production builds never read it). Computed on every read.
QUrl baseURL();

// The public key of the hosted auth service, as the build carries it under
// "supabase_ANON_KEY" ("supabase_ANON_KEY_test" in test builds). A build without one
// logs the fault at each read and gives the empty text.
QString authAnonKey();

// One backend endpoint with its payload: everything needed to build its request.
class QuorbelService {
public:
    enum class Case { sendFeedback, analyzeContextData, promptTemplates, aiModels, launcherMenus, userPlan };

    static QuorbelService sendFeedback(double rating, const QString& content);
    static QuorbelService analyzeContextData(const QString& text);
    static QuorbelService promptTemplates();
    static QuorbelService aiModels();
    static QuorbelService launcherMenus();
    static QuorbelService userPlan();

    Case kind() const { return m_case; }
    QUrl baseURL() const { return ::baseURL(); }
    QString path() const;
    // "POST" for the two endpoints with a body, "GET" for the others.
    QByteArray method() const;
    // The compact JSON body of the POST endpoints; none for the GETs.
    std::optional<QByteArray> task() const;
    // The four headers, read afresh: "Content-type", "Authorization", "X-App-Version",
    // "X-App-Build". Without a session "Authorization" is empty.
    QMap<QByteArray, QByteArray> headers() const;
    // baseURL + path; no query.
    QUrl url() const;

    // The bearer token source. By default the access token of AuthService's current session;
    // tests that run without the auth service put a token of the fake backend here. An empty
    // function restores the default.
    static void setAccessTokenSourceForTesting(std::function<QString()> source);

private:
    explicit QuorbelService(Case kind) : m_case(kind) {}
    Case m_case;
    double m_rating = 0;
    QString m_text; // the feedback content or the text to analyse
};
