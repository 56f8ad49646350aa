// The floating toolbar on the real desktop backend, for the whole-program tests: it runs the
// selection monitor, the global shortcuts, the tray menu and the toolbar wired by the
// program's own wiring, with the chat going to an in-process fake gateway, and reports on
// stdout, one JSON object per line: every showing and hiding of the toolbar (with the panel's
// geometry and its buttons' centres in root coordinates), loading and error changes, openings
// of the launcher and the pages it pushes (with the command's name and text), a Result page's
// finished answer, every key event the program posts and every accessibility write.
// Commands on stdin:
//   scenario <name>     the fake gateway's answer scenario (normal, error_body, hang, ...)
//   pause               the tray menu's pause/resume item
//   selected            report the focused element's selected text
//   windows             report the X windows of the toolbar, its tooltip and the launcher, and
//                       whether the launcher holds the focus
//   quit
#include "FakeBackend.h"
#include "api/QuorbelService.h"
#include "app/ServiceWiring.h"
#include "accessibility/TextSelectionManager.h"
#include "context/ShortcutManager.h"
#include "core/Log.h"
#include "core/Network.h"
#include "core/UserDefaults.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/NavigationStateManager.h"
#include "llm/CommandStreamChatSession.h"
#include "llm/NetworkChatClient.h"
#include "platform/Platform.h"
#include "support/AwaitTrust.h"
#include "result/ResultView.h"
#include "toolbar/FloatingToolbar.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/ToolView.h"
#include "toolbar/ToolbarButton.h"
#include "toolbar/ToolbarManager.h"
#include "toolbar/TooltipWindowManager.h"
#include "windows/FloatingPanel.h"
#include "windows/SystemMenu.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <unistd.h>

