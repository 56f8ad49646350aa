/*
 * Checks a release feed for a newer build and tells the user through dialogs. SoftwareUpdater owns
 * one Updater, feeds it the address of "appcast.xml" resolved against the product's base URL, and
 * mirrors its automatic-check switch and last-check date through signals. Updater::start validates
 * the feed address once, and each check needs it to have succeeded. check sends a single GET,
 * cancelling any request still pending. finish reads the body under a size cap, parses it and
 * picks the best update. It then calls the user driver and emits checkFinished with the outcome.
 * The standard driver shows non-modal message boxes that delete themselves when closed.
 */
#include "app/SoftwareUpdater.h"
#include "core/Network.h"

#include "core/Constants.h"
#include "core/Env.h"
#include "core/Log.h"
#include "api/QuorbelService.h"
#include "platform/Platform.h"

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>


// ---- User driver ----------------------------------------------------------------------------

UpdaterUserDriver::~UpdaterUserDriver() = default;

namespace {

QMessageBox* makeBox(const QString& title, const QString& text)
{
    auto* box = new QMessageBox;
    // The boxes are shown, not run with exec, so nothing else frees them: closing deletes them.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Quorbel"));
    // Versions and texts come from the feed: never let them be read as markup.
    box->setTextFormat(Qt::PlainText);
    // The title goes in the main text and the detail in the informative text under it.
    box->setText(title);
    box->setInformativeText(text);
    box->setIconPixmap(QIcon(QStringLiteral(":/images/AppIcon_128.svg")).pixmap(64, 64));
    return box;
}

} // namespace

