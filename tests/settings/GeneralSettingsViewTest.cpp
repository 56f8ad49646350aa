#include "LoginItemsPlatform.h"
#include "SettingsWindowFixture.h"

#include "core/UserDefaults.h"
#include "launcher/LauncherPanelManager.h"
#include "windows/FloatingPanel.h"
#include "data/AIModels.h"
#include "settings/AppSettings.h"
#include "settings/GeneralSettingsView.h"
#include "settings/LaunchAtLoginHelper.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ToggleSwitch.h"
#include "toolbar/ToolView.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#ifdef QUORBEL_HAVE_X11
#include "platform/x11/X11LoginItems.h"
#include <unistd.h>
#endif

using platform::KeyCombination;
using platform::keycode::k;
using platform::keycode::j;
using platform::keycode::space;
namespace modifier = platform::modifier;

namespace {

const QString kLaunchAtLogin = QStringLiteral("kLaunchAtLogin");
const QString kShowsFloatingToolbar = QStringLiteral("kShowsFloatingToolbar");

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

class GeneralSettingsViewTest : public SettingsWindowFixture {
protected:
    std::unique_ptr<GeneralSettingsView> page()
    {
        auto view = std::make_unique<GeneralSettingsView>();
        view->resize(600, 400);
        view->show();
        return view;
    }
    // Presses a key while the recorder records (the program's key model).
    void press(quint16 keyCode, platform::ModifierFlags flags)
    {
        auto& monitors = static_cast<platform::fake::FakeEventMonitors&>(platform::current().eventMonitors());
        monitors.injectLocalEvent(platform::makeKeyEvent(platform::EventType::keyDown, keyCode, flags));
    }
    void startRecording(ShortcutRecorder* recorder)
    {
        QTest::mouseClick(recorder, Qt::LeftButton, {}, QPoint(recorder->width() - 40, recorder->height() / 2));
        ASSERT_TRUE(recorder->isRecording());
    }
};

TEST_F(GeneralSettingsViewTest, TheToolbarSwitchWritesItsSettingAndPausesTheToolbar)
{
    auto view = page();
    ASSERT_TRUE(view->floatingToolbarSwitch()->isChecked());
    ToolbarManager::shared().setIsPaused(false); // the selection monitor runs
    ASSERT_EQ(desktop->eventMonitors().globalMonitorCount(), 1);

    click(view->floatingToolbarSwitch());
    EXPECT_FALSE(view->floatingToolbarSwitch()->isChecked());
    EXPECT_FALSE(AppSettings().value().showsFloatingToolbar());
    EXPECT_FALSE(UserDefaults::standard().boolOrDefault(kShowsFloatingToolbar, true));
    EXPECT_TRUE(ToolbarManager::shared().isPaused());
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 0) << "no selection brings the toolbar up";

    // On again without the accessibility permission: the system is asked for it.
    desktop->accessibility().setTrusted(false);
    const int prompts = desktop->accessibility().promptCount();
    click(view->floatingToolbarSwitch());
    EXPECT_TRUE(view->floatingToolbarSwitch()->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kShowsFloatingToolbar, false));
    EXPECT_FALSE(ToolbarManager::shared().isPaused());
    EXPECT_EQ(desktop->accessibility().promptCount(), prompts + 1);
}

