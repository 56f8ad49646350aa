/*
 * Captures the launcher's Home page in light and dark. The shots show the plain list, the numbered
 * badges while the command modifier is held, and a filtered list with a sub-menu open. They also
 * show an empty filter, the list after returning from a command, and the model selector open. Two
 * more tests load the fake backend's fixture lists and capture the top and the end of the list.
 * Key input goes through the fake desktop's event monitors or through QTest on the search field.
 * Each step is followed by settle, which runs the event loop for a fixed time before the screen
 * area is grabbed.
 */
#include "support/Eventually.h"
#include "LauncherTestSupport.h"

#include "launcher/ActionBar.h"
#include "launcher/LauncherNavigationView.h"
#include "llm/CommandStreamChatSession.h"
#include "llm/ScriptedChatClient.h"
#include "result/ResultView.h"
#include "toolbar/PopoverWindow.h"
#include "toolbar/PopupView.h"
#include "toolbar/SubMenuPopupView.h"
#include "ui/AppTheme.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

// Kept as artefacts of the build: run under Xvfb by the launcher_home_screenshots test, which
// sets QUORBEL_SCREENSHOT_DIR; skipped elsewhere. The bundled menus, as a user first sees them.
namespace {

namespace kc = platform::keycode;

class HomeScreenshots : public PlatformFake {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        PlatformFake::SetUp();
        QDir().mkpath(directory);
        // Settings go to a temporary directory, deleted with the fixture, rather than the user's
        // own.
        ASSERT_TRUE(settingsDir.isValid());
        Setting::resetSharedForTesting(settingsDir.path());
        // Cached lists are removed before the shared stores are reset, so the stores cannot reread
        // them. QFile::remove just returns false when a file is absent.
        for (const char* name : {"prompt_templates", "launcher_menus", "ai_models"})
            QFile::remove(QDir(RemoteDataBase::dataDirectory()).filePath(QLatin1String(name) + QStringLiteral(".json")));
        PromptTemplates::resetSharedForTesting();
        LauncherMenus::resetSharedForTesting();
        AIModels::resetSharedForTesting();
        LauncherPanelManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        // The test was skipped in SetUp, so the base fixture was never set up.
        if (directory.isEmpty())
            return;
        LauncherPanelManager::shared().resetForTesting();
        Appearances::overrideForTesting(std::nullopt);
        QApplication::setPalette(QPalette());
        QCoreApplication::processEvents();
        PlatformFake::TearDown();
    }

    // Runs the event loop for `ms` milliseconds (150 by default), so animations and queued layouts
    // complete before the next step.
    static void settle(int ms = 150)
    {
        eventually::runFor(ms);
    }
    // Injects only a key-down, as a local event, then settles.
    void press(quint16 code, platform::ModifierFlags flags = 0)
    {
        desktop->eventMonitors().injectLocalEvent(platform::makeKeyEvent(platform::EventType::keyDown, code, flags));
        settle();
    }

