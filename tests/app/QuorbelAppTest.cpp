#include "app/QuorbelApp.h"
#include "platform/Platform.h"
#include "support/FakeDesktop.h"
#include "windows/SceneID.h"
#include "windows/WindowManager.h"

#include <QTest>
#include <QWidget>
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->application().activationPolicy() == Policy::accessory; }, 1000));
    EXPECT_FALSE(WindowManager::shared().openWindows().contains(SceneID::welcome));

    // Unknown scene ids open nothing.
    app.openWindow(QStringLiteral("nonsense"));
    EXPECT_EQ(app.window(QStringLiteral("nonsense")), nullptr);
}

} // namespace
