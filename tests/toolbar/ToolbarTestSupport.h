/*
 * Test fixture that gives each test a simulated desktop with two applications and a ToolbarManager
 * of its own with short hide delays. The editor application's focused text area holds the
 * selection "teh". A fake chat gateway starts once for the program and is reset for each test.
 * Every chat client the manager creates reaches that gateway with a session token taken at
 * startup. Tests drive the toolbar by publishing SelectedTextContext values through the shared
 * TextSelectionManager. SetUp builds the desktop before the manager, and TearDown destroys the
 * manager before clearing the shared selection and taking the desktop down.
 */
#pragma once

#include "support/Eventually.h"
#include "FakeBackend.h"
#include "accessibility/TextSelectionManager.h"
#include "core/UserDefaults.h"
#include "llm/NetworkChatClient.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinters.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/ToolbarManager.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A simulated desktop with one editor whose text area holds a selection, and a toolbar
// manager of the test's own with short hide delays. The manager's chat goes to the fake
// gateway, started once for the whole program.
class ToolbarFixture : public PlatformFake {
protected:
    // These are the process ids of the two fake applications. Both text areas and the published
    // selection belong to editorPid.
    static constexpr pid_t editorPid = 501;
    static constexpr pid_t otherPid = 502;

    static void SetUpTestSuite()
    {
        // This runs once per test suite, but the pointer is static, so every suite using this
        // fixture reuses the one running gateway.
        if (backend)
            return;
        backend = new fakebackend::FakeBackend;
        std::string error;
        // If start fails, it fills error with the reason, which is printed with the assertion.
        ASSERT_TRUE(backend->start(&error)) << error;
        const auto session = backend->issueSession("test@quorbel.app");
        ASSERT_TRUE(session.has_value());
        // The token is static so that the static gatewayClient factory can put it into every
        // client configuration.
        token = QString::fromStdString(session->accessToken);
    }

    void SetUp() override
    {
        // The base fixture's setup runs before desktop is used below.
        PlatformFake::SetUp();
        ASSERT_TRUE(defaultsDir.isValid());
        // UserDefaults is pointed at a file in this test's own temporary directory, so stored
        // shortcuts and languages don't carry into other tests.
        UserDefaults::resetStandardForTesting(defaultsDir.filePath(QStringLiteral("defaults.ini")));
        // The gateway outlives each test, and tests later count its recorded requests, so it is
        // reset here.
        backend->reset();
        // The shared selection is cleared so the manager built below sees nothing left by an
        // earlier test.
        TextSelectionManager::shared().setSelectedTextContext(std::nullopt);

        desktop->addApplication(editorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop->addApplication(otherPid, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
        auto& ax = desktop->accessibility();
        field = ax.createElement(editorPid, QStringLiteral("AXTextArea"));
        ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
        ax.setAttribute(field, QStringLiteral("AXSelectedText"), QString(), true);
        // The first three characters are selected, with bounds (100, 380, 30, 20), the same bounds
        // selection() publishes.
        ax.setSelection(field, QStringLiteral("teh"), {0, 3}, QRectF(100, 380, 30, 20));
        otherField = ax.createElement(editorPid, QStringLiteral("AXTextArea"));
        ax.setAttribute(otherField, QStringLiteral("AXValue"), QStringLiteral("other text"), true);
        ax.setAttribute(otherField, QStringLiteral("AXSelectedText"), QString(), true);
        // The second area in the same editor gets a selection but no bounds.
        ax.setSelection(otherField, QStringLiteral("other"), {0, 5});
        ax.setFocusedApplication(editorPid);
        ax.setFocusedElement(editorPid, field);
        // Pointer x 120 lies inside the selection's horizontal span of 100 to 130.
        desktop->screens().setMouseLocation(QPointF(120, 515));

        manager = std::make_unique<ToolbarManager>();
        // These timings keep every scheduled hide well inside the 300 ms that settle() waits by
        // default; the longest is 150.
        manager->setTimingForTesting({.distanceCheckIntervalMs = 10, .distanceHideDelayMs = 50, .errorHideDelayMs = 150});
        // The factory routes every chat client the manager creates to the fake gateway.
        manager->chat().setClientFactory(&gatewayClient);
        // The scroll monitor goes in on the next turn.
        QCoreApplication::processEvents();
    }

    // A client of the fake gateway.
    static ChatClientPtr gatewayClient(const QString& provider)
    {
        ChatClientConfiguration c;
        c.accessToken = token;
        c.host = QStringLiteral("127.0.0.1");
        c.port = backend->backendPort();
        // The provider name travels to the gateway as a request header.
        c.extraHeaders.append({QByteArrayLiteral("provider"), provider.toUtf8()});
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Using the fake backend's CA certificate as the CA list lets the TLS handshake with the
        // loopback gateway verify its certificate.
        ssl.setCaCertificates(
            QSslCertificate::fromPath(QString::fromStdString(fakebackend::FakeBackend::defaultCaPath())));
        c.sslConfiguration = ssl;
        return std::make_shared<NetworkChatClient>(c);
    }

    void TearDown() override
    {
        // The manager is destroyed first, while the shared selection and the desktop still exist.
        manager.reset();
        TextSelectionManager::shared().setSelectedTextContext(std::nullopt);
        // Removing the shared selection monitor means the next test starts without one.
        TextSelectionManager::shared().removeSelectionMonitor();
        // This lets deferred deletions and queued signals run before the defaults and the desktop
        // go away.
        QCoreApplication::processEvents();
        // Called without a path, this returns UserDefaults to its standard storage.
        UserDefaults::resetStandardForTesting();
        PlatformFake::TearDown();
    }

    // The editor's selection as the selection monitor publishes it.
    SelectedTextContext selection(const QString& text = QStringLiteral("teh"), bool editable = true) const
    {
        SelectedTextContext context;
        context.text = text;
        // These match the bounds set on field in SetUp.
        context.textBounds = QRectF(100, 380, 30, 20);
        context.isScrollingUpward = false;
        context.isByMouse = true;
        context.bundleID = QStringLiteral("org.example.Editor");
        context.bundleName = QStringLiteral("Editor");
        context.editable = editable;
        // Only an editable context names the element to write into. Passing editable = false
        // yields the read-only row.
        if (editable)
            context.editableElement = field;
        return context;
    }

    void publish(const std::optional<SelectedTextContext>& context)
    {
        TextSelectionManager::shared().setSelectedTextContext(context);
    }

    void showToolbar(const SelectedTextContext& context)
    {
        publish(context);
        // Publishing is expected to show the toolbar at once, with no event loop turn in between.
        ASSERT_TRUE(manager->isVisible());
    }

    QString fieldValue() const
    {
        // Yields an empty string when the attribute holds no string value.
        return desktop->accessibility().attribute(field, QStringLiteral("AXValue"))->toString().value_or(QString());
    }

    // Waits long enough for every hide the short timings could schedule.
    static void settle(int ms = 300) { eventually::runFor(ms); }

    // These are the handles of the two text areas built in SetUp; field is the focused one.
    platform::Element field;
    platform::Element otherField;
    std::unique_ptr<ToolbarManager> manager;
    QTemporaryDir defaultsDir;
    // Shared by every test and fixture instance, and created in SetUpTestSuite.
    static inline fakebackend::FakeBackend* backend = nullptr;
    static inline QString token;
};
