/*
 * SignInFixture gives each sign-in test the simulated desktop from PlatformFake, a light
 * appearance, a started fake backend server and a shared AuthService whose client points at that
 * server's auth URL. TearDown deletes every top-level widget first, then resets the window
 * manager, the shared service and the appearance before the base teardown.
 */
#pragma once

#include "auth/AuthService.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinters.h"
#include "ui/AppTheme.h"
#include "windows/WindowManager.h"

#include "FakeBackend.h"
#include "support/FakeBackendServer.h"

#include <QTest>

// A fresh simulated desktop and an authentication service talking to the fake auth server.
class SignInFixture : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        Appearances::overrideForTesting(Appearance::light);
        // A server that failed to start stops setup here, before a service is pointed at it.
        ASSERT_TRUE(fixture.started());
        AuthService::Dependencies dependencies = AuthService::defaultDependencies();
        dependencies.client.projectUrl = QUrl(QString::fromStdString(backend.authUrl()));
        AuthService::setSharedForTesting(std::make_unique<AuthService>(dependencies));
        // The client reports its (empty) stored session first.
        QCoreApplication::processEvents();
        // Two event-loop passes let the client's initial session report land before the test
        // begins.
        QCoreApplication::processEvents();
        WindowManager::shared().resetForTesting();
        // Tests start as an accessory program; showing the sign-in window is expected to make it
        // regular.
        desktop->application().setActivationPolicy(platform::Application::ActivationPolicy::accessory);
    }
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            delete window;
        WindowManager::shared().resetForTesting();
        AuthService::setSharedForTesting(nullptr);
        Appearances::overrideForTesting(std::nullopt);
        PlatformFake::TearDown();
    }

    FakeBackendServer fixture;
    fakebackend::FakeBackend& backend = fixture.server;
};
