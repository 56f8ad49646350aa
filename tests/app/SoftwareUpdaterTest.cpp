/*
 * Tests the update checker in two layers. The Appcast tests call the static version comparison,
 * the feed parser, the best-update choice and the download-page rule directly, with fixed inputs.
 * The SoftwareUpdaterTest fixture starts a fake backend over TLS and creates the updater against
 * its URL. It swaps in a RecordingDriver, so every outcome shown to the user lands in a list,
 * marks the running build as version 1 shown as 1.0.0, and makes each request trust the backend's
 * own certificate authority. Each check is then awaited through checkFinished and judged by its
 * outcome, the driver's record and the backend's request log.
 */
#include "app/SoftwareUpdater.h"
#include "support/FakeDesktop.h"

#include "FakeBackend.h"
#include "support/FakeBackendServer.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

// The comparison is expected to return exactly -1, 0 or 1. Each case also runs with its arguments
// swapped and must give the negated value.
TEST(AppcastTest, VersionsCompareByTheirParts)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers, not as text, so 1.10 comes after 1.9 and 10 after 9. A missing
    // trailing part equals 0, so 2 equals 2.0. A letter suffix puts a version before its plain
    // form, b2 comes before b10, and the empty string comes before 1.
    const Case cases[] = {
        {"1", "2", -1},       {"2", "1", 1},         {"1.10", "1.9", 1},  {"2", "2.0", 0},
        {"2.0.1", "2.0", 1},  {"1.0b2", "1.0", -1},  {"1.0b2", "1.0b10", -1}, {"10", "9", 1},
        {"1.0.0", "1.0.0", 0}, {"", "1", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Appcast::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Appcast::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(AppcastTest, VersionsCompareToTheEndOfTheLongerOne)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.5", "1", 1},
        {"2.0.1", "2", 1},
        {"1.0b2", "1", -1},
        {"1.0.0.0", "1", 0},
        {"1.0.0.1", "1.0", 1},
        {"1.0a", "1", -1},
        {"99999999999999999999", "99999999999999999998", 1},
        {"1.123456789012345678901234567890", "1.123456789012345678901234567889", 1},
        {"000000000000000000000000000001", "1", 0},
        {"18446744073709551616", "1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Appcast::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Appcast::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    // An update from build "1" to "1.0.5" is offered.
    AppcastItem newer;
    newer.version = QStringLiteral("1.0.5");
    // value_or yields an empty item when bestUpdate finds nothing, so a missing update fails the
    // comparison and never dereferences an empty optional.
    EXPECT_EQ(Appcast::bestUpdate({newer}, QStringLiteral("1")).value_or(AppcastItem{}).version, "1.0.5");
}

// The comparison is an ordering: antisymmetric and transitive over every pair and triple.
TEST(AppcastTest, VersionComparisonIsAnOrdering)
{
    // A mixed list of 35 versions: plain, zero-padded, suffixed, uppercase, prefixed, empty,
    // double-dotted, dashed and oversized.
    const QStringList versions{
        "", "0", "1", "01", "1.0", "1.0.0", "1.0.5", "1.0b2", "1.0b10", "1.0B2", "1.0a", "1b", "1.1", "1.9", "1.10",
        "2", "2.0", "2.0.1", "2a", "10", "9", "a", "b", "1.0rc1", "1-beta", "1.0.0.0.1", "99999999999999999999",
        "100000000000000000000", "1..2", "1.2", "v1.2", "1.2.3-4", "1.2.3.4", "x.y", "0.0.0"};
    // Reduces a comparison result to -1, 0 or 1, so only its direction is checked here.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // Every ordered triple is checked, 35 cubed or 42875 in all, along with each pair's
    // antisymmetry and each version's equality with itself.
    for (const QString& a : versions) {
        EXPECT_EQ(Appcast::compareVersions(a, a), 0) << a.toStdString();
        for (const QString& b : versions) {
            const int ab = Appcast::compareVersions(a, b);
            EXPECT_EQ(sign(ab), -sign(Appcast::compareVersions(b, a))) << a.toStdString() << " vs " << b.toStdString();
            for (const QString& c : versions) {
                const int bc = Appcast::compareVersions(b, c);
                const int ac = Appcast::compareVersions(a, c);
                // Transitivity: if a is at most b and b is at most c, then a must be at most c.
                if (ab <= 0 && bc <= 0) {
                    EXPECT_LE(ac, 0) << a.toStdString() << " <= " << b.toStdString() << " <= " << c.toStdString();
                }
                // Equality must chain as well; for example 1, 1.0 and 1.0.0 all equal one another.
                if (ab == 0 && bc == 0) {
                    EXPECT_EQ(ac, 0) << a.toStdString() << " == " << b.toStdString() << " == " << c.toStdString();
                }
            }
        }
    }
}

TEST(AppcastTest, ReadsItemsFromElementsAndEnclosureAttributes)
{
    // The three items carry their versions in different ways. The first uses child elements plus a
    // link, the second uses attributes on the enclosure and has no link, and the third has a
    // version but neither link nor enclosure.
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
 <channel><title>Quorbel</title>
  <item><title>Version 1.2.0</title><link>https://quorbel.app/download</link>
   <sparkle:version>12</sparkle:version><sparkle:shortVersionString>1.2.0</sparkle:shortVersionString>
   <enclosure url="https://quorbel.app/q-1.2.0.tar.gz" length="0" type="application/octet-stream"/></item>
  <item><title>Version 1.3.0</title>
   <enclosure url="https://quorbel.app/q-1.3.0.tar.gz" sparkle:version="13" sparkle:shortVersionString="1.3.0"/></item>
  <item><title>Old</title><sparkle:version>3</sparkle:version></item>
 </channel></rss>)";
    QString error;
    const auto items = Appcast::parse(feed, &error);
    ASSERT_TRUE(items) << error.toStdString();
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ(items->at(0).version, "12");
    EXPECT_EQ(items->at(0).shortVersionString, "1.2.0");
    // With a link, the download page is the link, not the enclosure. With only an enclosure, the
    // enclosure URL is the page.
    EXPECT_EQ(items->at(0).downloadPage(), QUrl("https://quorbel.app/download"));
    EXPECT_EQ(items->at(1).version, "13");
    EXPECT_EQ(items->at(1).shortVersionString, "1.3.0");
    EXPECT_EQ(items->at(1).downloadPage(), QUrl("https://quorbel.app/q-1.3.0.tar.gz"));

    // bestUpdate picks the highest item above the current version, 13 here over 12 and 3. It
    // returns nothing when the current version equals or passes every item.
    EXPECT_EQ(Appcast::bestUpdate(*items, "5")->version, "13");
    EXPECT_EQ(Appcast::bestUpdate(*items, "12")->version, "13");
    EXPECT_FALSE(Appcast::bestUpdate(*items, "13"));
    EXPECT_FALSE(Appcast::bestUpdate(*items, "100"));
}

TEST(AppcastTest, RejectsWhatIsNotAFeedAndPagesThatAreNotWebPages)
{
    // An HTML page, a truncated feed and empty input each parse to no value.
    EXPECT_FALSE(Appcast::parse("<html><body>502</body></html>"));
    EXPECT_FALSE(Appcast::parse("<rss><channel><item>"));
    EXPECT_FALSE(Appcast::parse(""));

    // Neither a file: link nor a javascript: enclosure is offered as the download page. Once the
    // enclosure is an https URL, it is offered.
    AppcastItem item;
    item.link = QUrl("file:///usr/bin/true");
    item.enclosureURL = QUrl("javascript:alert(1)");
    EXPECT_TRUE(item.downloadPage().isEmpty());
    item.enclosureURL = QUrl("https://quorbel.app/get");
    EXPECT_EQ(item.downloadPage(), QUrl("https://quorbel.app/get"));
}

namespace {

// Records each call the updater makes to the user in order, as a kind, a version or message, and a
// flag. It keeps the last offered item, so a test can inspect its download page.
class RecordingDriver final : public UpdaterUserDriver {
public:
    struct Shown {
        QString what;
        QString version;
        bool userInitiated = false;
    };
    void showUpdateFound(const AppcastItem& item, bool userInitiated) override
    {
        shown.push_back({"found", item.displayVersion(), userInitiated});
        lastItem = item;
    }
    // The not-found and error calls carry no user-initiated flag, so they are recorded with it set
    // to true.
    void showUpdateNotFound() override { shown.push_back({"notFound", {}, true}); }
    // The error message is kept in the version field of the record.
    void showUpdaterError(const QString& message) override { shown.push_back({"error", message, true}); }
    std::vector<Shown> shown;
    AppcastItem lastItem;
};

} // namespace

// PlatformFake supplies the fake desktop, whose application counts activations.
class SoftwareUpdaterTest : public PlatformFake {
protected:
    void SetUp() override
    {
        // The base class sets up the fake platform first. The backend fixture must have started
        // before its URL is read.
        PlatformFake::SetUp();
        ASSERT_TRUE(fixture.started());
        updater = SoftwareUpdater::create(QUrl(QString::fromStdString(backend.backendUrl())));
        auto owned = std::make_unique<RecordingDriver>();
        // The updater takes ownership of the driver; the raw pointer kept here stays valid while
        // the updater lives.
        driver = owned.get();
        updater->updater()->setUserDriver(std::move(owned));
        // Sets the running build's version to 1, shown as 1.0.0, which each feed item is compared
        // against.
        updater->updater()->setCurrentVersion("1", "1.0.0");
        // The CA is read once from the fake backend's path and captured by value. Every request
        // then gets a TLS setup that trusts it.
        const auto authority = QSslCertificate::fromPath(QString::fromStdString(fakebackend::FakeBackend::defaultCaPath()));
        updater->updater()->setRequestConfigurator([authority](QNetworkRequest& request) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(authority);
            request.setSslConfiguration(tls);
        });
    }

    // The spy is armed before start() runs, so a signal emitted synchronously inside start() is
    // not missed. It waits up to 10 seconds; without a signal the outcome is reported as failed,
    // after the EXPECT has recorded the timeout.
    Updater::Outcome waitForOutcome(std::function<void()> start)
    {
        QSignalSpy finished(updater->updater(), &Updater::checkFinished);
        start();
        EXPECT_TRUE(finished.wait(10000));
        return finished.isEmpty() ? Updater::Outcome::failed : finished.first().first().value<Updater::Outcome>();
    }

    FakeBackendServer fixture;
    // A reference into the fixture member, declared after it, so the fixture is constructed first.
    fakebackend::FakeBackend& backend = fixture.server;
    std::unique_ptr<SoftwareUpdater> updater;
    RecordingDriver* driver = nullptr;
};

