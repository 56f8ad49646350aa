#pragma once

#include "SettingsFixture.h"
#include "app/ServiceWiring.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "settings/Setting.h"
#include "toolbar/ToolbarManager.h"
#include "ui/AppTheme.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

// A fresh simulated desktop, user defaults, settings store and window bookkeeping; every
// window a test leaves open is deleted afterwards.
class SettingsWindowFixture : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        auto owned = std::make_unique<platform::fake::FakePlatform>();
        desktop = owned.get();
        platform::install(std::move(owned));
        Appearances::overrideForTesting(Appearance::light);
        Setting::resetSharedForTesting(scratch.filePath(QStringLiteral("support")));
        AuthService::setSharedForTesting(std::make_unique<AuthService>(AuthService::defaultDependencies()));
        AuthService::shared().setSignInPresenter([](auto, auto) {});
        // The client reports its (empty) stored session first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // What the program connects at launch: the switches' login item and toolbar pause, the
        // open-launcher shortcut to the launcher.
        ServiceWiring::connectServices();
        ToolbarManager::shared().setIsPaused(false);
        ShortcutManager::shared().resetForTesting();
        WindowManager::shared().resetForTesting();
        desktop->application().setActivationPolicy(platform::Application::ActivationPolicy::accessory);
    }
    void TearDown() override
    {
        // Some windows own others (an alert over its form): each is deleted once.
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            windows << window;
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        WindowManager::shared().resetForTesting();
        ShortcutManager::shared().resetForTesting();
        AuthService::setSharedForTesting(nullptr);
        Appearances::overrideForTesting(std::nullopt);
        platform::install(nullptr);
        SettingsFixture::TearDown();
    }

    platform::fake::FakePlatform* desktop = nullptr;
};
