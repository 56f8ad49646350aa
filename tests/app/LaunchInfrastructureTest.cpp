/*
 * Exercises the launch-time pieces through their public calls: environment parsing, bundle
 * constants, the first-launch flag, the user-defaults store, file logging, URL argument filtering,
 * the single-instance hand-over and crash reporting. Several of these keep process-wide state: the
 * standard user-defaults store, the log destinations and minimum level, and the crash reporter.
 * The tests that touch that state clear or reset it before asserting, and put back what later
 * tests depend on.
 */
#include "core/Constants.h"
#include "app/CrashReporter.h"
#include "core/Env.h"
#include "core/Log.h"
#include "app/QuorbelApp.h"
#include "app/SingleInstance.h"
#include "core/UserDefaults.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

TEST(Env, RawValuesAreExact)
{
    // Only the exact lowercase raw strings match, so a differently cased name or an empty string
    // gives an empty optional rather than some fallback environment.
    EXPECT_EQ(EnvInfo::fromRawValue(QStringLiteral("test")), Env::test);
    EXPECT_EQ(EnvInfo::fromRawValue(QStringLiteral("production")), Env::production);
    EXPECT_FALSE(EnvInfo::fromRawValue(QStringLiteral("Production")).has_value());
    EXPECT_FALSE(EnvInfo::fromRawValue(QString()).has_value());
    EXPECT_EQ(EnvInfo::allCases(), (QList<Env>{Env::test, Env::production}));
    // The suite is built as a test build.
    EXPECT_EQ(EnvInfo::current(), Env::test);
}

TEST(AppConstants, BundleValues)
{
    EXPECT_EQ(appBundleIdentifier(), QStringLiteral("app.quorbel.Quorbel"));
    // The text is compared with the same format filled from appVersion and appBuild, so the two
    // non-empty checks below are what stop it passing as "Version  ()".
    EXPECT_EQ(appVersionText(), QStringLiteral("Version %1 (%2)").arg(appVersion(), appBuild()));
    EXPECT_FALSE(appVersion().isEmpty());
    EXPECT_FALSE(appBuild().isEmpty());
    // Only suffixes are compared because the base directories depend on the platform and home
    // folder; support is named after the bundle identifier, the cache folder after the lowercase
    // program name.
    EXPECT_TRUE(applicationSupportDirectory().endsWith(QStringLiteral("/app.quorbel.Quorbel")));
    EXPECT_TRUE(applicationCacheDirectory().endsWith(QStringLiteral("/quorbel")));
}

TEST(AppConstants, FirstLaunchFlagIsStoredWhenFirstRead)
{
    // With the store cleared the flag is absent, so the first read reports a first launch and
    // stores the flag at once; after the reset drops the cached answer, the stored flag makes the
    // next read false.
    UserDefaults::standard().clear();
    resetFirstLaunchForTesting();
    EXPECT_TRUE(isFirstLaunch());
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("ZQ_hasLaunched")));
    EXPECT_TRUE(isFirstLaunch());  // computed once per process
    resetFirstLaunchForTesting();  // the next launch
    EXPECT_FALSE(isFirstLaunch());
}

TEST(UserDefaultsStore, BoolOrDefault)
{
    auto& defaults = UserDefaults::standard();
    defaults.clear();
    // With the key absent the given default comes back in both directions; once set, the stored
    // value wins against the opposite default, a stored false included.
    EXPECT_TRUE(defaults.boolOrDefault(QStringLiteral("k"), true));
    EXPECT_FALSE(defaults.boolOrDefault(QStringLiteral("k"), false));
    defaults.setBool(QStringLiteral("k"), false);
    EXPECT_FALSE(defaults.boolOrDefault(QStringLiteral("k"), true));
    defaults.setBool(QStringLiteral("k"), true);
    EXPECT_TRUE(defaults.boolOrDefault(QStringLiteral("k"), false));

    // Values survive a new store on the same file (a later launch).
    UserDefaults reopened(defaults.filePath());
    // A separate store built from the same file path sees true, which shows setBool reached the
    // file and not only memory.
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("k")));
}