TEST_F(GeneralSettingsViewTest, ThePickersWriteTheModelAndTheLanguage)
{
    auto view = page();
    QComboBox* models = view->modelPicker();
    ASSERT_EQ(models->count(), AIModels::shared().models().size());
    ASSERT_GE(models->count(), 2);
    const AIModel second = AIModels::shared().models().at(1);
    Q_EMIT models->activated(1);
    EXPECT_EQ(AppSettings().value().userDefaultModel(), second);
    EXPECT_EQ(AppSettings().value().userDefaultModelName, second.model);
    EXPECT_EQ(models->currentIndex(), 1);

    QComboBox* languages = view->languagePicker();
    ASSERT_EQ(languages->count(), 20);
    EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
    const int german = languages->findText(QStringLiteral("German"));
    Q_EMIT languages->activated(german);
    EXPECT_EQ(AppSettings().value().defaultResponseLanguage, QStringLiteral("German"));

    // Values the lists don't hold leave the pickers without a selection.
    auto general = AppSettings().value();
    AIModel gone = second;
    gone.name += QStringLiteral(" (retired)");
    general.defaultResponseLanguage = QStringLiteral("Klingon");
    AppSettings().setValue(SettingsData::GeneralSettings(general.appAppearance, general.startAtLogin(),
                                                         general.showsFloatingToolbar(), gone,
                                                         general.userDefaultModelName,
                                                         general.defaultResponseLanguage));
    EXPECT_EQ(models->currentIndex(), -1);
    EXPECT_EQ(languages->currentIndex(), -1);
    // Choosing again sets both the model and its name.
    Q_EMIT models->activated(0);
    EXPECT_EQ(AppSettings().value().userDefaultModel(), AIModels::shared().models().at(0));
    EXPECT_EQ(AppSettings().value().userDefaultModelName, AIModels::shared().models().at(0).model);
}