// The background flag is ignored: a found update shows the same dialog whether or not the user
// asked.
void StandardUpdaterUserDriver::showUpdateFound(const AppcastItem& item, bool)
{
    QMessageBox* box = makeBox(QStringLiteral("A new version of Quorbel is available!"),
                               QStringLiteral("Quorbel %1 is now available—you have %2. Would you like to open its download page?")
                                   .arg(item.displayVersion(), appVersion()));
    QPushButton* download = box->addButton(QStringLiteral("Download"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Remind Me Later"), QMessageBox::RejectRole);
    const QUrl page = item.downloadPage();
    // An invalid page address leaves only "Remind Me Later" usable.
    download->setEnabled(page.isValid());
    QObject::connect(download, &QPushButton::clicked, box, [page] {
        // The release is fetched and installed by the user through the browser; the program
        // itself never downloads or runs anything.
        platform::current().workspace().openURL(page);
    });
    box->show();
    box->raise();
}

void StandardUpdaterUserDriver::showUpdateNotFound()
{
    QMessageBox* box = makeBox(QStringLiteral("You're up to date!"),
                               QStringLiteral("Quorbel %1 is currently the newest version available.").arg(appVersion()));
    box->addButton(QMessageBox::Ok);
    box->show();
    box->raise();
}

void StandardUpdaterUserDriver::showUpdaterError(const QString& message)
{
    QMessageBox* box = makeBox(QStringLiteral("Update Error!"), message);
    box->setIcon(QMessageBox::Warning);
    box->addButton(QMessageBox::Ok);
    box->show();
    box->raise();
}

// ---- Updater --------------------------------------------------------------------------------

Updater::Updater(std::function<QString()> feedURL, std::unique_ptr<UpdaterUserDriver> userDriver, QObject* parent)
    : QObject(parent)
    , m_feedURL(std::move(feedURL))
    , m_userDriver(std::move(userDriver))
    , m_network(network::createManager(this))
    , m_currentBuild(appBuild())
    , m_currentVersion(appVersion())
{
}

Updater::~Updater() = default;

bool Updater::start(QString* error)
{
    // The provider is read once here; a missing provider yields an empty, invalid address and
    // start fails.
    const QUrl url(m_feedURL ? m_feedURL() : QString());
    const QString scheme = url.scheme();
    // Plain http passes only when the environment is the test one; any other scheme, or an address
    // with no host, is refused.
    const bool allowed = scheme == QLatin1String("https") || (EnvInfo::current() == Env::test && scheme == QLatin1String("http"));
    if (!url.isValid() || url.host().isEmpty() || !allowed) {
        if (error)
            *error = QStringLiteral("The update feed address is not a secure web address");
        m_started = false;
        return false;
    }
    m_started = true;
    return true;
}

void Updater::setAutomaticallyChecksForUpdates(bool value)
{
    if (m_automaticallyChecks == value)
        return;
    m_automaticallyChecks = value;
    Q_EMIT automaticallyChecksForUpdatesChanged(value);
}

void Updater::setCurrentVersion(const QString& build, const QString& shortVersion)
{
    m_currentBuild = build;
    m_currentVersion = shortVersion;
}

void Updater::setUserDriver(std::unique_ptr<UpdaterUserDriver> driver)
{
    m_userDriver = std::move(driver);
}

// check is reached only after start succeeded, since m_started is set on that path alone.
void Updater::checkForUpdatesInBackground()
{
    // The switch turns the unattended checks off; the user can still ask.
    if (!m_automaticallyChecks)
        return;
    check(false);
}

void Updater::checkForUpdates()
{
    check(true);
}

void Updater::check(bool userInitiated)
{
    if (!m_started) {
        QLOG_WARNING(QStringLiteral("Update check skipped: the updater did not start"));
        if (userInitiated && m_userDriver)
            m_userDriver->showUpdaterError(QStringLiteral("An error occurred in retrieving update information. Please try again later."));
        Q_EMIT checkFinished(Outcome::failed);
        return;
    }
    if (m_pending) {
        // A newer check replaces the one still running; the old answer is dropped.
        m_pending->setProperty("quorbelSuperseded", true);
        // Marked before aborting, so finish, which the abort brings about, returns early without
        // touching the last-check date or emitting an outcome.
        m_pending->abort();
    }
    QNetworkRequest request = network::request(QUrl(m_feedURL()));
    request.setRawHeader("Accept", "application/rss+xml, application/xml, text/xml");
    if (m_configure)
        m_configure(request);
    QNetworkReply* reply = m_network->get(request);
    m_pending = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // The cap is 1048576 bytes: once 1048577 have arrived the reply is marked and aborted, and
        // finish reports it as too large.
        if (received > maximumFeedSize) {
            reply->setProperty("quorbelTooLarge", true);
            reply->abort();
        }
    });
    // The reply is the context of the progress connection, so it ends when the reply is deleted.
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finish(reply, userInitiated); });
}

void Updater::finish(QNetworkReply* reply, bool userInitiated)
{
    // Deferred because this runs inside the reply's own finished signal.
    reply->deleteLater();
    // Cleared only when it is still this reply, so a superseded reply finishing late cannot forget
    // the newer pending one.
    if (m_pending == reply)
        m_pending = nullptr;
    if (reply->property("quorbelSuperseded").toBool())
        return;
    // Recorded for failures as well as successes; only superseded replies leave the date alone.
    m_lastCheck = QDateTime::currentDateTimeUtc();
    Q_EMIT lastUpdateCheckDateChanged();

    QString error;
    std::optional<QList<AppcastItem>> items;
    if (reply->property("quorbelTooLarge").toBool()) {
        error = QStringLiteral("the feed is too large");
    } else if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
    } else {
        // Reading one byte past the cap catches a body over the limit that the progress handler
        // did not abort, for example exactly 1048577 bytes.
        const QByteArray body = reply->read(maximumFeedSize + 1);
        if (body.size() > maximumFeedSize)
            error = QStringLiteral("the feed is too large");
        else
            items = Appcast::parse(body, &error);
    }
    // Parse failures also land here, with the parser's message in error.
    if (!items) {
        QLOG_ERROR(QStringLiteral("Update check failed: ") + error);
        if (userInitiated && m_userDriver)
            m_userDriver->showUpdaterError(QStringLiteral("An error occurred in retrieving update information. Please try again later."));
        Q_EMIT checkFinished(Outcome::failed);
        return;
    }
    // The feed is compared against the build string, not the short version.
    const auto update = Appcast::bestUpdate(*items, m_currentBuild);
    if (update) {
        QLOG_INFO(QStringLiteral("A newer version is available: ") + update->displayVersion());
        if (m_userDriver)
            m_userDriver->showUpdateFound(*update, userInitiated);
        Q_EMIT checkFinished(Outcome::updateFound);
        return;
    }
    QLOG_INFO(QStringLiteral("The program is up to date"));
    if (userInitiated && m_userDriver)
        m_userDriver->showUpdateNotFound();
    Q_EMIT checkFinished(Outcome::noUpdate);
}

