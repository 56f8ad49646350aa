/*
 * Checks ResetHelper::reset against real standard locations and the standard user-defaults store.
 * The expected lines show the order of steps: an app group step, clearing user-defaults data, then
 * removing caches, application support files and preferences, one printed line each, with
 * termination coming only after a sign-out that has completed. The fixture's run helper injects an
 * environment whose sign-out finishes at once, which collects printed lines, counts sign-outs and
 * terminations, and reports no app group container. Tests needing other behaviour build their own
 * environment. SetUp gives each test a fresh standard store, and TearDown empties it and wipes the
 * generic cache and data locations.
 */
#include "core/Constants.h"
#include "app/ResetHelper.h"
#include "support/QtPrinters.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    // Parent folders are made first so nested paths work; an ASSERT_TRUE inside a void helper only
    // returns from the helper, so the calling test carries on.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString location(QStandardPaths::StandardLocation where, const QString& name)
{
    // An empty name yields the location itself, which TearDown uses to wipe whole locations.
    return QDir(QStandardPaths::writableLocation(where)).filePath(name);
}

} // namespace

class ResetHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        bundle = appBundleIdentifier();
    }
    void TearDown() override
    {
        // Wiping the generic cache and data locations also removes the foreign files written by
        // the first test.
        UserDefaults::standard().clear();
        QDir(location(QStandardPaths::GenericCacheLocation, {})).removeRecursively();
        QDir(location(QStandardPaths::GenericDataLocation, {})).removeRecursively();
    }

    // Runs the reset with a sign-out that completes at once; returns the printed lines.
    QStringList run()
    {
        QStringList lines;
        ResetHelper::Environment environment;
        // The check proves that no termination comes before this sign-out: with one reset,
        // signOuts is 1 and terminations must still be 0.
        environment.signOut = [this](std::function<void()> done) {
            ++signOuts;
            EXPECT_EQ(terminations, signOuts - 1);
            done();
        };
        environment.print = [&lines](const QString& line) { lines << line; };
        environment.terminate = [this] { ++terminations; };
        // An empty optional means no container path, which yields the "Failed to get container
        // URL" line first.
        environment.appGroupContainer = [] { return std::optional<QString>(); };
        ResetHelper::reset(environment);
        return lines;
    }

    QString bundle;
    // Both counters accumulate over every run in a test; nothing resets them between runs.
    int signOuts = 0;
    int terminations = 0;
};

TEST_F(ResetHelperTest, RemovesExactlyTheProgramsOwnDataThenQuits)
{
    const QString caches = location(QStandardPaths::GenericCacheLocation, bundle);
    const QString support = location(QStandardPaths::GenericDataLocation, bundle);
    writeFile(caches + "/images/a.png");
    writeFile(support + "/settings.json", "{}");
    writeFile(support + "/ai_models.json", "[]");
    UserDefaults::standard().setBool("ZQ_hasLaunched", true);
    UserDefaults::standard().setString("kAppEnv", "test");
    const QString preferences = UserDefaults::standard().filePath();
    ASSERT_TRUE(QFile::exists(preferences));
    // The user-defaults store is the file <bundle>.conf, so the preferences step deletes the very
    // file holding user defaults.
    ASSERT_TRUE(preferences.endsWith(bundle + ".conf"));

    // Neighbours that are not ours: other programs' data, and our log folder, which is named
    // after the executable rather than the bundle identifier.
    const QString foreignCache = location(QStandardPaths::GenericCacheLocation, "other.program/file");
    // This folder's name starts with the bundle identifier, so it survives only if removal matches
    // the exact folder name rather than a prefix.
    const QString foreignData = location(QStandardPaths::GenericDataLocation, bundle + ".backup/keep.json");
    const QString foreignConfig = location(QStandardPaths::GenericConfigLocation, "other.conf");
    // The log folder comes from applicationCacheDirectory, which is named after the program rather
    // than the bundle, so caches removal must leave it.
    const QString logFile = QDir(applicationCacheDirectory()).filePath("quorbel.log");
    for (const QString& path : {foreignCache, foreignData, foreignConfig, logFile})
        writeFile(path);

    const QStringList lines = run();
    EXPECT_EQ(lines, (QStringList{
                         "Failed to get container URL for App Group: " + bundle,
                         "Preferences data cleared for " + bundle,
                         "Caches cleaned for " + bundle,
                         "Application Support files cleaned for " + bundle,
                         "Preferences cleaned for " + bundle,
                     }));
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(terminations, 1);

    EXPECT_FALSE(QFileInfo::exists(caches));
    EXPECT_FALSE(QFileInfo::exists(support));
    for (const QString& path : {foreignCache, foreignData, foreignConfig, logFile})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    // Only the environment choice survives, set back to production; no first-launch flag.
    UserDefaults reread(preferences);
    // Reopening the file shows kAppEnv rewritten to production after the preferences file was
    // removed, with no first-launch flag.
    EXPECT_EQ(reread.string("kAppEnv"), QString("production"));
    EXPECT_FALSE(reread.hasObject("ZQ_hasLaunched"));
}

TEST_F(ResetHelperTest, ASecondResetFindsNothing)
{
    run();
    // As at the next start: only "kAppEnv" is left in user defaults.
    ASSERT_EQ(UserDefaults::standard().string("kAppEnv"), QString("production"));
    // Caches and support are already gone, so their steps report nothing found, while preferences
    // still reports cleaned.
    const QStringList lines = run();
    EXPECT_EQ(lines, (QStringList{
                         "Failed to get container URL for App Group: " + bundle,
                         "Preferences data cleared for " + bundle,
                         "No Caches found for " + bundle,
                         "No Application Support files found for " + bundle,
                         // The user-defaults store is the preferences file: it holds "kAppEnv" again.
                         "Preferences cleaned for " + bundle,
                     }));
}