// A new model list (a sign-in, the hourly refresh) as the cache file the refresh leaves.
void refreshModels(const QList<AIModel>& models)
{
    QJsonArray array;
    for (const AIModel& model : models)
        array.append(model.toJson());
    QFile file(RemoteDataBase::dataDirectory() + QStringLiteral("/ai_models.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(array).toJson());
    file.close();
    AIModels::shared().reload();
    QCoreApplication::processEvents();
}

// The chosen model is kept by its name: a refreshed list that describes it anew (another
// icon, another display name) still shows it chosen; a list without it falls back to the
// list's default model and keeps the stored name for a later list.
TEST_F(GeneralSettingsViewTest, TheDefaultModelFollowsARefreshedListByItsStoredName)
{
    auto view = page();
    QComboBox* models = view->modelPicker();
    const AIModel stored = modelNamed(QStringLiteral("gpt-4o-mini"));
    AppSettings().setUserDefaultModel(stored);
    ASSERT_EQ(models->currentText(), stored.name);

    struct Case {
        const char* name;
        bool keepsTheModel;
    };
    for (const Case& c : {Case{"the model described anew", true}, Case{"the model gone", false}}) {
        SCOPED_TRACE(c.name);
        QList<AIModel> list;
        AIModel renewed = stored;
        renewed.icon = QStringLiteral("https://quorbel.app/icons/models/openai-2.png");
        renewed.name = QStringLiteral("GPT-4o mini (new)");
        AIModel extra{QStringLiteral("OpenAI"), QStringLiteral("GPT-5"), QStringLiteral("gpt-5-mini"),
                      QStringLiteral("GPT-5 mini"), QStringLiteral("https://quorbel.app/icons/models/openai.png"),
                      QStringLiteral("basic")};
        if (c.keepsTheModel)
            list.append(renewed);
        list.append(extra);
        list.append(modelNamed(QStringLiteral("claude-3-5-haiku-latest")));
        refreshModels(list);

        ASSERT_EQ(models->count(), list.size()) << "the options are the new list";
        const AIModel expected = c.keepsTheModel ? renewed : AIModels::shared().defaultModel();
        EXPECT_EQ(AppSettings().value().userDefaultModel(), expected);
        EXPECT_EQ(AppSettings().value().userDefaultModelName, QStringLiteral("gpt-4o-mini"))
            << "the stored name stays";
        EXPECT_EQ(models->currentText(), expected.name);
    }
    // The model comes back in a later list: it is the chosen one again.
    refreshModels({modelNamed(QStringLiteral("claude-3-5-haiku-latest")), stored});
    EXPECT_EQ(AppSettings().value().userDefaultModel(), stored);
    EXPECT_EQ(models->currentText(), stored.name);
    QFile::remove(RemoteDataBase::dataDirectory() + QStringLiteral("/ai_models.json"));
}

TEST_F(GeneralSettingsViewTest, ARecordedShortcutMovesTheHotKeyAtOnce)
{
    ShortcutManager::shared().setup();
    const KeyCombination standard{space, modifier::command | modifier::shift};
    const KeyCombination chosen{k, modifier::command | modifier::option};
    ASSERT_TRUE(desktop->hotKeys().registeredCombinations().contains(standard));
    auto view = page();
    ShortcutRecorder* recorder = view->launcherShortcutRecorder();
    EXPECT_EQ(recorder->displayText(), QStringLiteral("Ctrl+Shift+Space"));

    startRecording(recorder);
    press(k, 0); // a plain key would take a letter from typing: still recording
    EXPECT_TRUE(recorder->isRecording());
    press(k, modifier::command | modifier::option);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->message().isEmpty());
    EXPECT_EQ(recorder->displayText(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(desktop->hotKeys().registeredCombinations().contains(chosen));
    EXPECT_FALSE(desktop->hotKeys().registeredCombinations().contains(standard));
    QSignalSpy shown(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
    EXPECT_TRUE(desktop->hotKeys().trigger(chosen));
    EXPECT_EQ(shown.count(), 1);
    // The launcher, now in front, would take the keys below; the user goes back to the settings.
    LauncherPanelManager::shared().floatingPanel()->orderOut();
    EXPECT_FALSE(desktop->hotKeys().trigger(standard));
    ASSERT_TRUE(ShortcutManager::shared().openLauncherShortcut());
    EXPECT_EQ(ShortcutManager::shared().openLauncherShortcut()->combination(), chosen);
    EXPECT_EQ(GlobalShortcutName::openLauncher.recordedShortcut()->combination(), chosen);

    // Esc ends a recording without a change.
    startRecording(recorder);
    press(platform::keycode::escape, 0);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(GlobalShortcutName::openLauncher.recordedShortcut()->combination(), chosen);

    // Clearing: no shortcut, no hot key, nothing on the menu item.
    click(recorder->clearButton());
    EXPECT_FALSE(GlobalShortcutName::openLauncher.recordedShortcut());
    EXPECT_FALSE(ShortcutManager::shared().openLauncherShortcut());
    EXPECT_FALSE(desktop->hotKeys().registeredCombinations().contains(chosen));
    EXPECT_EQ(recorder->displayText(), QStringLiteral("Record Shortcut"));
}

// The cross sits at the trailing end of the field and shows only while a shortcut is stored
// and none is being recorded: it follows the recorder's size and every change of the shortcut,
// also one made in another window, without waiting for a paint.
TEST_F(GeneralSettingsViewTest, TheClearCrossFollowsTheFieldAndTheStoredShortcut)
{
    ShortcutManager::shared().setup();
    auto view = page();
    ShortcutRecorder* recorder = view->launcherShortcutRecorder();
    QToolButton* cross = recorder->clearButton();
    const auto expectAtTheFieldsEnd = [&] {
        // 3 pixels in from the field's trailing edge, which is the recorder's, and centred.
        EXPECT_EQ(cross->geometry().right(), recorder->width() - 1 - 1 - 3);
        EXPECT_NEAR(cross->geometry().center().y(), recorder->height() / 2, 1);
    };
    expectAtTheFieldsEnd();
    EXPECT_TRUE(cross->isVisibleTo(recorder));

    recorder->resize(recorder->width() + 57, recorder->height() + 10);
    expectAtTheFieldsEnd();

    // Cleared and recorded again elsewhere (the welcome window's quick start records the same).
    ShortcutRegistry::shared().setShortcut(GlobalShortcutName::openLauncher, std::nullopt);
    EXPECT_FALSE(cross->isVisibleTo(recorder));
    EXPECT_EQ(recorder->displayText(), QStringLiteral("Record Shortcut"));
    ShortcutRegistry::shared().setShortcut(GlobalShortcutName::openLauncher,
                                           GlobalShortcut{k, modifier::command | modifier::option});
    EXPECT_TRUE(cross->isVisibleTo(recorder));

    // While recording the field says so, and there is nothing to clear.
    startRecording(recorder);
    EXPECT_FALSE(cross->isVisibleTo(recorder));
    press(platform::keycode::escape, 0);
    EXPECT_TRUE(cross->isVisibleTo(recorder));
    expectAtTheFieldsEnd();
}

TEST_F(GeneralSettingsViewTest, ACombinationHeldElsewhereIsRefusedAndTheOldOneKeepsWorking)
{
    ShortcutManager::shared().setup();
    const KeyCombination standard{space, modifier::command | modifier::shift};
    const KeyCombination taken{j, modifier::command | modifier::shift};
    desktop->hotKeys().takeByOtherProgram(taken);
    auto view = page();
    ShortcutRecorder* recorder = view->launcherShortcutRecorder();

    struct Case {
        const char* name;
        KeyCombination combination;
        const char* message;
    };
    const Case cases[] = {
        {"another program", taken, "already used by another program"},
        // The translate-and-replace shortcut of this program.
        {"another action", {platform::keycode::r, modifier::command | modifier::shift}, "already assigned to another action"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startRecording(recorder);
        press(c.combination.keyCode, c.combination.modifiers);
        EXPECT_TRUE(recorder->message().contains(QLatin1String(c.message))) << recorder->message().toStdString();
        EXPECT_TRUE(recorder->messageLabel()->isVisible());
        EXPECT_EQ(GlobalShortcutName::openLauncher.recordedShortcut()->combination(), standard);
        EXPECT_EQ(recorder->displayText(), QStringLiteral("Ctrl+Shift+Space"));
        QSignalSpy shown(&LauncherPanelManager::shared(), &LauncherPanelManager::shown);
        EXPECT_TRUE(desktop->hotKeys().trigger(standard));
        EXPECT_EQ(shown.count(), 1);
    }

    // A combination that is free clears the message.
    startRecording(recorder);
    press(k, modifier::command | modifier::option);
    EXPECT_TRUE(recorder->message().isEmpty());
    EXPECT_FALSE(recorder->messageLabel()->isVisible());
}

// The refusal is a sentence: it lies under the field across the whole row, from the row's label
// to the field's trailing edge, and is shown whole inside the page, at the settings window's
// width and at a narrow one where it must wrap (beside the field it was squeezed into a column
// a third of the row's width).
TEST_F(GeneralSettingsViewTest, ARefusalLiesUnderTheFieldAcrossTheRow)
{
    ShortcutManager::shared().setup();
    desktop->hotKeys().takeByOtherProgram(KeyCombination{j, modifier::command | modifier::option | modifier::shift});
    for (const int width : {600, 420}) {
        SCOPED_TRACE(width);
        auto view = page();
        view->resize(width, 400);
        ShortcutRecorder* recorder = view->launcherShortcutRecorder();
        startRecording(recorder);
        press(j, modifier::command | modifier::option | modifier::shift);
        ASSERT_FALSE(recorder->message().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        QLabel* refusal = recorder->messageLabel();
        ASSERT_TRUE(refusal->isVisible());
        QLabel* rowLabel = nullptr;
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text() == QLatin1String("Launcher shortcut"))
                rowLabel = label;
        }
        ASSERT_NE(rowLabel, nullptr);
        const auto inView = [&view](const QWidget* widget) {
            return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
        };
        const QRect message = inView(refusal);
        const QRect field = inView(recorder);
        const QRect label = inView(rowLabel);
        EXPECT_GE(message.top(), field.bottom()) << "under the field";
        EXPECT_GE(message.top(), label.bottom()) << "under the row's label";
        EXPECT_LE(message.left(), label.left()) << "from the row's leading edge";
        EXPECT_GE(message.right(), field.right()) << "to the field's trailing edge";
        EXPECT_GE(refusal->height(), refusal->heightForWidth(refusal->width())) << "every line of it shown";
        EXPECT_TRUE(view->rect().contains(message)) << "inside the page";
        // Wrapped no more than the row's width makes it: a wider row never needs more lines.
        const QFontMetrics metrics(refusal->font());
        const int lines = (refusal->height() + metrics.leading()) / metrics.lineSpacing();
        const int needed = (metrics.horizontalAdvance(refusal->text()) + message.width() - 1) / message.width();
        EXPECT_LE(lines, needed + 1) << refusal->height() << " px for " << needed << " lines' worth of text";
        view->close();
    }
}

// A shortcut is named the same wherever the user meets it: in the field, in a refusal under
// it, in the toolbar's tooltips and in the tray menu. The names are the desktop's (Ctrl, Alt,
// Shift, Super: the program's Command, Option, Shift and Control) and the key is the one the
// user's layout types.
TEST_F(GeneralSettingsViewTest, EveryPlaceNamesAShortcutAsTheFieldDoes)
{
    using namespace platform::keycode;
    namespace mod = platform::modifier;
    // The tray menu is written by the toolkit from the key sequence, with the program's names.
    platform::installQtKeyNames();
    struct Case {
        quint16 key;
        platform::ModifierFlags flags;
        QString layout; // what the key types on the user's layout; empty: the US layout
        QString text;
    };
    const QList<Case> cases = {
        {space, mod::command | mod::option, {}, QStringLiteral("Ctrl+Alt+Space")},
        {j, mod::option | mod::shift | mod::command, {}, QStringLiteral("Ctrl+Alt+Shift+J")},
        {j, mod::control | mod::shift, {}, QStringLiteral("Super+Shift+J")},
        {r, mod::control | mod::command | mod::option | mod::shift, {}, QStringLiteral("Super+Ctrl+Alt+Shift+R")},
        {r, mod::command | mod::option, QStringLiteral("к"), QStringLiteral("Ctrl+Alt+К")},
        {y, mod::command | mod::option, QStringLiteral("z"), QStringLiteral("Ctrl+Alt+Z")},
        {digit1, mod::control | mod::option, {}, QStringLiteral("Super+Alt+1")},
        {comma, mod::control, {}, QStringLiteral("Super+,")},
        {deleteKey, mod::command | mod::option, {}, QStringLiteral("Ctrl+Alt+Backspace")},
        {forwardDelete, mod::command | mod::option, {}, QStringLiteral("Ctrl+Alt+Delete")},
        {returnKey, mod::control | mod::shift, {}, QStringLiteral("Super+Shift+Return")},
        {pageUp, mod::command, {}, QStringLiteral("Ctrl+Page Up")},
        {leftArrow, mod::command | mod::option, {}, QStringLiteral("Ctrl+Alt+Left")},
    };
    ShortcutManager::shared().setup();
    auto view = page();
    ShortcutRecorder* recorder = view->launcherShortcutRecorder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (!c.layout.isEmpty())
            desktop->hotKeys().setKeyEquivalent(c.key, c.layout);
        const GlobalShortcut shortcut{c.key, c.flags};
        EXPECT_EQ(ShortcutRecorder::text(shortcut), c.text);
        EXPECT_EQ(ShortcutManager::text(shortcut), c.text);

        // The toolbar's tooltip of an action with this shortcut.
        ASSERT_TRUE(ShortcutRegistry::shared().setShortcut(GlobalShortcutName::proofread, shortcut).isEmpty());
        EXPECT_EQ(ToolView::shortcutSuffix(GlobalShortcutName::proofread), "(" + c.text + ")");
        ASSERT_TRUE(ShortcutRegistry::shared().setShortcut(GlobalShortcutName::proofread, std::nullopt).isEmpty());

        // The tray menu, where the key types a character it can show.
        if (const auto equivalent = ShortcutManager::menuKeyEquivalent(shortcut);
            equivalent && !equivalent->keySequence().isEmpty()) {
            EXPECT_EQ(equivalent->keySequence().toString(QKeySequence::NativeText), c.text);
        }

        // The refusals beside the field.
        desktop->hotKeys().takeByOtherProgram(shortcut.combination());
        recorder->record(shortcut);
        EXPECT_EQ(recorder->message(), "The shortcut " + c.text + " is already used by another program. "
                                                                  "Choose a different shortcut.");
        desktop->hotKeys().releaseByOtherProgram(shortcut.combination());
        ASSERT_TRUE(ShortcutRegistry::shared().setShortcut(GlobalShortcutName::translateAndReplace, shortcut).isEmpty());
        recorder->record(shortcut);
        EXPECT_EQ(recorder->message(), "The shortcut " + c.text + " is already assigned to another action. "
                                                                  "Choose a different shortcut.");
        ASSERT_TRUE(ShortcutRegistry::shared().setShortcut(GlobalShortcutName::translateAndReplace, std::nullopt).isEmpty());
    }
}

TEST_F(GeneralSettingsViewTest, TheLoginSwitchWritesItsSettingAndTheLoginItem)
{
    const QString program = LaunchAtLoginHelper::programPath();
    auto view = page();
    // First launch: the switch reads on, yet nothing was registered with the desktop.
    EXPECT_TRUE(view->startAtLoginSwitch()->isChecked());
    EXPECT_TRUE(desktop->loginItems().items().isEmpty());

    click(view->startAtLoginSwitch());
    EXPECT_FALSE(view->startAtLoginSwitch()->isChecked());
    EXPECT_FALSE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, true));
    click(view->startAtLoginSwitch());
    EXPECT_TRUE(view->startAtLoginSwitch()->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, false));
    EXPECT_EQ(desktop->loginItems().items(), QStringList{program});

    // An item the user added already is not added twice; switching off removes every one.
    desktop->loginItems().setItems({program, QStringLiteral("/usr/bin/other"), program});
    click(view->startAtLoginSwitch());
    click(view->startAtLoginSwitch());
    EXPECT_EQ(desktop->loginItems().items().count(program), 1);
    click(view->startAtLoginSwitch());
    EXPECT_EQ(desktop->loginItems().items(), QStringList{QStringLiteral("/usr/bin/other")});
}