// ---- SoftwareUpdater ------------------------------------------------------------------------

QUrl SoftwareUpdater::defaultBaseURL()
{
    return baseURL();
}

SoftwareUpdater& SoftwareUpdater::shared()
{
    // Created on the first call over the default base URL and never destroyed.
    static SoftwareUpdater* updater = new SoftwareUpdater(defaultBaseURL());
    return *updater;
}

std::unique_ptr<SoftwareUpdater> SoftwareUpdater::create(const QUrl& baseURL)
{
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<SoftwareUpdater>(new SoftwareUpdater(baseURL));
}

SoftwareUpdater::SoftwareUpdater(const QUrl& baseURL)
    : m_appcastURL(baseURL.resolved(QUrl(QStringLiteral("appcast.xml"))))
{
    // The checker reads feedURLString on each start; it is a child of this object and is destroyed
    // with it.
    m_updater = new Updater([this] { return feedURLString(); }, std::make_unique<StandardUpdaterUserDriver>(), this);
    // Mirror the checker's switch and last-check date; a change made through the checker
    // comes back here, and the setter writes it through again (a no-op for equal values).
    m_automaticallyChecksForUpdates = m_updater->automaticallyChecksForUpdates();
    // When the updater reports a value the mirror already holds, nothing runs, which ends the
    // round trip that setAutomaticallyChecksForUpdates starts through the updater.
    connect(m_updater, &Updater::automaticallyChecksForUpdatesChanged, this, [this](bool value) {
        if (value != m_automaticallyChecksForUpdates)
            setAutomaticallyChecksForUpdates(m_updater->automaticallyChecksForUpdates());
    });
    connect(m_updater, &Updater::lastUpdateCheckDateChanged, this, [this] {
        m_lastUpdateCheckDate = m_updater->lastUpdateCheckDate();
        Q_EMIT lastUpdateCheckDateChanged();
    });
    // A failure to start is dropped; the checks then report their failure themselves.
    m_updater->start();
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool value)
{
    const bool changed = value != m_automaticallyChecksForUpdates;
    // The mirror is updated before the write-through, so the updater's signal that follows finds
    // equal values and does not call back in.
    m_automaticallyChecksForUpdates = value;
    if (m_updater)
        m_updater->setAutomaticallyChecksForUpdates(value);
    if (changed)
        Q_EMIT automaticallyChecksForUpdatesChanged(value);
}

void SoftwareUpdater::checkForUpdatesInBackground()
{
    // Counted and announced even when the updater then skips the check because the switch is off.
    ++m_backgroundCheckCount;
    QLOG_INFO(QStringLiteral("Checking for updates"));
    Q_EMIT backgroundCheckStarted();
    if (m_updater)
        m_updater->checkForUpdatesInBackground();
}

void SoftwareUpdater::checkForUpdates()
{
    if (!m_updater)
        return;
    m_updater->checkForUpdates();
    // The check has only sent its request here; its dialog appears later, when the reply finishes.
    platform::current().application().activate();
}
