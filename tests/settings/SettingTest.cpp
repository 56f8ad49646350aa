/*
 * Tests Setting, the store that keeps SettingsData in memory and writes it as pretty-printed
 * settings.json into a given directory. They also test AppSettings, which changes the general
 * section through the shared Setting. Construction creates the directory and reads the file.
 * Writes, including the launch write, only happen when the event loop turns. Later writes pass
 * through a throttle whose clock the tests replace, and flush writes whatever the throttle holds.
 * The AppSettings cases check that the two switches are mirrored into user defaults and login
 * items and announced, and that writing the whole section bypasses all of that.
 */
#include "support/Eventually.h"
#include "SettingsFixture.h"

#include "core/Constants.h"
#include "core/Json.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"
#include "settings/LaunchAtLoginHelper.h"
#include "settings/Setting.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// These user-defaults keys mirror the two switches; the tests read and set them directly.
const QString kLaunchAtLogin = QStringLiteral("kLaunchAtLogin");
const QString kShowsFloatingToolbar = QStringLiteral("kShowsFloatingToolbar");

// Returns an empty array when the file cannot be opened, so a missing file reads as empty input.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT in a void helper returns only from the helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds a default record with only the language changed; the tests pass on its general section.
SettingsData withLanguage(const QString& language)
{
    SettingsData data;
    data.general.defaultResponseLanguage = language;
    return data;
}

// The event loop's next turn: posted zero-delay timers run.
void nextTurn()
{
    // A second pass runs anything the first pass posted, such as a timer started by a write.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class SettingTest : public SettingsFixture {
protected:
    // The folder is nested two levels deep, so the first test can see that missing parents are
    // created.
    QString directory() const { return scratch.filePath(QStringLiteral("support/app")); }
    QString filePath() const { return directory() + QStringLiteral("/settings.json"); }
    // Decoding takes the switches from user defaults rather than from the file, as one test below
    // relies on.
    SettingsData fileRecord() const { return SettingsData::decode(readAll(filePath())); }
};

TEST_F(SettingTest, FirstLaunchCreatesTheFolderAndWritesTheDefaultsAtTheFirstTurn)
{
    ASSERT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("support"))));
    Setting setting(directory(), 50ms);
    EXPECT_TRUE(QFileInfo(directory()).isDir()); // parents included
    // Construction only prepares the folder; the defaults are written when the event loop first
    // turns.
    EXPECT_FALSE(QFileInfo::exists(filePath()));  // not before the event loop turns
    EXPECT_EQ(setting.settingsDirectory(), directory());
    nextTurn();
    ASSERT_TRUE(QFileInfo::exists(filePath()));
    EXPECT_EQ(fileRecord(), SettingsData());
    // Four-space indentation of a nested key shows that the output is indented JSON, not compact.
    EXPECT_TRUE(readAll(filePath()).contains("\n    \"general\": {\n")) << "pretty-printed";
}

TEST_F(SettingTest, TheSharedStoreDefaultsToTheApplicationSupportFolder)
{
    Setting::resetSharedForTesting();
    EXPECT_EQ(Setting::shared().settingsDirectory(), applicationSupportDirectory());
    // Repeated calls must return the same instance.
    EXPECT_EQ(&Setting::shared(), &Setting::shared());
}

TEST_F(SettingTest, EveryLaunchRewritesTheFileKeepingItsValues)
{
    QDir().mkpath(directory());
    // The unknown top-level key is there to show that the rewrite drops it while keeping the
    // language.
    writeFile(filePath(), R"({"general": {"defaultResponseLanguage": "French"}, "unknown": 1})");
    Setting setting(directory(), 50ms);
    EXPECT_EQ(setting.preferences().general.defaultResponseLanguage, QStringLiteral("French"));
    nextTurn();
    const QJsonObject written = Json::parseObject(readAll(filePath()));
    EXPECT_FALSE(written.contains(QStringLiteral("unknown")));
    EXPECT_EQ(written["general"].toObject()["defaultResponseLanguage"].toString(), QStringLiteral("French"));
    // A section with no members is still written, as an empty object.
    EXPECT_EQ(written["modes"], QJsonValue(QJsonObject{}));
}