namespace {

void emitLine(const QJsonObject& object)
{
    // Compact output keeps each object on a single line, since JSON escapes any newline inside a
    // string; the script can therefore split events on newlines.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing after every object matters because stdout is a pipe to the script and would
    // otherwise be fully buffered, holding events back until exit.
    std::fflush(stdout);
}

// Decorator over the real key events: creation passes straight through, and only posting is
// reported. It holds a reference, so the wrapped object must outlive it; in RecordingPlatform that
// object is owned by the wrapped platform.
class RecordingKeyEvents final : public platform::KeyEvents {
public:
    explicit RecordingKeyEvents(platform::KeyEvents& inner) : m_inner(inner) {}
    std::optional<platform::KeyboardEvent> createKeyboardEvent(quint16 keyCode, bool keyDown) override
    {
        return m_inner.createKeyboardEvent(keyCode, keyDown);
    }
    bool post(const platform::KeyboardEvent& event, platform::EventTapLocation tap) override
    {
        // The line is printed before the real post, so a post that then returns false is still
        // reported; the post's result itself is not part of the event.
        emitLine({{"event", "posted"}, {"keyCode", int(event.keyCode)}, {"keyDown", event.keyDown}});
        return m_inner.post(event, tap);
    }

private:
    platform::KeyEvents& m_inner;
};

// Passes every call through and reports the writes.
class RecordingAccessibility final : public platform::Accessibility {
public:
    // Re-emitting the inner object's trustChanged from this wrapper matters once the wrapper is
    // installed: code that listens on platform::current().accessibility() is connected to the
    // wrapper, and would never hear trust changes otherwise.
    explicit RecordingAccessibility(platform::Accessibility& inner) : m_inner(inner)
    {
        connect(&inner, &platform::Accessibility::trustChanged, this, &platform::Accessibility::trustChanged);
    }
    bool isProcessTrusted(bool prompt) override { return m_inner.isProcessTrusted(prompt); }
    void askProcessTrusted(bool prompt, QObject* context, std::function<void(bool trusted)> done) override
    {
        m_inner.askProcessTrusted(prompt, context, std::move(done));
    }
    platform::Element systemWideElement() override { return m_inner.systemWideElement(); }
    platform::Element applicationElement(pid_t pid) override { return m_inner.applicationElement(pid); }
    void applicationElementInBackground(pid_t pid, QObject* context,
                                        std::function<void(const platform::Element& application)> done) override
    {
        m_inner.applicationElementInBackground(pid, context, std::move(done));
    }
    platform::AXError setAttributeValue(const platform::Element& e, const QString& a, const platform::Value& v) override
    {
        // The synchronous write is forwarded first, so the reported result is the real one; reads
        // are forwarded unreported.
        const platform::AXError result = m_inner.setAttributeValue(e, a, v);
        emitLine({{"event", "written"}, {"attribute", a}, {"result", platform::toString(result)}});
        return result;
    }
    platform::AXResult<pid_t> pid(const platform::Element& e) override { return m_inner.pid(e); }
    platform::AXResult<std::shared_ptr<platform::Observer>> createObserver(pid_t pid,
                                                                           platform::ObserverCallback cb) override
    {
        return m_inner.createObserver(pid, std::move(cb));
    }
    platform::AXError addNotification(platform::Observer& o, const platform::Element& e, const QString& n,
                                      void* context) override
    {
        return m_inner.addNotification(o, e, n, context);
    }
    platform::AXError removeNotification(platform::Observer& o, const platform::Element& e, const QString& n) override
    {
        return m_inner.removeNotification(o, e, n);
    }
    void copyAttributeValuesInBackground(const platform::Element& e, const QStringList& attributes, QObject* context,
                                         std::function<void(const AttributeResults&)> done) override
    {
        m_inner.copyAttributeValuesInBackground(e, attributes, context, std::move(done));
    }
    void queryAttributesInBackground(const platform::Element& e, const QList<AttributeQuery>& queries, QObject* context,
                                     std::function<void(const AttributeResults&)> done) override
    {
        m_inner.queryAttributesInBackground(e, queries, context, std::move(done));
    }
    void setAttributeValueInBackground(const platform::Element& e, const QString& a, const platform::Value& v,
                                       QObject* context, std::function<void(platform::AXError)> done) override
    {
        // The caller's callback is wrapped so the report is printed when the inner object answers,
        // just before the caller hears the result. The attribute name is copied into the lambda,
        // because the call returns before that answer arrives.
        m_inner.setAttributeValueInBackground(e, a, v, context, [a, done = std::move(done)](platform::AXError result) {
            emitLine({{"event", "written"}, {"attribute", a}, {"result", platform::toString(result)}});
            done(result);
        });
    }

private:
    platform::Accessibility& m_inner;
};

// Platform that owns the real desktop platform, swaps in recording wrappers for key events and
// accessibility, and forwards every other service unchanged. m_inner is declared before the
// wrappers, so it is initialised first and destroyed last, which the wrappers' references rely on.
class RecordingPlatform final : public platform::Platform {
public:
    // inner must be non-null; it is dereferenced in the initialiser list to obtain the objects
    // being wrapped.
    explicit RecordingPlatform(std::unique_ptr<platform::Platform> inner)
        : m_inner(std::move(inner)), m_keys(m_inner->keyEvents()), m_accessibility(m_inner->accessibility())
    {
    }
    platform::Accessibility& accessibility() override { return m_accessibility; }
    platform::EventMonitors& eventMonitors() override { return m_inner->eventMonitors(); }
    platform::KeyEvents& keyEvents() override { return m_keys; }
    platform::Pasteboard& pasteboard() override { return m_inner->pasteboard(); }
    platform::Workspace& workspace() override { return m_inner->workspace(); }
    platform::Screens& screens() override { return m_inner->screens(); }
    platform::Application& application() override { return m_inner->application(); }
    platform::HotKeys& hotKeys() override { return m_inner->hotKeys(); }
    platform::LoginItems& loginItems() override { return m_inner->loginItems(); }
    QString name() const override { return m_inner->name(); }

private:
    std::unique_ptr<platform::Platform> m_inner;
    RecordingKeyEvents m_keys;
    RecordingAccessibility m_accessibility;
};

// Order is x, y, width, height; for example QRect(10, 20, 300, 40) becomes [10, 20, 300, 40].
QJsonArray rectArray(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// Reports the visibility and geometry read at call time, so a hide is reported the same way as a
// show. toolbarWindow() is dereferenced without a check. When the root view is not a
// FloatingToolbar, or its content is not a ToolView, "buttons" is an empty object.
void reportToolbar(ToolbarManager& manager)
{
    QJsonObject object{{"event", "toolbar"}, {"visible", manager.isVisible()}};
    PlainFloatingPanel* panel = manager.toolbarWindow();
    object.insert("geometry", rectArray(panel->geometry()));
    auto* toolbar = qobject_cast<FloatingToolbar*>(panel->rootView());
    QJsonObject buttons;
    if (auto* row = toolbar ? qobject_cast<ToolView*>(toolbar->contentView()) : nullptr) {
        for (ToolbarButton* button : row->buttons()) {
            // QRect::center of a 24×24 button at the origin is (11, 11), because right is 23.
            // mapToGlobal then gives logical root coordinates; no device pixel ratio is applied.
            const QPoint centre = button->iconButton()->mapToGlobal(button->iconButton()->rect().center());
            // Buttons are keyed by tooltip, so two buttons sharing a tooltip leave only the later
            // one's centre.
            buttons.insert(button->tooltip(), QJsonArray{centre.x(), centre.y()});
        }
    }
    object.insert("buttons", buttons);
    emitLine(object);
}

} // namespace

// Order matters here. The recording platform is installed before any singleton reads
// platform::current(), the backend port is set before the launcher streams, every signal is
// connected before the stdin notifier runs, and "ready" is printed last. Setup failures exit with
// status 2.
int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so it must be set before
    // that; the X11 check below depends on it.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-toolbar-driver"));
    // The program's log goes to stderr, which the script shows when a step fails.
    Log::addConsoleDestination();
    Log::installQtMessageHandler();