// Whichever removal fails, its step reports the failure's description and the steps after it
// still run: the other locations are removed, the environment is set back to production and
// the program quits. The remover fails for one chosen location, which file permissions could
// not arrange for a test run as root.
TEST_F(ResetHelperTest, AFailedRemovalIsReportedAndTheNextStepsStillRun)
{
    // failing picks which path the remover rejects, using the same locator functions reset relies
    // on; line indexes the five expected lines from zero, so 2 is caches, 3 support and 4
    // preferences.
    struct Case {
        const char* what;
        QString (*failing)();
        int line; // the step's line among the five
        QString failure;
    };
    const Case cases[] = {
        {"the caches", &ResetHelper::cachesDirectory, 2, "Error cleaning up Caches: Device or resource busy"},
        {"the application support files", &ResetHelper::applicationSupportDirectory, 3,
         "Error cleaning up Application Support files: Device or resource busy"},
        {"the preferences", &ResetHelper::preferencesFile, 4, "Error cleaning up Preferences: Device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString caches = location(QStandardPaths::GenericCacheLocation, bundle);
        const QString support = location(QStandardPaths::GenericDataLocation, bundle);
        writeFile(caches + "/images/a.png");
        writeFile(support + "/settings.json", "{}");
        UserDefaults::standard().setString("kAppEnv", "test");
        const QString preferences = UserDefaults::standard().filePath();
        ASSERT_TRUE(QFile::exists(preferences));
        const QString failing = c.failing();
        ASSERT_FALSE(failing.isEmpty());
        // The fixture counter persists across loop iterations, so it is zeroed for each case.
        terminations = 0;

        QStringList lines;
        QStringList removals;
        ResetHelper::Environment environment;
        environment.print = [&lines](const QString& line) { lines << line; };
        environment.terminate = [this] { ++terminations; };
        environment.appGroupContainer = [] { return std::optional<QString>(); };
        // Every path is recorded, and all but the failing one go to the real removeItem; a
        // returned string is the failure description, an empty optional is success.
        environment.removeItem = [&removals, failing](const QString& path) -> std::optional<QString> {
            removals << path;
            if (path == failing)
                return QString("Device or resource busy");
            return ResetHelper::removeItem(path);
        };
        ResetHelper::reset(environment);

        QStringList expected{
            "Failed to get container URL for App Group: " + bundle,
            "Preferences data cleared for " + bundle,
            "Caches cleaned for " + bundle,
            "Application Support files cleaned for " + bundle,
            "Preferences cleaned for " + bundle,
        };
        // For the caches case, index 2 "Caches cleaned for ..." becomes "Error cleaning up Caches:
        // Device or resource busy"; the other four lines stay.
        expected[c.line] = c.failure;
        // Joined, a difference reads as text.
        EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
        // Each location is removed once, in the order caches, support, preferences, even after an
        // earlier one has failed.
        EXPECT_EQ(removals.join('\n').toStdString(), QStringList({caches, support, preferences}).join('\n').toStdString());
        // A location remains only when it is the one made to fail.
        EXPECT_EQ(QFileInfo::exists(caches), failing == caches);
        EXPECT_EQ(QFileInfo::exists(support), failing == support);
        EXPECT_EQ(UserDefaults::standard().string("kAppEnv"), QString("production"));
        EXPECT_EQ(terminations, 1);
        // The failed location is removed here so the next case starts from empty locations.
        QDir(caches).removeRecursively();
        QDir(support).removeRecursively();
    }
}

TEST_F(ResetHelperTest, AnExistingAppGroupContainerIsRemoved)
{
    const QString container = location(QStandardPaths::GenericDataLocation, "group." + bundle);
    writeFile(container + "/shared.json");
    QStringList lines;
    ResetHelper::Environment environment;
    environment.print = [&lines](const QString& line) { lines << line; };
    environment.terminate = [] {};
    // A returned path makes reset remove that folder; a second reset finds it gone and reports
    // that it does not exist.
    environment.appGroupContainer = [container] { return std::optional<QString>(container); };
    ResetHelper::reset(environment);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "App Group directory cleaned successfully");
    EXPECT_FALSE(QFileInfo::exists(container));

    lines.clear();
    ResetHelper::reset(environment);
    EXPECT_EQ(lines.first(), "App Group directory does not exist");
}

TEST_F(ResetHelperTest, NothingIsTouchedBeforeTheSignOutHasFinished)
{
    const QString support = location(QStandardPaths::GenericDataLocation, bundle);
    writeFile(support + "/settings.json");
    std::function<void()> finishSignOut;
    QStringList lines;
    ResetHelper::Environment environment;
    // The completion callback is kept rather than called, so the test decides when sign-out
    // finishes; until then reset has printed nothing and deleted nothing.
    environment.signOut = [&finishSignOut](std::function<void()> done) { finishSignOut = std::move(done); };
    environment.print = [&lines](const QString& line) { lines << line; };
    environment.terminate = [this] { ++terminations; };
    ResetHelper::reset(environment);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(QFile::exists(support + "/settings.json"));
    ASSERT_TRUE(finishSignOut);
    // Calling it runs the remaining steps before it returns, so the support folder is gone and
    // termination has happened once.
    finishSignOut();
    EXPECT_FALSE(QFileInfo::exists(support));
    EXPECT_EQ(terminations, 1);
}