TEST_F(SettingTest, AFileThatCannotBeUsedIsKeptAsideBeforeTheDefaultsAreWritten)
{
    // Three ways a file can be unusable: truncated JSON, an appearance value that is rejected, and
    // an empty file.
    const QList<QByteArray> unusable{"{ \"general\": {\"defaultResponseLanguage\": \"Klingon\"",
                                     R"({"general": {"appAppearance": "blue", "defaultResponseLanguage": "Klingon"}})",
                                     ""};
    // User defaults say false, so that defaults in memory can be told apart from values read
    // through user defaults.
    UserDefaults::standard().setBool(kShowsFloatingToolbar, false);
    QDir().mkpath(directory());
    for (const QByteArray& content : unusable) {
        SCOPED_TRACE(content.toStdString());
        // An older .bad file exists each round, to show that it is replaced by the newly refused
        // content.
        writeFile(filePath() + QStringLiteral(".bad"), "an older bad file");
        writeFile(filePath(), content);
        LogCapture log;
        Setting setting(directory(), 50ms);

        // Defaults in memory, both switches on, although user defaults hold false.
        EXPECT_EQ(setting.preferences(), SettingsData());
        EXPECT_TRUE(setting.preferences().general.showsFloatingToolbar());
        EXPECT_FALSE(UserDefaults::standard().boolValue(kShowsFloatingToolbar)); // untouched

        EXPECT_EQ(readAll(filePath() + QStringLiteral(".bad")), content);
        // Exactly one warning names the .bad file, and it must not echo the refused content.
        const QStringList warnings = log.linesWith("WARNING", QStringLiteral("settings.json.bad"));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_FALSE(warnings.first().contains(QStringLiteral("Klingon"))) << "no file content in the log";

        nextTurn();
        // Compared as written: reading it back would take the switch from user defaults.
        EXPECT_EQ(Json::parseObject(readAll(filePath())), SettingsData().toJson());
    }
}

TEST_F(SettingTest, ABurstIsWrittenFirstAtOnceThenOnlyTheNewestAfterTheInterval)
{
    // The test moves the throttle's time itself, so however long the machine stalls between
    // two steps, the burst falls inside one interval and the held value goes out exactly when
    // the interval has passed.
    constexpr auto interval = 1500ms;
    // Trace: launch write at 0, clock moved to 1500, "one" written at once at 1500, then "two" to
    // "five" set at 1600, 1700, 1800 and 1900 are all held.
    Setting setting(directory(), interval);
    qint64 now = 0;
    // The store reads time only from this lambda, so `now` alone decides when the interval has
    // passed.
    setting.setClockForTesting([&] { return now; });
    // Each move tells the store that time changed, then turns the loop, so a write that has come
    // due runs before the next check.
    const auto moveClock = [&](std::chrono::milliseconds by) {
        now += by.count();
        setting.clockMovedForTesting();
        nextTurn();
    };
    QList<QString> saved;
    QList<qint64> savedAt;
    // Records every write together with the clock time at which it happened.
    setting.setAutosaveObserverForTesting([&](const SettingsData& data) {
        saved.append(data.general.defaultResponseLanguage);
        savedAt.append(now);
    });
    nextTurn();
    ASSERT_EQ(saved, (QList<QString>{"English"})); // the launch write
    moveClock(interval); // quiet period

    setting.setGeneral(withLanguage("one").general);
    nextTurn();
    EXPECT_EQ(saved, (QList<QString>{"English", "one"})); // let through at once
    EXPECT_EQ(fileRecord().general.defaultResponseLanguage, QStringLiteral("one"));
    const qint64 oneAt = now;

    for (const char* language : {"two", "three", "four", "five"}) {
        moveClock(100ms);
        setting.setGeneral(withLanguage(QLatin1String(language)).general);
        nextTurn();
    }
    EXPECT_EQ(saved.size(), 2); // held
    // Moves to 1 ms before the interval ends: 1500 - (1900 - 1500) - 1 = 1099, so now is 2999.
    moveClock(interval - std::chrono::milliseconds(now - oneAt) - 1ms);
    EXPECT_EQ(saved.size(), 2) << "let through before the interval had passed";
    EXPECT_EQ(fileRecord().general.defaultResponseLanguage, QStringLiteral("one"));

    // Now it is 3000, which is oneAt + 1500, and only the newest held value, "five", goes out.
    moveClock(1ms);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved.last(), QStringLiteral("five"));
    EXPECT_EQ(savedAt.last(), oneAt + interval.count());
    EXPECT_EQ(fileRecord().general.defaultResponseLanguage, QStringLiteral("five"));

    moveClock(interval * 2);
    // Two further intervals with nothing new held produce no further writes.
    EXPECT_EQ(saved, (QList<QString>{"English", "one", "five"})); // two to four never written
}