TEST_F(GeneralSettingsViewTest, ALoginItemTheDesktopKeepsShowsAsOnAndIsLogged)
{
    const QString program = LaunchAtLoginHelper::programPath();
    platform::install(std::make_unique<LoginItemsPlatform>(std::make_unique<StuckLoginItems>(QStringList{program})));
    desktop = nullptr;
    LogCapture log;
    auto view = page();
    click(view->startAtLoginSwitch()); // on → off, but the item cannot be removed
    EXPECT_TRUE(view->startAtLoginSwitch()->isChecked());
    EXPECT_TRUE(AppSettings().value().startAtLogin());
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, false));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("could not be removed")).size(), 1);
}

// At launch the switch is made to tell the truth: on a fresh installation (nothing stored, the
// setting reads on) the login item is written once; afterwards the stored choice rules, and an
// item that went away is shown as off rather than written again.
TEST_F(GeneralSettingsViewTest, AtLaunchTheSwitchNeverReadsOnWithoutALoginItem)
{
    const QString program = LaunchAtLoginHelper::programPath();
    const QString other = QStringLiteral("/usr/bin/other");
    struct Case {
        const char* name;
        std::optional<bool> stored; // "kLaunchAtLogin"; none: never written
        QStringList items;          // the desktop's login items before the launch
        bool writable;
        QStringList itemsAfter;
        bool switchOn;
    };
    const Case cases[] = {
        {"fresh installation", std::nullopt, {other}, true, {other, program}, true},
        {"fresh, the desktop refuses", std::nullopt, {}, false, {}, false},
        {"fresh, an item exists already", std::nullopt, {program}, true, {program}, true},
        {"on, the item was removed elsewhere", true, {}, true, {}, false},
        {"on, with its item", true, {program}, true, {program}, true},
        {"off", false, {}, true, {}, false},
        {"off, an item the user made", false, {program}, true, {program}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().clear();
        if (c.stored)
            UserDefaults::standard().setBool(kLaunchAtLogin, *c.stored);
        // A store that has been saved before reads the switch from user defaults.
        ASSERT_TRUE(Setting::shared().save(Setting::shared().preferences()));
        Setting::resetSharedForTesting(scratch.filePath(QStringLiteral("support")));
        ServiceWiring::connectServices();
        desktop->loginItems().setAvailable(true);
        desktop->loginItems().setItems(c.items);
        desktop->loginItems().setAvailable(c.writable);

        LaunchAtLoginHelper::reconcileAtLaunch();

        desktop->loginItems().setAvailable(true);
        EXPECT_EQ(desktop->loginItems().items(), c.itemsAfter);
        auto view = page();
        EXPECT_EQ(view->startAtLoginSwitch()->isChecked(), c.switchOn);
        EXPECT_EQ(AppSettings().value().startAtLogin(), c.switchOn);
        EXPECT_EQ(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, true), c.switchOn);
        // The next launch changes nothing.
        LaunchAtLoginHelper::reconcileAtLaunch();
        EXPECT_EQ(desktop->loginItems().items(), c.itemsAfter);
        EXPECT_EQ(AppSettings().value().startAtLogin(), c.switchOn);
    }

    // Written once: when the user then removes the item in the desktop's settings, the next
    // launch shows the switch off and writes nothing.
    UserDefaults::standard().clear();
    Setting::resetSharedForTesting(scratch.filePath(QStringLiteral("support")));
    ServiceWiring::connectServices();
    desktop->loginItems().setItems({});
    LaunchAtLoginHelper::reconcileAtLaunch();
    ASSERT_EQ(desktop->loginItems().items(), QStringList{program});
    desktop->loginItems().setItems({});
    LaunchAtLoginHelper::reconcileAtLaunch();
    EXPECT_TRUE(desktop->loginItems().items().isEmpty());
    EXPECT_FALSE(AppSettings().value().startAtLogin());
}