TEST_F(SoftwareUpdaterTest, TheFeedIsAppcastXmlAtTheRootOfTheWebHost)
{
    // The feed URL is the given host with /appcast.xml appended at its root.
    EXPECT_EQ(updater->feedURLString(), QString::fromStdString(backend.backendUrl()) + "/appcast.xml");
    const auto production = SoftwareUpdater::create(QUrl("https://quorbel.app"));
    EXPECT_EQ(production->feedURLString(), "https://quorbel.app/appcast.xml");
    EXPECT_TRUE(production->updater()->isStarted());
    // A feed that is not https is refused: the checks then only report failure.
    const auto plain = SoftwareUpdater::create(QUrl("ftp://quorbel.app"));
    EXPECT_FALSE(plain->updater()->isStarted());
}

TEST_F(SoftwareUpdaterTest, ABackgroundCheckSpeaksOnlyOfANewerRelease)
{
    // With the backend's default feed, a background check finds no update. The driver is not
    // called, yet the check date is set and one feed request is logged.
    EXPECT_EQ(waitForOutcome([&] { updater->checkForUpdatesInBackground(); }), Updater::Outcome::noUpdate);
    EXPECT_TRUE(driver->shown.empty());
    EXPECT_TRUE(updater->lastUpdateCheckDate().has_value());
    EXPECT_EQ(backend.recordedRequests("appcast").size(), 1u);

    backend.setLatestVersion("1.1.0", "2");
    // Once the backend offers 1.1.0, the driver is called once, with userInitiated false and the
    // display version 1.1.0.
    EXPECT_EQ(waitForOutcome([&] { updater->checkForUpdatesInBackground(); }), Updater::Outcome::updateFound);
    ASSERT_EQ(driver->shown.size(), 1u);
    EXPECT_EQ(driver->shown[0].what, "found");
    EXPECT_EQ(driver->shown[0].version, "1.1.0");
    EXPECT_FALSE(driver->shown[0].userInitiated);
    // The release is offered as its page, never fetched: the only request was the feed.
    EXPECT_EQ(driver->lastItem.downloadPage().path(), "/download");
    EXPECT_TRUE(backend.recordedRequests("appcast").size() == 2u);
    EXPECT_EQ(backend.recordedRequests().size(), 2u);
}