TEST_F(SettingTest, EveryWriteNotifiesOnceEvenWhenTheValueIsEqual)
{
    Setting setting(directory(), 50ms);
    nextTurn();
    int saves = 0;
    setting.setAutosaveObserverForTesting([&](const SettingsData&) { ++saves; });
    QSignalSpy willChange(&setting, &Setting::preferencesWillChange);
    QSignalSpy changed(&setting, &Setting::preferencesChanged);

    const SettingsData same = setting.preferences();
    QString seenBefore;
    // Connected after the spies; it reads the store while the signal is being delivered, to show
    // which value is visible then.
    QObject::connect(&setting, &Setting::preferencesWillChange,
                     [&] { seenBefore = setting.preferences().general.defaultResponseLanguage; });
    // An equal record still counts as a write: one signal of each kind and one save.
    setting.setPreferences(same);
    EXPECT_EQ(willChange.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The save happens on a later loop turn, so the test waits for it instead of counting at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 1; }, eventually::patienceMs));

    setting.setGeneral(withLanguage("German").general);
    EXPECT_EQ(seenBefore, QStringLiteral("English")); // observers are told before the change
    EXPECT_EQ(willChange.count(), 2);
    ASSERT_EQ(changed.count(), 2);
    // preferencesChanged carries the new record as its argument.
    EXPECT_EQ(changed.last().first().value<SettingsData>().general.defaultResponseLanguage, QStringLiteral("German"));
}

TEST_F(SettingTest, AChangeHeldByTheThrottleIsWrittenByFlush)
{
    // Held by pointer so it can be destroyed before a second store reads the same folder; the 10 s
    // interval keeps the change held.
    auto first = std::make_unique<Setting>(directory(), 10s);
    // With the clock frozen at 0 the interval never passes, however slow the machine is.
    first->setClockForTesting([] { return qint64(0); }); // held however long a turn takes
    nextTurn(); // the launch write
    first->setGeneral(withLanguage("German").general);
    nextTurn();
    EXPECT_EQ(fileRecord().general.defaultResponseLanguage, QStringLiteral("English")); // held

    first->flush(); // what quitting does
    EXPECT_EQ(fileRecord().general.defaultResponseLanguage, QStringLiteral("German"));
    first.reset();

    Setting nextLaunch(directory(), 10s);
    EXPECT_EQ(nextLaunch.preferences().general.defaultResponseLanguage, QStringLiteral("German"));
    // Nothing held: flushing again writes nothing new.
    int saves = 0;
    nextLaunch.setAutosaveObserverForTesting([&](const SettingsData&) { ++saves; });
    // The launch write is still pending because no turn has run, so the first flush writes it and
    // the second finds nothing: saves ends at 1.
    nextLaunch.flush(); // the launch value is still held (first turn not run yet)
    nextLaunch.flush();
    EXPECT_EQ(saves, 1);
}

TEST_F(SettingTest, SavesThatFailAreDropped)
{
    // A plain file stands where a folder is needed, so nothing can be created or written below it.
    writeFile(scratch.filePath(QStringLiteral("plain-file")), "x");
    const QString impossible = scratch.filePath(QStringLiteral("plain-file/settings"));
    Setting setting(impossible, 50ms);
    nextTurn(); // the launch save fails quietly
    EXPECT_EQ(setting.preferences(), SettingsData());
    QString error;
    // A direct save reports failure both by its result and through the error text.
    EXPECT_FALSE(setting.save(setting.preferences(), &error));
    EXPECT_FALSE(error.isEmpty());
    setting.setGeneral(withLanguage("German").general); // later writes still update memory
    EXPECT_EQ(setting.preferences().general.defaultResponseLanguage, QStringLiteral("German"));
}

class AppSettingsTest : public SettingTest {
protected:
    // Points the shared store at the scratch folder with a 50 ms interval and lets its launch
    // write happen before each test.
    void SetUp() override
    {
        SettingTest::SetUp();
        Setting::resetSharedForTesting(directory(), 50ms);
        nextTurn();
    }
    AppSettings settings;
};

TEST_F(AppSettingsTest, OnAFreshInstallTheSwitchesReadTrueButNothingIsSetUp)
{
    // The switches read true only as defaults: no user-defaults key is written and no login item
    // is added.
    EXPECT_TRUE(settings.value().startAtLogin());
    EXPECT_TRUE(settings.value().showsFloatingToolbar());
    EXPECT_FALSE(UserDefaults::standard().hasObject(kLaunchAtLogin));
    EXPECT_FALSE(UserDefaults::standard().hasObject(kShowsFloatingToolbar));
    EXPECT_FALSE(platform::current().loginItems().contains(QCoreApplication::applicationFilePath()));
}