#ifdef QUORBEL_HAVE_X11

// The real autostart entry of the X11 desktop, in the test's temporary home.
class AutostartEntryTest : public GeneralSettingsViewTest {
protected:
    void SetUp() override
    {
        GeneralSettingsViewTest::SetUp();
        entry = platform::x11::X11LoginItems::entryPath();
        folder = QFileInfo(entry).absolutePath();
        ASSERT_TRUE(entry.startsWith(QDir::homePath())) << "not in the test's own home: " << entry.toStdString();
        QFile::remove(entry);
        // Removal is handed in so that a test can make it fail: permissions cannot stop root,
        // who runs the tests on CI.
        const auto removeFile = [this](const QString& path) { return !removalsFail && QFile::remove(path); };
        platform::install(std::make_unique<LoginItemsPlatform>(std::make_unique<platform::x11::X11LoginItems>(
            platform::x11::X11LoginItems::defaultFolders(), removeFile)));
        desktop = nullptr;
    }
    void TearDown() override
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(folder).isFile())
            QFile::remove(folder);
        QFile::remove(entry);
        GeneralSettingsViewTest::TearDown();
    }
    // The autostart folder can no longer be written. Root writes through permissions, so
    // there a file stands where the folder should be.
    void makeFolderUnwritable()
    {
        if (::geteuid() == 0) {
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    }
    QString entry;
    QString folder;
    bool removalsFail = false; // the desktop's files cannot be removed
};