TEST(Logging, FileLinesCarryLevelCallerAndCalendarYearAndAreOwnerOnly)
{
    QTemporaryDir dir;
    // Both parent folders are missing, so addFileDestination has to create them; it returns the
    // path it uses, and an empty result means no destination was set up.
    const QString path = Log::addFileDestination(dir.filePath(QStringLiteral("nested/deeper/quorbel.log")));
    ASSERT_FALSE(path.isEmpty());
    QLOG_WARNING(QStringLiteral("disk almost full"));
    QLOG_DEBUG(QStringLiteral("debug line"));
    // Flushing before removing the destination gets buffered lines onto disk before the file is
    // read, and removing it keeps later tests out of this temporary file.
    Log::flush();
    Log::removeAllDestinations();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("[WARNING]")));
    EXPECT_TRUE(content.contains(QStringLiteral("disk almost full")));
    EXPECT_TRUE(content.contains(QStringLiteral("LaunchInfrastructureTest.cpp")));
    EXPECT_TRUE(content.contains(QStringLiteral("debug line")));
    // The file's first line starts with "[" and the current year followed by a dash.
    EXPECT_TRUE(content.startsWith(QStringLiteral("[%1-").arg(QDate::currentDate().year())));
    // Masking with the group and other read/write bits must leave nothing set: only the owner may
    // read or write the log.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
}

TEST(Logging, LinesWrittenBeforeAnyDestinationReachTheFirstOne)
{
    // Services created ahead of the launch sequence log before logging is set up.
    Log::removeAllDestinations();
    // With early lines kept, output written while no destination exists is held and handed to the
    // first destination added, ahead of newer lines; switching it off at the end stops later tests
    // from buffering.
    Log::setKeepsEarlyLines(true);
    QLOG_WARNING(QStringLiteral("written early"));
    QTemporaryDir dir;
    const QString path = Log::addFileDestination(dir.filePath(QStringLiteral("early.log")));
    QLOG_INFO(QStringLiteral("written later"));
    Log::flush();
    Log::removeAllDestinations();
    Log::setKeepsEarlyLines(false);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline, so the count is of written
    // lines only.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[WARNING]")) && lines[0].contains(QStringLiteral("written early")));
    // The replayed line still names this source file, so the caller is recorded when the line is
    // written, not when it is replayed.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("LaunchInfrastructureTest.cpp")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("written later")));
}

TEST(Logging, MessagesAreNotEvaluatedWhenNoLineIsWritten)
{
    // The level gate sits in front of the message expression: with debug lines off, a debug
    // message is never built, while an info message still is.
    const Log::Level before = Log::minimumLevel();
    // The level is process-wide, which is why the earlier value is saved above and restored at the
    // end.
    Log::setMinimumLevel(Log::Level::info);
    int evaluated = 0;
    auto message = [&] {
        ++evaluated;
        return QStringLiteral("x");
    };
    QLOG_DEBUG(message());
    // The lambda counts its calls: zero after the debug macro shows the argument was skipped, and
    // one after the info macro shows it ran exactly once.
    EXPECT_EQ(evaluated, 0);
    QLOG_INFO(message());
    EXPECT_EQ(evaluated, 1);
    Log::setMinimumLevel(before);
}

TEST(UrlArguments, OnlyQuorbelUrlsAreTaken)
{
    // Only the two quorbel-scheme entries are expected, in their original order; the program name,
    // the option and the https URL are dropped, and "quorbel:" without slashes still counts.
    const QStringList arguments{QStringLiteral("quorbel"), QStringLiteral("quorbel://x?status=updated"),
                                QStringLiteral("--flag"), QStringLiteral("https://example.com"),
                                QStringLiteral("quorbel:?a=b")};
    EXPECT_EQ(QuorbelApp::urlArguments(arguments),
              (QStringList{QStringLiteral("quorbel://x?status=updated"), QStringLiteral("quorbel:?a=b")}));
}