TEST_F(SoftwareUpdaterTest, ACheckOnRequestShowsEveryOutcomeAndBringsTheProgramForward)
{
    // Asked for by the user, the check shows "not found" and activates the application exactly
    // once.
    EXPECT_EQ(waitForOutcome([&] { updater->checkForUpdates(); }), Updater::Outcome::noUpdate);
    ASSERT_EQ(driver->shown.size(), 1u);
    EXPECT_EQ(driver->shown[0].what, "notFound");
    EXPECT_EQ(desktop->application().activateCount(), 1);

    // The feed endpoint answers 200 with an HTML body. The parse fails, so the outcome is failed
    // and the driver shows an error.
    fakebackend::EndpointOverride broken;
    broken.kind = fakebackend::EndpointOverride::Kind::Raw;
    broken.status = 200;
    broken.body = "<html>maintenance</html>";
    broken.contentType = "text/html";
    backend.setEndpointOverride("appcast", broken);
    EXPECT_EQ(waitForOutcome([&] { updater->checkForUpdates(); }), Updater::Outcome::failed);
    ASSERT_EQ(driver->shown.size(), 2u);
    EXPECT_EQ(driver->shown[1].what, "error");

    // In the background the same failure is only logged.
    EXPECT_EQ(waitForOutcome([&] { updater->checkForUpdatesInBackground(); }), Updater::Outcome::failed);
    // The background failure adds no record, so the driver still holds only the two earlier ones.
    EXPECT_EQ(driver->shown.size(), 2u);
}

