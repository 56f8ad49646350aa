#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

#include <memory>

// The simulated desktop with login items of the test's choosing (the real XDG autostart
// entry on disk, or one that refuses changes).
class LoginItemsPlatform final : public platform::Platform {
public:
    explicit LoginItemsPlatform(std::unique_ptr<platform::LoginItems> loginItems)
        : m_loginItems(std::move(loginItems)) {}

    platform::fake::FakePlatform& fake() { return m_fake; }

    platform::Accessibility& accessibility() override { return m_fake.accessibility(); }
    platform::EventMonitors& eventMonitors() override { return m_fake.eventMonitors(); }
    platform::KeyEvents& keyEvents() override { return m_fake.keyEvents(); }
    platform::Pasteboard& pasteboard() override { return m_fake.pasteboard(); }
    platform::Workspace& workspace() override { return m_fake.workspace(); }
    platform::Screens& screens() override { return m_fake.screens(); }
    platform::Application& application() override { return m_fake.application(); }
    platform::HotKeys& hotKeys() override { return m_fake.hotKeys(); }
    platform::LoginItems& loginItems() override { return *m_loginItems; }
    QString name() const override { return QStringLiteral("fake with chosen login items"); }

private:
    platform::fake::FakePlatform m_fake;
    std::unique_ptr<platform::LoginItems> m_loginItems;
};

// Login items that hold one program and cannot be changed (a desktop that refuses).
class StuckLoginItems final : public platform::LoginItems {
public:
    explicit StuckLoginItems(QStringList items) : m_items(std::move(items)) {}
    bool isEnabled() override { return false; }
    bool contains(const QString& programPath) override { return m_items.contains(programPath); }
    bool add(const QString&) override { return false; }
    bool remove(const QString&) override { return false; }

private:
    QStringList m_items;
};