TEST(SingleInstanceHandOver, SecondStartHandsItsUrlsToTheRunningOne)
{
    // A random suffix gives each run its own name, so no server left by another run can answer.
    const QString name = QStringLiteral("quorbel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance running(name);
    SingleInstance second(name);

    // Nobody runs yet: the second start must go on by itself.
    EXPECT_FALSE(second.forwardToRunningInstance({QStringLiteral("quorbel://a")}, 200));

    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::urlsReceived);
    EXPECT_TRUE(second.forwardToRunningInstance(
        {QStringLiteral("quorbel://a?status=updated"), QStringLiteral("quorbel://b\nforged-line")}));
    // The URLs arrive through the event loop, so the spy waits up to 2000 ms; the list is the
    // first argument of the first emission.
    ASSERT_TRUE(received.wait(2000));
    // Line breaks inside a URL can't forge a second URL.
    EXPECT_EQ(received.first().first().toStringList(),
              (QStringList{QStringLiteral("quorbel://a?status=updated"), QStringLiteral("quorbel://bforged-line")}));
}

TEST(CrashReporting, DsnParsing)
{
    struct Case {
        const char* dsn;
        bool valid;
    };
    // From the valid cases: https only, a 32-character key before the @, a numeric project id as
    // the whole path, and an optional port.
    const Case cases[] = {
        {"https://0123456789abcdef0123456789abcdef@o1.ingest.example.com/4506", true},
        {"https://0123456789abcdef0123456789abcdef@crash.example.com:8443/42", true},
        {"http://0123456789abcdef0123456789abcdef@crash.example.com/42", false},  // never in the clear
        {"https://0123456789abcdef@crash.example.com/42", false},
        {"https://0123456789abcdef0123456789abcdef@crash.example.com/project", false},
        {"https://crash.example.com/42", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(CrashReporter::Dsn::parse(QString::fromUtf8(testCase.dsn)).has_value(), testCase.valid) << testCase.dsn;

    const auto dsn = CrashReporter::Dsn::parse(QStringLiteral("https://0123456789abcdef0123456789abcdef@crash.example.com:8443/42"));
    ASSERT_TRUE(dsn);
    // The key is dropped, and scheme, host and port are kept, with the path built as
    // /api/<project>/store/.
    EXPECT_EQ(dsn->storeUrl(), QUrl(QStringLiteral("https://crash.example.com:8443/api/42/store/")));
}

TEST(CrashReporting, OffWithoutDsnAndSendsAPendingReportWhenOn)
{
    CrashReporter::resetForTesting();
    // The options are DSN, debug flag and traces sample rate, matching the accessors read later;
    // an empty DSN makes start fail and leaves reporting off.
    EXPECT_FALSE(CrashReporter::start({QString(), false, 0.2}));
    EXPECT_FALSE(CrashReporter::isEnabled());

    // A report left by a crashed run.
    QDir().mkpath(applicationCacheDirectory());
    // The pending report sits in the cache directory, created first because it may not exist yet.
    QFile report(CrashReporter::pendingReportPath());
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("signal 11\nframe one\n");
    report.close();

    int sends = 0;
    const auto sender = [&](const QByteArray& body, const QUrl& url, const QByteArray& auth, std::function<void(bool)> done) {
        ++sends;
        EXPECT_EQ(url.path(), QStringLiteral("/api/7/store/"));
        EXPECT_TRUE(auth.contains("0123456789abcdef0123456789abcdef"));
        EXPECT_TRUE(body.contains("signal 11"));
        done(sends > 1);  // the first attempt fails: the report must stay for the next start
    };
    // Sending while reporting is off is expected to do nothing, even though a report file exists.
    CrashReporter::sendPendingReport(sender);  // off: nothing is sent
    EXPECT_EQ(sends, 0);

    // The reset clears the off state so start can run again; start sends the pending report
    // straight away, which is why sends is already 1 after it returns.
    CrashReporter::resetForTesting();
    // Starting sends the pending report; the failed attempt leaves it for the next start.
    ASSERT_TRUE(CrashReporter::start({QStringLiteral("https://0123456789abcdef0123456789abcdef@crash.example.com/7"), false, 0.2}, sender));
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(CrashReporter::options().tracesSampleRate, 0.2);
    EXPECT_FALSE(CrashReporter::options().debug);
    EXPECT_TRUE(QFile::exists(CrashReporter::pendingReportPath()));
    CrashReporter::sendPendingReport(sender);
    // The second attempt reports success, so the report file is deleted; a report goes only after
    // a send that succeeds.
    EXPECT_FALSE(QFile::exists(CrashReporter::pendingReportPath()));
    CrashReporter::resetForTesting();
}

} // namespace