TEST_F(SoftwareUpdaterTest, TheAutomaticCheckSwitchIsMirrored)
{
    // The mirror signals each change of the switch, from either side.
    QSignalSpy mirrored(updater.get(), &SoftwareUpdater::automaticallyChecksForUpdatesChanged);
    updater->setAutomaticallyChecksForUpdates(false);
    // Setting the switch on the mirror passes it on to the checker.
    EXPECT_FALSE(updater->updater()->automaticallyChecksForUpdates());
    // Switched off, the background check asks nothing.
    updater->checkForUpdatesInBackground();
    // processEvents gives any request that was started the chance to reach the backend before its
    // log is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.recordedRequests("appcast").empty());

    // A change made on the checker itself comes back to the mirror.
    updater->updater()->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    // Two signals: one for switching off through the mirror, one for switching on through the
    // checker.
    EXPECT_EQ(mirrored.size(), 2);
}

TEST_F(SoftwareUpdaterTest, AnUntrustedCertificateFailsTheCheck)
{
    // Only the system's authorities: the fake backend's certificate is not among them.
    updater->updater()->setRequestConfigurator([](QNetworkRequest& request) {
        QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
        systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
        request.setSslConfiguration(systemOnly);
    });
    // Without the fake CA the TLS handshake fails. A check asked for by the user then shows an
    // error.
    EXPECT_EQ(waitForOutcome([&] { updater->checkForUpdates(); }), Updater::Outcome::failed);
    ASSERT_EQ(driver->shown.size(), 1u);
    EXPECT_EQ(driver->shown[0].what, "error");
}