TEST_F(AutostartEntryTest, TheSwitchAddsAndRemovesTheEntryOnDisk)
{
    auto view = page();
    click(view->startAtLoginSwitch()); // off
    EXPECT_FALSE(QFile::exists(entry));
    click(view->startAtLoginSwitch()); // on
    ASSERT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + platform::x11::X11LoginItems::execFor(LaunchAtLoginHelper::programPath())))
        << text.toStdString();
    EXPECT_TRUE(view->startAtLoginSwitch()->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, false));
    click(view->startAtLoginSwitch()); // off
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(view->startAtLoginSwitch()->isChecked());
}

TEST_F(AutostartEntryTest, AnUnwritableFolderLeavesTheSwitchOffAndIsLogged)
{
    auto view = page();
    click(view->startAtLoginSwitch()); // off: nothing to remove
    makeFolderUnwritable();
    LogCapture log;
    click(view->startAtLoginSwitch()); // on: the entry cannot be written
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(view->startAtLoginSwitch()->isChecked());
    EXPECT_FALSE(AppSettings().value().startAtLogin());
    EXPECT_FALSE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, true));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("could not be added")).size(), 1);
}

TEST_F(AutostartEntryTest, AnEntryThatCannotBeRemovedStaysOnAndIsLogged)
{
    auto view = page();
    click(view->startAtLoginSwitch());
    click(view->startAtLoginSwitch()); // on, entry written
    ASSERT_TRUE(QFile::exists(entry));
    removalsFail = true;
    LogCapture log;
    click(view->startAtLoginSwitch()); // off: the entry cannot be removed
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(view->startAtLoginSwitch()->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolOrDefault(kLaunchAtLogin, false));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("could not be removed")).size(), 1);
}

#endif
