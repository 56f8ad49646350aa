#include "accessibility/AXUIElement.h"
#include "accessibility/AccessibilityPermissionMonitor.h"
#include "support/Eventually.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::AXError;
using platform::AXResult;
using platform::Element;
using platform::Value;

namespace {

class ElementTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        app = desktop->addApplication(301, QStringLiteral("org.example.App"), QStringLiteral("App"));
        element = desktop->accessibility().createElement(301, QStringLiteral("AXTextField"));
    }
    platform::fake::FakeAccessibility& ax() { return desktop->accessibility(); }

    Element app;
    Element element;
};

TEST_F(ElementTest, TypedReadsGiveNothingForOtherTypesAndErrors)
{
    ax().setAttribute(element, QStringLiteral("AXTitle"), Value(QStringLiteral("Title")));
    ax().setAttribute(element, QStringLiteral("AXNumber"), Value(3));
    ax().setAttribute(element, QStringLiteral("AXChild"), Value(app));
    ax().setAttributeError(element, QStringLiteral("AXBroken"), AXError::cannotComplete);

    EXPECT_EQ(AXUIElement::stringAttribute(element, QStringLiteral("AXTitle")), QStringLiteral("Title"));
    EXPECT_FALSE(AXUIElement::stringAttribute(element, QStringLiteral("AXNumber")));
    EXPECT_FALSE(AXUIElement::stringAttribute(element, QStringLiteral("AXBroken")));
    EXPECT_FALSE(AXUIElement::stringAttribute(element, QStringLiteral("AXMissing")));
    EXPECT_EQ(AXUIElement::elementAttribute(element, QStringLiteral("AXChild")), app);
    EXPECT_FALSE(AXUIElement::elementAttribute(element, QStringLiteral("AXTitle")));

    // Parameterised reads: geometry only for the value form, strings only for the string form.
    ax().setParameterizedAttribute(element, QStringLiteral("AXRect"), [](const Value&) { return AXResult<Value>(Value(QRectF(1, 2, 3, 4))); });
    ax().setParameterizedAttribute(element, QStringLiteral("AXText"), [](const Value&) { return AXResult<Value>(Value(QStringLiteral("t"))); });
    EXPECT_TRUE(AXUIElement::parameterizedAttributeValue(element, QStringLiteral("AXRect"), Value(1)));
    EXPECT_FALSE(AXUIElement::parameterizedAttributeValue(element, QStringLiteral("AXText"), Value(1)));
    EXPECT_EQ(AXUIElement::parameterizedStringAttribute(element, QStringLiteral("AXText"), Value(1)), QStringLiteral("t"));
    EXPECT_FALSE(AXUIElement::parameterizedStringAttribute(element, QStringLiteral("AXRect"), Value(1)));

    // Without trust, or once the element vanished, everything is absent.
    ax().setTrusted(false);
    EXPECT_FALSE(AXUIElement::stringAttribute(element, QStringLiteral("AXTitle")));
    ax().setTrusted(true);
    ax().vanish(element);
    EXPECT_FALSE(AXUIElement::stringAttribute(element, QStringLiteral("AXTitle")));
    EXPECT_FALSE(AXUIElement::selectedTextBounds(element));
    EXPECT_FALSE(AXUIElement::isEditable(element));
}

TEST_F(ElementTest, SelectedTextBoundsNeedsAPositiveArea)
{
    struct Case {
        std::optional<QRectF> bounds;
        bool present;
    };
    const Case cases[] = {
        {QRectF(10, 10, 40, 12), true},  {QRectF(10, 10, 0, 12), false}, // a caret
        {QRectF(10, 10, 40, 0), false},  {QRectF(10, 10, -5, 12), false},
        {std::nullopt, false},
    };
    for (const Case& testCase : cases) {
        ax().setSelection(element, QStringLiteral("x"), {0, 1}, testCase.bounds);
        EXPECT_EQ(AXUIElement::selectedTextBounds(element).has_value(), testCase.present);
    }
    // The bounds answer is not a rectangle.
    ax().setParameterizedAttribute(element, QStringLiteral("AXBoundsForRange"), [](const Value&) { return AXResult<Value>(Value(QPointF(1, 1))); });
    EXPECT_FALSE(AXUIElement::selectedTextBounds(element));
    // No selected range at all.
    ax().removeAttribute(element, QStringLiteral("AXSelectedTextRange"));
    EXPECT_FALSE(AXUIElement::selectedTextBounds(element));
}

