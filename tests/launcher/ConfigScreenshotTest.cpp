/*
 * Renders the launcher's Config page for a six-parameter menu, in light and dark appearance, and
 * saves the floating panel as PNG files. Before the picture, simulated input picks one radio
 * option, ticks the check box and types into a text field. The files go to the directory named by
 * an environment variable, and the test is skipped when it is empty. SetUp resets the shared
 * launcher manager, and TearDown resets it again along with the appearance override and the
 * application palette. Both render tests use the same shared manager, which is why these resets
 * matter.
 */
#include "support/Eventually.h"
#include "ConfigTestSupport.h"

#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/WrappedCheckBox.h"
#include "launcher/WrappedRadioGroup.h"
#include "launcher/WrappedTextField.h"
#include "launcher/TitleToggleStyle.h"
#include "ui/AppTheme.h"
#include "ui/RadioGroup.h"
#include "ui/TextFields.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

// Kept as artefacts of the build: run under Xvfb by the launcher_config_screenshots test,
// which sets QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
namespace {

class ConfigScreenshots : public PlatformFake {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        // GTEST_SKIP returns from SetUp, so the base set-up below runs only when a directory is
        // given.
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        PlatformFake::SetUp();
        QDir().mkpath(directory);
        LauncherPanelManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        // gtest still calls TearDown after a skip in SetUp; nothing was set up then, so the base
        // teardown is skipped too.
        if (directory.isEmpty())
            return;
        LauncherPanelManager::shared().resetForTesting();
        Appearances::overrideForTesting(std::nullopt);
        QApplication::setPalette(QPalette());
        // Events posted by the resets above are handled before the fake platform goes away.
        drainMainThread();
        PlatformFake::TearDown();
    }

    void render(Appearance appearance, const QString& name)
    {
        Appearances::overrideForTesting(appearance);
        const bool dark = appearance == Appearance::dark;
        QPalette palette = QApplication::palette();
        // Window and Base share one colour, so the panel's background and its input fields blend
        // in each appearance.
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(255, 255, 255));
        palette.setColor(QPalette::Base, dark ? QColor(30, 30, 32) : QColor(255, 255, 255));
        palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::Text, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::ButtonText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::Button, dark ? QColor(58, 58, 62) : QColor(250, 250, 252));
        palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(140, 140, 145));
        QApplication::setPalette(palette);

        // Audience is a required string, and Tone and Length carry value lists. Greeting is a
        // required bool, Notes a free string, and City has 150 choices ("Choice 1" to "Choice
        // 150").
        const Param audience = makeParam("Audience", "string", true);
        const Param tone = makeParam("Tone", "string", false, QStringList{"Casual", "Formal", "Friendly", "Direct"});
        const Param length = makeParam("Length", "string", false, QStringList{"Short", "Medium", "Long"});
        const Param greeting = makeParam("Add a greeting", "bool", true);
        const Param notes = makeParam("Notes", "string");
        const Param city = makeParam("City", "string", false, choices(150));
        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        launcher.show();
        launcher.naviState().navigate(
            Page(Page::ID::Config, makeMenu({audience, tone, length, greeting, notes, city}, QStringLiteral("Write an email"))));
        auto* view = qobject_cast<CommandConfigView*>(launcher.view()->currentView());
        // An ASSERT here ends only render, which then returns to the test body.
        ASSERT_NE(view, nullptr);
        FloatingPanel* panel = launcher.floatingPanel();
        // Waits up to eventually::patienceMs for the window to be exposed, so that grab has
        // something drawn.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, eventually::patienceMs));
        drainMainThread();
        // One radio button and the check box on, some text typed.
        auto* group = qobject_cast<WrappedRadioGroup*>(view->field(tone.id));
        ASSERT_NE(group, nullptr);
        // Index 1 is the second option, "Formal". The click lands 5 pixels in, at mid-height.
        QWidget* formal = group->radioGroup()->itemView(1);
        QTest::mouseClick(formal, Qt::LeftButton, {}, QPoint(5, formal->height() / 2));
        auto* box = qobject_cast<WrappedCheckBox*>(view->field(greeting.id));
        // Clicking the centre of markRect hits the check mark itself.
        QTest::mouseClick(box->toggle(), Qt::LeftButton, {}, box->toggle()->markRect().center());
        QTest::keyClicks(qobject_cast<WrappedTextField*>(view->field(audience.id))->textField()->lineEdit(),
                         QStringLiteral("The design team"));
        view->setFocus();
        // Runs the event loop for 50 ms, so timers due by then fire before the grab.
        eventually::runFor(50);
        drainMainThread();
        const QString path = QDir(directory).filePath(name);
        ASSERT_TRUE(panel->grab().save(path)) << path.toStdString();
        // An image saved over 1000 bytes shows that something was drawn.
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }

    QString directory;
};

} // namespace

TEST_F(ConfigScreenshots, Light)
{
    render(Appearance::light, "config-page-light.png");
}

TEST_F(ConfigScreenshots, Dark)
{
    render(Appearance::dark, "config-page-dark.png");
}