    QString warning;
    // createDefault may return a different backend and describe why in warning; that warning
    // becomes the error message.
    std::unique_ptr<platform::Platform> desktop = platform::createDefault(&warning);
    if (desktop->name() != QLatin1String("x11")) {
        emitLine({{"event", "error"}, {"message", warning}});
        return 2;
    }
    platform::install(std::make_unique<RecordingPlatform>(std::move(desktop)));
    // The trust result is only reported; the driver carries on untrusted, leaving the script to
    // decide.
    const bool trusted = awaitTrust(platform::current().accessibility());
    emitLine({{"event", "trust"}, {"trusted", trusted}});

    fakebackend::FakeBackend backend;
    std::string error;
    // If the fake gateway cannot start, there is nothing to chat with, so the driver exits with 2
    // and the backend's message.
    if (!backend.start(&error)) {
        emitLine({{"event", "error"}, {"message", QString::fromStdString(error)}});
        return 2;
    }
    // issueSession's result is dereferenced without a check; the token is captured by value in the
    // lambdas below.
    const QString token = QString::fromStdString(backend.issueSession("test@quorbel.app")->accessToken);
    // The launcher's Result pages stream from the same fake gateway.
    qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(backend.backendPort()));

    // The program's wiring: the toolbar manager, the replace shortcuts, the selection monitor.
    ToolbarManager& manager = ToolbarManager::shared();
    manager.chat().setClientFactory([&backend, token](const QString& provider) {
        ChatClientConfiguration c;
        c.accessToken = token;
        c.host = QStringLiteral("127.0.0.1");
        c.port = backend.backendPort();
        c.extraHeaders.append({QByteArrayLiteral("provider"), provider.toUtf8()});
        // setCaCertificates replaces the default trust list, so only certificates read from the
        // fake backend's CA file are trusted. If that file yields none, every handshake fails.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(fakebackend::FakeBackend::defaultCaPath())));
        c.sslConfiguration = ssl;
        return std::make_shared<NetworkChatClient>(c);
    });
    ServiceWiring::connectServices();
    // Every service request gets the same fixed token as the chat clients.
    QuorbelService::setAccessTokenProvider([token] { return token; });
    ShortcutManager::shared().setup();
    TextSelectionManager::shared().installSelectionMonitor();
    // The tray menu offers the pause item once the setting has been written.
    UserDefaults::standard().setBool(QStringLiteral("kShowsFloatingToolbar"), true);
    // The menu stays alive through exec, which the "pause" command relies on when it looks up
    // items in it.
    const std::unique_ptr<SystemMenu> menu = ServiceWiring::makeSystemMenu({}, false);

    // The bool is ignored; reportToolbar reads visibility itself. Using manager as context drops
    // the queued report if the manager is destroyed.
    QObject::connect(&manager, &ToolbarManager::isVisibleChanged, [&manager](bool) {
        // After the panel is placed and shown.
        QTimer::singleShot(0, &manager, [&manager] { reportToolbar(manager); });
    });
    QObject::connect(&manager, &ToolbarManager::isLoadingChanged,
                     [](bool loading) { emitLine({{"event", "loading"}, {"loading", loading}}); });
    // "text" is null when the error is cleared, and otherwise FloatingToolbar::errorText's
    // rendering. Setup failures also use "error", but put their text under "message".
    QObject::connect(&manager, &ToolbarManager::errorChanged, [&manager] {
        QJsonObject object{{"event", "error"}};
        object.insert("text", manager.error() ? QJsonValue(FloatingToolbar::errorText(*manager.error())) : QJsonValue());
        emitLine(object);
    });
    QObject::connect(&manager, &ToolbarManager::isPausedChanged,
                     [](bool paused) { emitLine({{"event", "paused"}, {"paused", paused}}); });
    // "text" is null when there is no context or no text. "bounds" appears only when known.
    // "editable" is false when the context is absent.
    QObject::connect(&TextSelectionManager::shared(), &TextSelectionManager::selectedTextContextChanged,
                     [](const std::optional<SelectedTextContext>& context) {
                         QJsonObject object{{"event", "context"}};
                         object.insert("text", context && context->text ? QJsonValue(*context->text) : QJsonValue());
                         if (context && context->textBounds) {
                             const QRectF b = *context->textBounds;
                             object.insert("bounds", QJsonArray{b.x(), b.y(), b.width(), b.height()});
                         }
                         object.insert("editable", context && context->editable);
                         emitLine(object);
                     });
    QObject::connect(&LauncherPanelManager::shared(), &LauncherPanelManager::shown,
                     [] { emitLine({{"event", "launcher"}}); });
    // Only the last page of the path is reported, and an empty path prints nothing.
    QObject::connect(&LauncherPanelManager::shared().naviState(), &NavigationStateManager::navigationPathChanged, [] {
        const QList<Page>& path = LauncherPanelManager::shared().naviState().navigationPath();
        if (path.isEmpty())
            return;
        QJsonObject object{{"event", "page"}, {"id", Page::rawValue(path.last().id)}};
        // The pointer form of any_cast yields null when the data is not a CommandPtr, so such
        // pages report only their id; a null command is skipped too.
        if (const auto* command = std::any_cast<CommandPtr>(&path.last().data); command && *command) {
            object.insert("command", (*command)->name);
            // "text" is null when the command carries no data.
            object.insert("text", (*command)->data ? QJsonValue(*(*command)->data) : QJsonValue());
        }
        emitLine(object);
        // The page view is built when the path changes; its answer is reported once finished.
        QTimer::singleShot(0, [] {
            LauncherNavigationView* view = LauncherPanelManager::shared().view();
            auto* page = view ? qobject_cast<ResultView*>(view->currentView()) : nullptr;
            // The "watched" property stops a second connection when the path changes again while
            // the same ResultView stays current, which would print each answer twice.
            if (!page || page->property("watched").toBool())
                return;
            page->setProperty("watched", true);
            // The page is the connection's context, so the watch ends with the page.
            // isFinishedChanged also fires when a new run starts; only the finished state is
            // reported.
            QObject::connect(page->chat(), &StreamChatSession::isFinishedChanged, page, [page] {
                if (!page->chat()->isFinished())
                    return;
                const MessagePtr answer = page->chat()->lastAssistantMessage();
                // The text is an empty string when there is no assistant message; "error" is added
                // only when the session holds one.
                QJsonObject event{{"event", "answer"}, {"text", answer ? answer->content() : QString()}};
                if (page->chat()->error())
                    event.insert("error", page->chat()->error()->description());
                emitLine(event);
            });
        });
    });

    // Commands arrive on fd 0 in chunks that may hold part of a line or several lines. pending
    // keeps the unfinished tail; for example, "scen" then "ario hang\nquit\n" yields two commands
    // on the second read.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means end of input and negative means a read error. The notifier is disabled first
        // because a closed descriptor stays readable and would otherwise fire repeatedly.
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            // trimmed also strips a trailing '\r', so CRLF input matches the commands.
            const QByteArray line = pending.left(newline).trimmed();
            pending.remove(0, newline + 1);
            // quit only ends exec after this handler returns; lines already in pending still run.
            if (line == "quit") {
                QCoreApplication::quit();
            } else if (line.startsWith("scenario ")) {
                // mid(9) skips "scenario ". An unknown name leaves the current scenario unchanged
                // and reports ok false.
                const auto scenario = fakebackend::streamScenarioFromName(line.mid(9).toStdString());
                if (scenario)
                    backend.setStreamScenario(*scenario);
                emitLine({{"event", "scenario"}, {"ok", scenario.has_value()}});
            } else if (line == "pause") {
                // No line is printed here; a successful toggle shows up as a "paused" event
                // through isPausedChanged. If no item's text contains the phrase, nothing is
                // printed at all.
                for (QAction* action : menu->menu()->actions()) {
                    if (action->text().contains(QLatin1String("Floating Toolbar")))
                        action->trigger();
                }
            } else if (line == "windows") {
                // The X windows of the toolbar, its tooltip and the launcher panel, for the
                // script to look at with the desktop's own tools (0: none, or not shown).
                const auto id = [](QWidget* window) {
                    return window && window->isVisible() ? QJsonValue(qint64(window->winId())) : QJsonValue(0);
                };
                // launcherActive is true only when the panel exists, is visible and is the active
                // window.
                emitLine({{"event", "windows"},
                          {"toolbar", id(ToolbarManager::shared().toolbarWindow())},
                          {"tooltip", id(TooltipWindowManager::shared().window())},
                          {"launcher", id(LauncherPanelManager::shared().floatingPanel())},
                          {"launcherActive", LauncherPanelManager::shared().floatingPanel()
                                                 && LauncherPanelManager::shared().floatingPanel()->isVisible()
                                                 && LauncherPanelManager::shared().floatingPanel()->isActiveWindow()}});
            } else if (line == "selected") {
                // The application in front, its focused element, and that element's selected text,
                // each read in the background.
                platform::Accessibility& ax = platform::current().accessibility();
                using Results = platform::Accessibility::AttributeResults;
                // A missing first result counts as failure; an ok value that is not an element
                // also gives nullopt.
                const auto elementOf = [](const Results& results) {
                    return results.value(0, platform::AXError::failure).ok() ? results[0]->toElement() : std::nullopt;
                };
                const auto emitText = [](const std::optional<QString>& text) {
                    emitLine({{"event", "selected"}, {"text", text ? QJsonValue(*text) : QJsonValue()}});
                };
                // Three reads are chained, each started from the previous answer: focused
                // application, its focused element, that element's selected text. A failed step
                // ends the chain with a null text. ax refers to the installed recording platform,
                // which stays installed until exit.
                ax.copyAttributeValuesInBackground(
                    ax.systemWideElement(), {QString::fromLatin1(platform::ax::focusedApplication)}, nullptr,
                    [&ax, elementOf, emitText](const Results& front) {
                        const std::optional<platform::Element> app = elementOf(front);
                        if (!app)
                            return emitText(std::nullopt);
                        ax.copyAttributeValuesInBackground(
                            *app, {QString::fromLatin1(platform::ax::focusedUIElement)}, nullptr,
                            [&ax, elementOf, emitText](const Results& focus) {
                                const std::optional<platform::Element> focused = elementOf(focus);
                                if (!focused)
                                    return emitText(std::nullopt);
                                ax.copyAttributeValuesInBackground(
                                    *focused, {QString::fromLatin1(platform::ax::selectedText)}, nullptr,
                                    [emitText](const Results& selected) {
                                        // An empty result list falls back to failure. A value that
                                        // is not a string also gives a null text.
                                        const platform::AXResult<platform::Value> text =
                                            selected.value(0, platform::AXError::failure);
                                        emitText(text.ok() ? text->toString() : std::nullopt);
                                    });
                            });
                    });
            }
        }
    });

    // Printed only after every signal and the notifier are in place, so the script may start
    // sending commands from this point.
    emitLine({{"event", "ready"}});
    const int status = application.exec();
    // Runs after the event loop has returned; the exit status is exec's, and 2 is reserved for the
    // setup failures above.
    network::releaseManagers();
    backend.stop();
    return status;
}
