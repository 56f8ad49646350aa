#pragma once

#include "core/Constants.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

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

    // Where the bearer token comes from: the program installs a function that reads the
    // signed-in session (tests put a token of the fake backend here). Without one, or when it
    // gives the empty text, requests go without a token.
    static void setAccessTokenProvider(std::function<QString()> provider);
    // The current token from the installed provider; empty when there is none.
    static QString accessToken();

private:
    explicit QuorbelService(Case kind) : m_case(kind) {}
    Case m_case;
    double m_rating = 0;
    QString m_text; // the feedback content or the text to analyse
};
