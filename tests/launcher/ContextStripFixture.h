#pragma once

#include "accessibility/DesktopScript.h"
#include "accessibility/TextSelectionManager.h"
#include "context/ActiveWindowMonitor.h"
#include "context/Clipboard.h"
#include "context/ContextManager.h"
#include "core/NotificationCenter.h"
#include "launcher/LauncherContextView.h"
#include "launcher/LauncherPanelManager.h"
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <QPainter>
#include <memory>

// A panel manager whose panel is "shown" by the test, without a window.
class ScriptedPanelManager : public LauncherPanelManager {
public:
    bool isPresent() const override { return m_present; }
    void setPresent(bool present)
    {
        m_present = present;
        Q_EMIT isPresentChanged();
    }

private:
    bool m_present = true;
};

// A simulated desktop with its own selection, clipboard, front-window and context manager; the
// classification requests are held until the test answers them. The context strips built
// here read this manager.
class ContextStripFixture : public PlatformFake {
protected:
    struct Request {
        QString text;
        ContextDataAnalysisService::Completion completion;
    };

    void SetUp() override
    {
        PlatformFake::SetUp();
        selection = std::make_unique<TextSelectionManager>();
        makeContextManager();
        panelManager = std::make_unique<ScriptedPanelManager>();
    }
    // A new clipboard and context manager, as made at the strip's first load: what the pasteboard
    // holds then is read in the background.
    void makeContextManager()
    {
        LauncherContextView::useContextManagerForTesting(nullptr);
        contextManager.reset();
        clipboard = std::make_unique<Clipboard>();
        contextManager = std::make_unique<ContextManager>(
            selection.get(), clipboard.get(),
            [this] {
                if (!windowMonitor)
                    windowMonitor = std::make_unique<ActiveWindowMonitor>();
                return windowMonitor.get();
            },
            [this](const QString& text, ContextDataAnalysisService::Completion completion) {
                requests.append({text, std::move(completion)});
            });
        LauncherContextView::useContextManagerForTesting(contextManager.get());
    }
    void TearDown() override
    {
        LauncherContextView::useContextManagerForTesting(nullptr);
        QCoreApplication::processEvents();
        panelManager.reset();
        contextManager.reset();
        windowMonitor.reset();
        clipboard.reset();
        selection.reset();
        PlatformFake::TearDown();
    }

    void select(const QString& text)
    {
        SelectedTextContext context;
        context.text = text;
        selection->setSelectedTextContext(context);
    }
    // Another application copies `text`; the clipboard's background read is let in.
    void copy(const QString& text)
    {
        desktop->pasteboard().setString(text);
        NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                                 &platform::current().pasteboard().changes());
        QCoreApplication::sendPostedEvents(clipboard.get());
    }
    // An application in front whose focused text field holds `value`; `name` empty: an
    // application without a name.
    void frontField(const QString& value, const QString& name = QStringLiteral("Notes"),
                    const QString& title = QStringLiteral("Groceries"))
    {
        QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(0xf5, 0xa6, 0x23));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
            painter.setBrush(Qt::white);
            painter.drawRect(QRectF(9, 8, 14, 3));
            painter.drawRect(QRectF(9, 14, 14, 3));
            painter.drawRect(QRectF(9, 20, 9, 3));
        }
        // The window monitor follows already (it reads in the background: only what it has read
        // by then is offered).
        if (!windowMonitor)
            windowMonitor = std::make_unique<ActiveWindowMonitor>();
        desktop->addApplication(1500, QStringLiteral("org.example.Notes"), name, icon);
        desktop->workspace().activateApplication(1500);
        const platform::Element window = desktop->accessibility().createElement(1500, QStringLiteral("AXWindow"));
        desktop->accessibility().setAttribute(window, QStringLiteral("AXTitle"), platform::Value(title));
        desktop->accessibility().setFocusedWindow(1500, window);
        DesktopScript::focusControl(*desktop, DesktopScript::App{1500, {}}, QStringLiteral("AXTextField"), value);
        settleAccessibility();
    }
    // Answers every held classification request.
    void answerAll(bool succeed = true)
    {
        const QList<Request> pending = std::exchange(requests, {});
        for (const Request& request : pending) {
            if (succeed)
                request.completion({ContextDataAnalysisResult{ContextDataType::text, false}, {}});
            else
                request.completion({std::nullopt, QStringLiteral("The request timed out.")});
        }
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TextSelectionManager> selection;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ActiveWindowMonitor> windowMonitor;
    std::unique_ptr<ContextManager> contextManager;
    std::unique_ptr<ScriptedPanelManager> panelManager;
    QList<Request> requests;
};
