#pragma once

#include "settings/SettingsWindowFixture.h"

#include "auth/AuthService.h"
#include "onboarding/WelcomeWindow.h"

#include "FakeBackend.h"

// A welcome window over the simulated desktop, signing in against the fake auth service;
// counts the service start-ups and the requests to open the accessibility settings.
class WelcomeFixture : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        SettingsWindowFixture::SetUp();
        ASSERT_TRUE(backend.start());
        AuthService::Dependencies dependencies = AuthService::defaultDependencies();
        dependencies.client.projectUrl = QUrl(QString::fromStdString(backend.authUrl()));
        AuthService::setSharedForTesting(std::make_unique<AuthService>(dependencies));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    WelcomeWindow* openWelcome()
    {
        WelcomePagerView::Environment environment;
        environment.setupServices = [this] { ++servicesStarted; };
        environment.openAccessibilitySettings = [this] {
            ++settingsOpened;
            // What the program's action does on this desktop: it turns the support on.
            if (openingTurnsAccessibilityOn)
                desktop->accessibility().setTrusted(true);
        };
        auto* window = new WelcomeWindow(environment);
        window->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return window;
    }

    fakebackend::FakeBackend backend;
    int servicesStarted = 0;
    int settingsOpened = 0;
    bool openingTurnsAccessibilityOn = false;
};