// Both switches announce every assignment (also of the same value) while the store still holds
// the old record; the program acts on the announcements.
TEST_F(AppSettingsTest, TheSwitchesWriteUserDefaultsAndAnnounceBeforeTheStoreIsWritten)
{
    // Each pair holds the announced value and the store's value at that moment; the second member
    // shows that the store still holds the old record.
    QList<std::pair<bool, bool>> toolbar; // (announced value, store's value at that moment)
    QList<std::pair<bool, bool>> login;
    QObject::connect(&Setting::shared(), &Setting::showsFloatingToolbarAssigned, [&](bool value) {
        toolbar.append({value, Setting::shared().preferences().general.showsFloatingToolbar()});
    });
    QObject::connect(&Setting::shared(), &Setting::startAtLoginAssigned, [&](bool value) {
        login.append({value, Setting::shared().preferences().general.startAtLogin()});
    });
    QSignalSpy stored(&Setting::shared(), &Setting::preferencesChanged);

    settings.setShowsFloatingToolbar(false);
    EXPECT_FALSE(UserDefaults::standard().boolOrDefault(kShowsFloatingToolbar, true));
    EXPECT_FALSE(settings.value().showsFloatingToolbar()); // read back at once from the store
    settings.setShowsFloatingToolbar(true);
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kShowsFloatingToolbar, false));
    settings.setShowsFloatingToolbar(true);
    // Trace: false is announced while the store holds true, then true while it holds false, then
    // true again while it holds true; an equal value is announced too, and all three are stored.
    EXPECT_EQ(toolbar, (QList<std::pair<bool, bool>>{{false, true}, {true, false}, {true, true}}));
    EXPECT_EQ(stored.count(), 3);

    settings.setStartAtLogin(false);
    EXPECT_FALSE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, true));
    EXPECT_FALSE(settings.value().startAtLogin());
    settings.setStartAtLogin(true);
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, false));
    // Only two assignments were made here, so two announcements are expected.
    EXPECT_EQ(login, (QList<std::pair<bool, bool>>{{false, true}, {true, false}}));
}

TEST_F(AppSettingsTest, TheLoginHelperAddsAndRemovesTheLoginItem)
{
    auto& items = platform::current().loginItems();
    const QString program = QCoreApplication::applicationFilePath();

    // The helper writes the user default and changes the platform's login items.
    LaunchAtLoginHelper::setEnabled(true);
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, false));
    EXPECT_TRUE(items.contains(program));

    LaunchAtLoginHelper::setEnabled(false);
    EXPECT_FALSE(items.contains(program));
}

TEST_F(AppSettingsTest, ChoosingAModelSetsTheModelAndItsNameInOneWrite)
{
    const AIModel chosen = modelNamed(QStringLiteral("gpt-4o"));
    QSignalSpy stored(&Setting::shared(), &Setting::preferencesChanged);
    // The model and its name change together, so only one preferencesChanged is expected.
    settings.setUserDefaultModel(chosen);
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(settings.value().userDefaultModel(), chosen);
    EXPECT_EQ(settings.value().userDefaultModelName, QStringLiteral("gpt-4o"));
}

TEST_F(AppSettingsTest, WritingTheWholeSectionRunsNoSetter)
{
    QSignalSpy toolbar(&Setting::shared(), &Setting::showsFloatingToolbarAssigned);
    QSignalSpy login(&Setting::shared(), &Setting::startAtLoginAssigned);
    auto general = settings.value();
    // The arguments are appearance, startAtLogin, showsFloatingToolbar, model, model name and
    // language; the name is kept as it was, so it differs from the chosen model.
    general = SettingsData::GeneralSettings(general.appAppearance, false, false, modelNamed(QStringLiteral("gpt-4o")),
                                            general.userDefaultModelName, general.defaultResponseLanguage);
    // Writing the whole section must not touch user defaults, login items or the switch signals.
    settings.setValue(general);
    EXPECT_EQ(toolbar.count(), 0);
    EXPECT_EQ(login.count(), 0);
    EXPECT_FALSE(UserDefaults::standard().hasObject(kLaunchAtLogin));
    EXPECT_FALSE(UserDefaults::standard().hasObject(kShowsFloatingToolbar));
    EXPECT_FALSE(platform::current().loginItems().contains(QCoreApplication::applicationFilePath()));
    // The store holds false even though no user-defaults key exists.
    EXPECT_FALSE(settings.value().showsFloatingToolbar());
    // The name was not touched by the model either.
    EXPECT_EQ(settings.value().userDefaultModelName, AIModels::shared().defaultModel().model);
}

} // namespace
