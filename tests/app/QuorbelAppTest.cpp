#include "support/Eventually.h"
#include "app/QuorbelApp.h"
#include "platform/Platform.h"
#include "support/FakeDesktop.h"
#include "windows/SceneID.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using QuorbelAppTest = PlatformFake;

TEST_F(QuorbelAppTest, OwnWindowsMakeTheProgramRegularWhileOpen)
{
    using Policy = platform::Application::ActivationPolicy;
    WindowManager::shared().resetForTesting();
    desktop->application().setActivationPolicy(Policy::accessory);
    QuorbelApp app;

    app.openWindow(QStringLiteral("welcome"));
    QWidget* welcome = app.window(QStringLiteral("welcome"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->size(), QSize(800, 600));
    EXPECT_TRUE(WindowManager::shared().openWindows().contains(SceneID::welcome));
    EXPECT_EQ(desktop->application().activationPolicy(), Policy::regular);

    // Opening it again raises the same window.
    app.openWindow(QStringLiteral("welcome"));
    EXPECT_EQ(app.window(QStringLiteral("welcome")), welcome);

    // Closing the last own window returns to the tray, and the program keeps running.
    welcome->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->application().activationPolicy() == Policy::accessory; }, eventually::patienceMs));
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::welcome));

    // Unknown scene ids open nothing.
    app.openWindow(QStringLiteral("nonsense"));
    EXPECT_EQ(app.window(QStringLiteral("nonsense")), nullptr);
}

// The desktop shows each window with the icon its window carries (_NET_WM_ICON on X11): the
// program's own, the purple plate with the white star, on every window it opens.
TEST_F(QuorbelAppTest, EveryWindowCarriesTheProgramsIcon)
{
    QApplication::setWindowIcon(QIcon());
    WindowManager::shared().resetForTesting();
    QuorbelApp app;
    const QStringList scenes = {QStringLiteral("welcome"), QStringLiteral("settings"), QStringLiteral("feedback")};
    for (const QString& scene : scenes) {
        SCOPED_TRACE(scene.toStdString());
        app.openWindow(scene);
        QWidget* window = app.window(scene);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->windowHandle(), nullptr);
        const QImage icon = window->windowHandle()->icon().pixmap(QSize(32, 32)).toImage();
        ASSERT_FALSE(icon.isNull()) << "no icon";
        // The plate's purple near a corner, the star's white in the middle.
        const QColor plate = icon.pixelColor(8, 24);
        EXPECT_GT(plate.blue(), 150);
        EXPECT_LT(plate.green(), 120);
        EXPECT_EQ(plate.alpha(), 255);
        EXPECT_EQ(icon.pixelColor(16, 16), QColor(Qt::white));
        window->close();
    }
}

} // namespace
