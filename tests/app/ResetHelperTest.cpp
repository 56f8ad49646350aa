#include "core/Constants.h"
#include "app/ResetHelper.h"
#include "support/QtPrinters.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString location(QStandardPaths::StandardLocation where, const QString& name)
{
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
        UserDefaults::standard().clear();
        QDir(location(QStandardPaths::GenericCacheLocation, {})).removeRecursively();
        QDir(location(QStandardPaths::GenericDataLocation, {})).removeRecursively();
    }

    // Runs the reset with a sign-out that completes at once; returns the printed lines.
    QStringList run()
    {
        QStringList lines;
        ResetHelper::Environment environment;
        environment.signOut = [this](std::function<void()> done) {
            ++signOuts;
            EXPECT_EQ(terminations, signOuts - 1);
            done();
        };
        environment.print = [&lines](const QString& line) { lines << line; };
        environment.terminate = [this] { ++terminations; };
        environment.appGroupContainer = [] { return std::optional<QString>(); };
        ResetHelper::reset(environment);
        return lines;
    }

    QString bundle;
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
    ASSERT_TRUE(preferences.endsWith(bundle + ".conf"));

    // Neighbours that are not ours: other programs' data, and our log folder, which is named
    // after the executable rather than the bundle identifier.
    const QString foreignCache = location(QStandardPaths::GenericCacheLocation, "other.program/file");
    const QString foreignData = location(QStandardPaths::GenericDataLocation, bundle + ".backup/keep.json");
    const QString foreignConfig = location(QStandardPaths::GenericConfigLocation, "other.conf");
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
    EXPECT_EQ(reread.string("kAppEnv"), QString("production"));
    EXPECT_FALSE(reread.hasObject("ZQ_hasLaunched"));
}

TEST_F(ResetHelperTest, ASecondResetFindsNothing)
{
    run();
    // As at the next start: only "kAppEnv" is left in user defaults.
    ASSERT_EQ(UserDefaults::standard().string("kAppEnv"), QString("production"));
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

TEST_F(ResetHelperTest, AFailedRemovalIsReportedAndTheNextStepsStillRun)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const QString support = location(QStandardPaths::GenericDataLocation, bundle);
    const QString locked = support + "/locked";
    writeFile(locked + "/inside.json");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    writeFile(location(QStandardPaths::GenericCacheLocation, bundle) + "/x");

    const QStringList lines = run();
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.at(2), "Caches cleaned for " + bundle);
    EXPECT_TRUE(lines.at(3).startsWith("Error cleaning up Application Support files: ")) << lines.at(3).toStdString();
    EXPECT_GT(lines.at(3).size(), QString("Error cleaning up Application Support files: ").size());
    EXPECT_EQ(lines.at(4), "Preferences cleaned for " + bundle);
    EXPECT_EQ(terminations, 1);
}

TEST_F(ResetHelperTest, AnExistingAppGroupContainerIsRemoved)
{
    const QString container = location(QStandardPaths::GenericDataLocation, "group." + bundle);
    writeFile(container + "/shared.json");
    QStringList lines;
    ResetHelper::Environment environment;
    environment.print = [&lines](const QString& line) { lines << line; };
    environment.terminate = [] {};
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
    environment.signOut = [&finishSignOut](std::function<void()> done) { finishSignOut = std::move(done); };
    environment.print = [&lines](const QString& line) { lines << line; };
    environment.terminate = [this] { ++terminations; };
    ResetHelper::reset(environment);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(QFile::exists(support + "/settings.json"));
    ASSERT_TRUE(finishSignOut);
    finishSignOut();
    EXPECT_FALSE(QFileInfo::exists(support));
    EXPECT_EQ(terminations, 1);
}
