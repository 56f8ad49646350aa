#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeApplication.h"
#include "platform/fake/FakeEventMonitors.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakeKeyEvents.h"
#include "platform/fake/FakeLoginItems.h"
#include "platform/fake/FakePasteboard.h"
#include "platform/fake/FakeScreens.h"
#include "platform/fake/FakeWorkspace.h"

namespace platform::fake {

// A scriptable in-memory desktop. Tests install one and keep a raw pointer to script it:
//
//     auto owned = std::make_unique<platform::fake::FakePlatform>();
//     platform::fake::FakePlatform* desktop = owned.get();
//     platform::install(std::move(owned));
//     const Element editor = desktop->addApplication(501, "com.example.editor", "Editor");
//
// Each accessor returns the fake component, whose "test control" section scripts it.
class FakePlatform final : public Platform {
public:
    FakePlatform();
    ~FakePlatform() override;

    FakeAccessibility& accessibility() override { return m_accessibility; }
    FakeEventMonitors& eventMonitors() override { return m_eventMonitors; }
    FakeKeyEvents& keyEvents() override { return m_keyEvents; }
    FakePasteboard& pasteboard() override { return m_pasteboard; }
    FakeWorkspace& workspace() override { return m_workspace; }
    FakeScreens& screens() override { return m_screens; }
    FakeApplication& application() override { return m_application; }
    FakeHotKeys& hotKeys() override { return m_hotKeys; }
    FakeLoginItems& loginItems() override { return m_loginItems; }
    QString name() const override { return QStringLiteral("fake"); }

    // ---- test control -------------------------------------------------------------------
    // Starts an application (not in front) and returns its accessibility element.
    Element addApplication(pid_t pid, const QString& bundleIdentifier, const QString& name, const QImage& icon = {});
    // The clock of the events the desktop makes itself (posted key events), in seconds.
    double currentTime() const { return m_time; }
    void setCurrentTime(double seconds) { m_time = seconds; }
    void advanceTime(double seconds) { m_time += seconds; }

private:
    FakeWorkspace m_workspace;
    FakeAccessibility m_accessibility;
    FakeEventMonitors m_eventMonitors;
    FakeKeyEvents m_keyEvents;
    FakePasteboard m_pasteboard;
    FakeScreens m_screens;
    FakeApplication m_application;
    FakeHotKeys m_hotKeys;
    FakeLoginItems m_loginItems;
    double m_time = 1000.0;
};

} // namespace platform::fake