TEST_F(ElementTest, MarkerRangeFailureWarnsOnlyWhenThereIsAMarkerRange)
{
    LogCapture log;
    EXPECT_FALSE(AXUIElement::selectedTextWithMarkerRange(element));
    EXPECT_TRUE(log.linesWith("WARNING").isEmpty());

    ax().setAttribute(element, QStringLiteral("AXSelectedTextMarkerRange"), Value(platform::OpaqueValue{QStringLiteral("range"), "r"}));
    EXPECT_FALSE(AXUIElement::selectedTextWithMarkerRange(element));
    EXPECT_EQ(log.linesWith("WARNING", QStringLiteral("failed to get AXStringForTextMarkerRange")).size(), 1);

    ax().setParameterizedAttribute(element, QStringLiteral("AXStringForTextMarkerRange"), [](const Value&) { return AXResult<Value>(Value(QString())); });
    EXPECT_EQ(AXUIElement::selectedTextWithMarkerRange(element), QString()); // empty, not absent
}

TEST_F(ElementTest, EditableMeansTextAreaOrSettableValue)
{
    struct Case {
        const char* role;
        std::optional<bool> valueSettable; // none: no value
        bool editable;
    };
    const Case cases[] = {
        {"AXTextArea", std::nullopt, true}, {"AXTextArea", false, true},    {"AXTextField", true, true},
        {"AXTextField", false, false},      {"AXTextField", std::nullopt, false}, {"AXComboBox", true, true},
        {"AXButton", std::nullopt, false},
    };
    for (const Case& testCase : cases) {
        const Element e = ax().createElement(301, QString::fromLatin1(testCase.role));
        if (testCase.valueSettable)
            ax().setAttribute(e, QStringLiteral("AXValue"), Value(QStringLiteral("v")), *testCase.valueSettable);
        EXPECT_EQ(AXUIElement::isEditable(e), testCase.editable) << testCase.role;
    }
}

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
        ax().setAddNotificationError(app, refusal.error);
        auto observer = AXUIElement::createObserver(app, count, {QStringLiteral("AXFocusedWindowChanged"), QStringLiteral("AXFocusedUIElementChanged")}, nullptr);
        EXPECT_TRUE(observer);
        EXPECT_EQ(lines.linesWith(refusal.level, QStringLiteral("Failed to add notification")).size(), 2);
        EXPECT_EQ(lines.linesWith(refusal.level, QString::fromLatin1(refusal.code)).size(), 2);
        EXPECT_EQ(lines.lines().size(), 2);
    }
    ax().setAddNotificationError(app, AXError::success);

    LogCapture log;

    // Single form: delivers, and carries the context.
    int context = 7;
    void* received = nullptr;
    auto windowObserver = AXUIElement::createObserver(element, [&](platform::Observer&, const Element&, const QString&, void* c) { received = c; }, QStringLiteral("AXTitleChanged"), &context);
    ASSERT_TRUE(windowObserver);
    ax().setTitle(element, QStringLiteral("new"));
    EXPECT_EQ(received, &context);

    // Single form without a process id: none, logged.
    const Element gone = ax().createElement(301, QStringLiteral("AXWindow"));
    ax().vanish(gone);
    EXPECT_FALSE(AXUIElement::createObserver(gone, count, QStringLiteral("AXTitleChanged"), nullptr));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to get PID for element")).size(), 1);

    // Observer creation refused: none from both forms, logged.
    ax().setObserverCreationError(AXError::cannotComplete);
    EXPECT_FALSE(AXUIElement::createObserver(app, count, QStringList{QStringLiteral("AXFocusedWindowChanged")}, nullptr));
    EXPECT_FALSE(AXUIElement::createObserver(element, count, QStringLiteral("AXTitleChanged"), nullptr));
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to create observer for pid 301: -25204")).size(), 1);
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to create observer: cannotComplete")).size(), 1);
}

TEST_F(ElementTest, SecureTextFieldByRoleOrSubrole)
{
    EXPECT_FALSE(AXUIElement::isSecureTextField(element));
    ax().setAttribute(element, QStringLiteral("AXSubrole"), Value(QStringLiteral("AXSecureTextField")));
    EXPECT_TRUE(AXUIElement::isSecureTextField(element));
    EXPECT_TRUE(AXUIElement::isSecureTextField(ax().createElement(301, QStringLiteral("AXSecureTextField"))));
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
    monitor.checkPermission();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(monitor.isPermissionGranted());
    desktop->accessibility().setTrusted(false);
    monitor.checkPermission();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(monitor.isPermissionGranted());
    EXPECT_EQ(desktop->accessibility().promptCount(), 0);
}

TEST_F(PermissionMonitorTest, AGrantTheDesktopAnnouncesIsPublishedOnceWithoutPolling)
{
    desktop->accessibility().setTrusted(false);
    AccessibilityPermissionMonitor monitor(nullptr, std::chrono::milliseconds(5));
    QSignalSpy spy(&monitor, &AccessibilityPermissionMonitor::isPermissionGrantedChanged);
    desktop->accessibility().setTrusted(true);
    EXPECT_EQ(spy.count(), 1) << "published when the desktop announced it, before any poll";
    EXPECT_TRUE(monitor.isPermissionGranted());
    eventually::runFor(50); // polls meanwhile publish nothing new
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(desktop->accessibility().promptCount(), 0);
}

} // namespace