    // The panel and what floats over it (pop-ups), as on screen.
    void save(const QString& name)
    {
        FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel();
        // The capture area starts as the panel's frame and grows to cover every visible pop-over,
        // including those that hang outside the panel.
        QRect area = panel->frameGeometry();
        for (PopoverWindow* popover : QApplication::topLevelWidgets().isEmpty()
                                          ? QList<PopoverWindow*>()
                                          : findPopovers()) {
            if (popover->isVisible())
                area = area.united(popover->frameGeometry());
        }
        // Window id 0 grabs from the whole screen, so everything on screen inside the rectangle is
        // captured, overlapping windows included.
        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(directory).filePath(name);
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
    // Returns only the top-level widgets that are PopoverWindow instances.
    static QList<PopoverWindow*> findPopovers()
    {
        QList<PopoverWindow*> found;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* popover = qobject_cast<PopoverWindow*>(top))
                found << popover;
        }
        return found;
    }

    // The appearance and a palette of its colours, as the desktop would give.
    static void applyAppearance(Appearance appearance)
    {
        Appearances::overrideForTesting(appearance);
        const bool dark = appearance == Appearance::dark;
        QPalette palette = QApplication::palette();
        // The light Window colour (246) is slightly darker than its Base, unlike the Config
        // screenshots.
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(246, 246, 246));
        palette.setColor(QPalette::Base, dark ? QColor(30, 30, 32) : QColor(255, 255, 255));
        palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::Text, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::ButtonText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(140, 140, 145));
        QApplication::setPalette(palette);
    }

    // The launcher shown in `appearance` on its Home page, with a selected text as its context;
    // false when its window was never exposed.
    bool showHome(Appearance appearance)
    {
        applyAppearance(appearance);
        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        launcher.show();
        FloatingPanel* panel = launcher.floatingPanel();
        // A window that never appears within eventually::patienceMs makes showHome return false,
        // and the callers assert on that.
        if (!QTest::qWaitForWindowExposed(panel, eventually::patienceMs))
            return false;
        // Pop-ups stay open while the pictures are taken.
        panel->setIsPinned(Binding<bool>::constant(true));
        // The context item already carries a text classification result.
        launcher.view()->launcherView()->setSelectedContext(launchertest::textItem(
            ContextType::selectedText, QStringLiteral("The quick brown fox jumps over the lazy dog."),
            ContextDataAnalysisResult{ContextDataType::text, false}));
        settle(300);
        return true;
    }

    void render(Appearance appearance, const QString& suffix)
    {
        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        // An ASSERT failure returns from render, skipping the remaining shots.
        ASSERT_TRUE(showHome(appearance));
        LauncherView& home = *launcher.view()->launcherView();
        save(QStringLiteral("home-%1.png").arg(suffix));

        // Ctrl held: the numbered badges.
        desktop->eventMonitors().injectLocalEvent(platform::makeFlagsChangedEvent(platform::modifier::command));
        settle();
        save(QStringLiteral("home-badges-%1.png").arg(suffix));
        desktop->eventMonitors().injectLocalEvent(platform::makeFlagsChangedEvent(0));
        settle();

        // A filtered list with the highlighted entry's sub-menu open.
        QTest::keyClicks(home.searchBar()->lineEdit(), QStringLiteral("tra"));
        settle();
        press(kc::rightArrow);
        settle(300);
        save(QStringLiteral("home-filtered-%1.png").arg(suffix));
        press(kc::escape);

        // Nothing left: the free-instruction hint.
        QTest::keyClicks(home.searchBar()->lineEdit(), QStringLiteral("qq"));
        settle();
        save(QStringLiteral("home-empty-%1.png").arg(suffix));
        press(kc::escape);

        // Back from a command run from a filtered list: the whole list, laid out.
        QTest::keyClicks(home.searchBar()->lineEdit(), QStringLiteral("summ"));
        settle();
        // Return runs the highlighted command. If the current view is a ResultView, its chat gets
        // a scripted client factory with a fresh log.
        press(kc::returnKey);
        if (auto* result = qobject_cast<ResultView*>(launcher.view()->currentView()))
            result->chat()->setClientFactory(ScriptedChatClient::factory(std::make_shared<ScriptedChatClient::Log>()));
        settle(500);
        // Goes back to Home; the longer settle lets the whole list lay out again.
        launcher.view()->back();
        settle(600);
        save(QStringLiteral("home-after-back-%1.png").arg(suffix));

        // The model selector open above the action bar.
        press(kc::tab);
        settle(300);
        ASSERT_TRUE(home.actionBar()->modelSelector()->isShowingPopover());
        save(QStringLiteral("home-models-%1.png").arg(suffix));
        press(kc::escape);
    }

    // The backend's menus (the fake backend's lists, as the cache files hold them), light and
    // dark: the top of the list and its end.
    void renderBackendMenus(Appearance appearance, const QString& suffix)
    {
        // The path is built from a compile-time source-root macro.
        const QDir fixtures(QStringLiteral(QUORBEL_SOURCE_ROOT "/tools/fake-backend/fixtures"));
        const QDir data(RemoteDataBase::dataDirectory());
        for (const char* name : {"prompt_templates", "launcher_menus"}) {
            const QString file = QLatin1String(name) + QStringLiteral(".json");
            // QFile::copy fails when the target exists; SetUp has removed these files already, so
            // the copies succeed.
            ASSERT_TRUE(QFile::copy(fixtures.filePath(file), data.filePath(file))) << name;
        }
        // Reset after copying, so the stores read the fixture lists.
        PromptTemplates::resetSharedForTesting();
        LauncherMenus::resetSharedForTesting();
        // The fixture lists must give at least 5 groups, enough to need scrolling for the end
        // shot.
        ASSERT_GE(LauncherMenus::shared().groups().size(), 5);
        ASSERT_TRUE(showHome(appearance));
        save(QStringLiteral("home-backend-menus-%1.png").arg(suffix));
        // Every scroll area in the panel is moved to its maximum, to show the list's end.
        for (QScrollArea* area : LauncherPanelManager::shared().floatingPanel()->findChildren<QScrollArea*>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(300);
        save(QStringLiteral("home-backend-menus-end-%1.png").arg(suffix));
    }

    QString directory;
    QTemporaryDir settingsDir;
};

} // namespace

TEST_F(HomeScreenshots, Light)
{
    render(Appearance::light, QStringLiteral("light"));
}

TEST_F(HomeScreenshots, Dark)
{
    render(Appearance::dark, QStringLiteral("dark"));
}

TEST_F(HomeScreenshots, BackendMenusLight)
{
    renderBackendMenus(Appearance::light, QStringLiteral("light"));
}

TEST_F(HomeScreenshots, BackendMenusDark)
{
    renderBackendMenus(Appearance::dark, QStringLiteral("dark"));
}
