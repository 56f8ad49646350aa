#pragma once

#include "app/AppcastItem.h"

#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// How the updater talks to the user. It only tells and offers the download page: it never
// downloads or runs anything itself.
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver();
    // A newer release exists. `userInitiated` is false for the quiet background check.
    virtual void showUpdateFound(const AppcastItem& item, bool userInitiated) = 0;
    // The user asked and the program is current.
    virtual void showUpdateNotFound() = 0;
    // The user asked and the feed could not be read (background failures are only logged).
    virtual void showUpdaterError(const QString& message) = 0;
};

// The dialogs of the update check; "Download" opens the release's page in the browser.
class StandardUpdaterUserDriver final : public UpdaterUserDriver {
public:
    void showUpdateFound(const AppcastItem& item, bool userInitiated) override;
    void showUpdateNotFound() override;
    void showUpdaterError(const QString& message) override;
};

// The update checker: reads the feed at the address its delegate gives and compares the
// newest release with this build.
class Updater : public QObject {
    Q_OBJECT
public:
    enum class Outcome { updateFound, noUpdate, failed };
    Q_ENUM(Outcome)

    Updater(std::function<QString()> feedURL, std::unique_ptr<UpdaterUserDriver> userDriver, QObject* parent = nullptr);
    ~Updater() override;

    // Checks that the feed address is a usable https (or, in test builds, http) address.
    bool start(QString* error = nullptr);
    bool isStarted() const { return m_started; }

    // Quiet: the user hears only of a newer release.
    void checkForUpdatesInBackground();
    // Asked for by the user: every outcome is shown.
    void checkForUpdates();

    bool automaticallyChecksForUpdates() const { return m_automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool value);
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastCheck; }

    // The build and version this program is compared as (tests change them).
    void setCurrentVersion(const QString& build, const QString& shortVersion);
    // Adjusts each feed request (the backend client's TLS settings, test certificates).
    void setRequestConfigurator(std::function<void(QNetworkRequest&)> configure) { m_configure = std::move(configure); }
    void setUserDriver(std::unique_ptr<UpdaterUserDriver> driver);
    UpdaterUserDriver* userDriver() const { return m_userDriver.get(); }

    // The feed is small; anything larger is not a feed.
    static constexpr qint64 maximumFeedSize = 1024 * 1024;

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged(bool value);
    void lastUpdateCheckDateChanged();
    void checkFinished(Updater::Outcome outcome);

private:
    void check(bool userInitiated);
    void finish(QNetworkReply* reply, bool userInitiated);

    std::function<QString()> m_feedURL;
    std::unique_ptr<UpdaterUserDriver> m_userDriver;
    QNetworkAccessManager* m_network;
    QString m_currentBuild;
    QString m_currentVersion;
    std::function<void(QNetworkRequest&)> m_configure;
    QPointer<QNetworkReply> m_pending;
    bool m_started = false;
    bool m_automaticallyChecks = true;
    std::optional<QDateTime> m_lastCheck;
};

// Connects the program to the update checker: it answers the feed address ("appcast.xml" on
// the product's web host), mirrors two of the checker's settings and serves the two checks.
class SoftwareUpdater : public QObject {
    Q_OBJECT
public:
    static SoftwareUpdater& shared();

    Updater* updater() const { return m_updater; }
    QUrl appcastURL() const { return m_appcastURL; }
    // The feed address the checker asks for.
    QString feedURLString() const { return m_appcastURL.toString(QUrl::FullyEncoded); }

    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void setAutomaticallyChecksForUpdates(bool value);
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastUpdateCheckDate; }

    // The launch sequence's check, 30 s after the services start: quiet.
    void checkForUpdatesInBackground();
    // The menu's "Check for Updates": shows every outcome, then brings the program forward.
    void checkForUpdates();
    int backgroundCheckCount() const { return m_backgroundCheckCount; }

    // The web host every address of the product is resolved against (test builds: the fake
    // backend); tests point the shared instance at another one.
    static QUrl defaultBaseURL();
    // A new instance over `baseURL` (tests).
    static std::unique_ptr<SoftwareUpdater> create(const QUrl& baseURL);

Q_SIGNALS:
    void backgroundCheckStarted();
    void automaticallyChecksForUpdatesChanged(bool value);
    void lastUpdateCheckDateChanged();

private:
    explicit SoftwareUpdater(const QUrl& baseURL);

    Updater* m_updater = nullptr;
    QUrl m_appcastURL;
    bool m_automaticallyChecksForUpdates = true;
    std::optional<QDateTime> m_lastUpdateCheckDate;
    int m_backgroundCheckCount = 0;
};
