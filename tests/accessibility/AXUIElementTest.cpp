/*
 * Tests observer creation, secure-field detection and the accessibility permission monitor against
 * PlatformFake's simulated desktop. ElementTest adds one application (pid 301) with one text field
 * before each test. The observer test checks both createObserver forms and counts the log lines
 * each refusal yields. The permission tests check that the monitor polls without prompting and
 * emits once per real flip of the trusted state.
 */
#include "accessibility/AXUIElement.h"
#include "accessibility/AccessibilityPermissionMonitor.h"
#include "support/Eventually.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::AXError;
using platform::Element;

namespace {

class ElementTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        // Pid 301 is the process the expected log text "for pid 301" refers to.
        app = desktop->addApplication(301, QStringLiteral("org.example.App"), QStringLiteral("App"));
        element = desktop->accessibility().createElement(301, QStringLiteral("AXTextField"));
    }
    platform::fake::FakeAccessibility& ax() { return desktop->accessibility(); }

    Element app;
    Element element;
};

TEST_F(ElementTest, ObserversOfBothForms)
{
    int calls = 0;
    const platform::ObserverCallback count = [&calls](platform::Observer&, const Element&, const QString&, void*) { ++calls; };

    // List form: every notification failing still gives an observer, with one line each: an
    // application that does not offer a notification (one without AT-SPI) is ordinary, any
    // other failure is an error.
    const struct {
        AXError error;
        const char* level;
        const char* code;
    } refusals[] = {
        {AXError::notificationUnsupported, "INFO", "for pid 301: -25207"},
        {AXError::cannotComplete, "ERROR", "for pid 301: -25204"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.code);
        LogCapture lines;
        // From here on, each notification added to this application fails with the given error.
        ax().setAddNotificationError(app, refusal.error);
        auto observer = AXUIElement::createObserver(app, count, {QStringLiteral("AXFocusedWindowChanged"), QStringLiteral("AXFocusedUIElementChanged")}, nullptr);
        EXPECT_TRUE(observer);
        // Two notifications were requested, so each refusal gives one line per notification at the
        // chosen level: 2 matching lines, and 2 lines in all.
        EXPECT_EQ(lines.linesWith(refusal.level, QStringLiteral("Failed to add notification")).size(), 2);
        EXPECT_EQ(lines.linesWith(refusal.level, QString::fromLatin1(refusal.code)).size(), 2);
        EXPECT_EQ(lines.lines().size(), 2);
    }
    // Resets the fake so that later observers on the application succeed.
    ax().setAddNotificationError(app, AXError::success);

    LogCapture log;

    // Single form: delivers, and carries the context.
    int context = 7;
    void* received = nullptr;
    // The context pointer is passed to the callback as given, so the address of the local int must
    // come back.
    auto windowObserver = AXUIElement::createObserver(element, [&](platform::Observer&, const Element&, const QString&, void* c) { received = c; }, QStringLiteral("AXTitleChanged"), &context);
    ASSERT_TRUE(windowObserver);
    // The check right after relies on the fake delivering AXTitleChanged before setTitle returns.
    ax().setTitle(element, QStringLiteral("new"));
    EXPECT_EQ(received, &context);

    // Single form without a process id: none, logged.
    const Element gone = ax().createElement(301, QStringLiteral("AXWindow"));
    // A vanished element gives no process id, and the single form needs one to create its
    // observer.
    ax().vanish(gone);
    EXPECT_FALSE(AXUIElement::createObserver(gone, count, QStringLiteral("AXTitleChanged"), nullptr));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to get PID for element")).size(), 1);

    // Observer creation refused: none from both forms, logged.
    ax().setObserverCreationError(AXError::cannotComplete);
    // The list form logs the pid and a numeric code, while the single form logs the error's name,
    // so each form's line is counted on its own below.
    EXPECT_FALSE(AXUIElement::createObserver(app, count, QStringList{QStringLiteral("AXFocusedWindowChanged")}, nullptr));
    EXPECT_FALSE(AXUIElement::createObserver(element, count, QStringLiteral("AXTitleChanged"), nullptr));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to create observer for pid 301: -25204")).size(), 1);
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to create observer: cannotComplete")).size(), 1);
}

TEST(SecureTextField, ByRoleOrSubrole)
{
    const QString secure = QStringLiteral("AXSecureTextField");
    const QString field = QStringLiteral("AXTextField");
    const struct {
        std::optional<QString> role;
        std::optional<QString> subrole;
        bool isSecure;
    } cases[] = {
        {field, std::nullopt, false}, {std::nullopt, std::nullopt, false}, {field, field, false},
        {secure, std::nullopt, true}, {field, secure, true},               {std::nullopt, secure, true},
    };
    // Secure when either role or subrole is AXSecureTextField; an absent value never counts, so
    // {nullopt, nullopt} gives false.
    for (const auto& c : cases)
        EXPECT_EQ(AXUIElement::isSecureTextField(c.role, c.subrole), c.isSecure)
            << c.role.value_or(QStringLiteral("-")).toStdString() << " " << c.subrole.value_or(QStringLiteral("-")).toStdString();
}

class PermissionMonitorTest : public PlatformFake {};

TEST_F(PermissionMonitorTest, PollsWithoutPromptingAndPublishesOnlyChanges)
{
    desktop->accessibility().setTrusted(false);
    AccessibilityPermissionMonitor monitor;
    EXPECT_FALSE(monitor.isPermissionGranted());
    EXPECT_EQ(monitor.timer().interval(), 1000);
    EXPECT_TRUE(monitor.timer().isActive());

    QSignalSpy spy(&monitor, &AccessibilityPermissionMonitor::isPermissionGrantedChanged);
    monitor.checkPermission();
    EXPECT_EQ(spy.count(), 0);
    desktop->accessibility().setTrusted(true);
    monitor.checkPermission();
    // The second check finds the same state, so the spy stays at one.
    monitor.checkPermission();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(monitor.isPermissionGranted());
    desktop->accessibility().setTrusted(false);
    monitor.checkPermission();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(monitor.isPermissionGranted());
    // Polling only queries trust; no check asks the desktop to prompt.
    EXPECT_EQ(desktop->accessibility().promptCount(), 0);
}

TEST_F(PermissionMonitorTest, AGrantTheDesktopAnnouncesIsPublishedOnceWithoutPolling)
{
    desktop->accessibility().setTrusted(false);
    // With a 5 ms interval, the 50 ms run below spans about ten polls, and none of them may emit
    // again.
    AccessibilityPermissionMonitor monitor(nullptr, std::chrono::milliseconds(5));
    QSignalSpy spy(&monitor, &AccessibilityPermissionMonitor::isPermissionGrantedChanged);
    // The fake announces the change, and the monitor emits before any poll has run.
    desktop->accessibility().setTrusted(true);
    EXPECT_EQ(spy.count(), 1) << "published when the desktop announced it, before any poll";
    EXPECT_TRUE(monitor.isPermissionGranted());
    eventually::runFor(50); // polls meanwhile publish nothing new
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(desktop->accessibility().promptCount(), 0);
}

} // namespace
