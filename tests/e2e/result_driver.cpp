// The launcher against a real application: installs the X11 platform, signs in against the
// fake backend (QUORBEL_BACKEND_PORT, QUORBEL_AUTH_PORT), watches selections exactly as the
// program does, and reports on stdout, one JSON object per line. Commands on stdin:
//   open <template id>   open a Result page running that template on the current selection,
//                        through the LauncherPanelManager::open the floating toolbar's buttons call
//   shortcuts            register the global shortcuts, the open-launcher one showing the
//                        launcher as the program connects it
//   services             connect the services as the program's launch does (the floating toolbar
//                        beside selections, its shortcuts, the launcher's) and watch the clipboard
//                        as it does: before shortcuts
//   home                 report the Home page as it is now
//   stall <ms>           keep the main thread busy for that long (a loaded desktop: what the
//                        X server sends meanwhile is all there to read at once afterwards)
//   paste-into <id>      answers go into the application with that identifier by a paste
//   dark                 the desktop turns to its dark look (hands the program a dark palette)
//   insert-button        report where the last answer's Insert button is now
//   windows              report the launcher's window and its pop-up (see below)
//   grab <path>          save the whole screen as a PNG and report the colours at the launcher's
//                        corners on it
//   monitor-windows      start following the active application's windows for the window
//                        context, as the launcher's Home page does in the program
//   window               report what that monitor follows now
//   quit
// Events: ready, shortcuts (registered), stalling (the stall begins), clicked (a click on one of the driver's windows has
// been handled, and the insertion it started, if any, has ended with the launcher holding the
// focus again), context (with text and editable), answer (the finished answer's text, the text
// the command ran on and the screen position of its Insert button), insert-button (where that button is now), panel (shown or hidden), home (the chosen context's
// text and the kind of context last activated, whether the search field has the keyboard focus,
// the search text, the listed menus and the highlighted one), windows (the launcher's X window,
// frame, whether it is shown, active, painted since it was shown and cut to a shape, whether a compositing manager runs,
// the current page's model selector and model (the Home page's default one, with an empty spot
// of its action bar; the Result page's), and the pop-up on screen with its X window and
// its rows in view), grabbed (the corners' colours), toolbar (shown or hidden, with services).
#include "accessibility/TextSelectionManager.h"
#include "api/QuorbelService.h"
#include "app/AppDelegate.h"
#include "app/ServiceWiring.h"
#include "auth/AuthService.h"
#include "core/Log.h"
#include "launcher/LauncherContextView.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherView.h"
#include "launcher/SearchBar.h"
#include "context/ActiveWindowMonitor.h"
#include "context/ContextManager.h"
#include "core/Network.h"
#include "context/ShortcutManager.h"
#include "data/AIModels.h"
#include "llm/CommandStreamChatSession.h"
#include "data/PromptTemplates.h"
#include "platform/Platform.h"
#include "support/AwaitTrust.h"
#include "result/AnswerInsertion.h"
#include "result/MessageResponseView.h"
#include "result/ResultView.h"
#include "launcher/ActionBar.h"
#include "toolbar/FlexibleListView.h"
#include "toolbar/PopoverWindow.h"
#include "toolbar/PopupView.h"
#include "toolbar/ToolbarManager.h"
#include "ui/ActionButton.h"
#include "windows/FloatingPanel.h"

#include "support/DarkPalette.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void emitLine(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Whether the launcher's window has painted since it was last shown: once it has, its pixels
// are on their way to the X server, ahead of any later request of the driver (a screen grab).
class PaintWatch : public QObject {
public:
    PaintWatch()
    {
        qApp->installEventFilter(this);
        connect(&LauncherPanelManager::shared(), &LauncherPanelManager::isPresentChanged, this,
                [this] { m_painted = false; });
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel();
            if (panel && static_cast<QWidget*>(watched)->window() == panel && panel->isVisible())
                m_painted = true;
        }
        return false;
    }

private:
    bool m_painted = false;
};
PaintWatch* paints = nullptr;

// Reports the answer once the page's session finishes, with where its Insert button is.
void watch(ResultView* page)
{
    QObject::connect(page->chat(), &StreamChatSession::isFinishedChanged, page, [page] {
        if (!page->chat()->isFinished())
            return;
        // One turn later, so the rows have laid out the finished answer.
        QTimer::singleShot(200, page, [page] {
            QJsonObject event{{"event", "answer"}};
            const MessagePtr answer = page->chat()->lastAssistantMessage();
            event.insert("text", answer ? answer->content() : QString());
            // The text the command ran on: what the user message's card shows.
            const std::optional<QString>& data = page->command() ? page->command()->data : std::nullopt;
            event.insert("data", data ? QJsonValue(*data) : QJsonValue());
            if (page->chat()->error())
                event.insert("error", page->chat()->error()->description());
            const QList<QWidget*> rows = page->messageRows();
            auto* row = rows.isEmpty() ? nullptr : qobject_cast<MessageResponseView*>(rows.last());
            if (row && row->insertButton()) {
                QWidget* button = row->insertButton();
                const QPoint centre = button->mapToGlobal(button->rect().center());
                const qreal dpr = button->devicePixelRatioF();
                event.insert("insert", QJsonArray{qRound(centre.x() * dpr), qRound(centre.y() * dpr)});
            }
            emitLine(event);
        });
    });
}

// Where the Insert button of the Result page's last answer is now (device pixels), if it is shown.
void reportInsertButton(LauncherPanelManager& launcher)
{
    QJsonObject event{{"event", "insert-button"}, {"at", QJsonValue()}};
    auto* page = launcher.view() ? qobject_cast<ResultView*>(launcher.view()->currentView()) : nullptr;
    const QList<QWidget*> rows = page ? page->messageRows() : QList<QWidget*>();
    auto* row = rows.isEmpty() ? nullptr : qobject_cast<MessageResponseView*>(rows.last());
    if (row && row->insertButton() && row->insertButton()->isVisible()) {
        QWidget* button = row->insertButton();
        const QPoint centre = button->mapToGlobal(button->rect().center());
        const qreal dpr = button->devicePixelRatioF();
        event.insert("at", QJsonArray{qRound(centre.x() * dpr), qRound(centre.y() * dpr)});
    }
    emitLine(event);
}

void reportHome(LauncherPanelManager& launcher)
{
    QJsonObject event{{"event", "home"}};
    LauncherView* home = launcher.view() ? launcher.view()->launcherView() : nullptr;
    if (!home) {
        emitLine(event);
        return;
    }
    const ContextItemPtr& context = home->selectedContext();
    event.insert("context", context ? QJsonValue(context->content()) : QJsonValue());
    // The strip's window item: the front field's text, once the field has answered.
    QJsonValue window;
    if (const LauncherContextView* strip = home->contextView()) {
        for (const ContextItemPtr& item : strip->contextItems()) {
            if (item->type() == ContextType::window)
                window = item->content();
        }
    }
    event.insert("window", window);
    const auto last = ContextManager::shared().lastActivatedContextType();
    event.insert("lastActivated", last ? QJsonValue(ContextTypeInfo::rawValue(*last)) : QJsonValue());
    event.insert("focused", launcher.floatingPanel() && launcher.floatingPanel()->isActiveWindow()
                                && home->searchBar()->lineEdit()->hasFocus());
    event.insert("search", home->searchText());
    QJsonArray menus;
    for (const LauncherMenu& menu : home->menus())
        menus.append(menu.title);
    event.insert("menus", menus);
    event.insert("selected", home->selectedItem() ? QJsonValue(home->selectedItem()->title) : QJsonValue());
    emitLine(event);
}

QJsonArray devicePoint(const QWidget* widget, QPoint local)
{
    const QPoint global = widget->mapToGlobal(local);
    const qreal dpr = widget->devicePixelRatioF();
    return QJsonArray{qRound(global.x() * dpr), qRound(global.y() * dpr)};
}

QJsonArray deviceRect(const QWidget* window)
{
    const qreal dpr = window->devicePixelRatioF();
    const QRect frame = window->geometry();
    return QJsonArray{qRound(frame.x() * dpr), qRound(frame.y() * dpr), qRound(frame.width() * dpr),
                      qRound(frame.height() * dpr)};
}

// The middle of the widest stretch of `bar` that holds no child: a press there reaches the
// window's background.
std::optional<QPoint> emptySpot(const QWidget* bar)
{
    const int y = bar->height() / 2;
    int bestStart = -1, bestLength = 0, start = -1;
    for (int x = 0; x <= bar->width(); ++x) {
        const bool empty = x < bar->width() && !bar->childAt(x, y);
        if (empty && start < 0)
            start = x;
        if (!empty && start >= 0) {
            if (x - start > bestLength) {
                bestStart = start;
                bestLength = x - start;
            }
            start = -1;
        }
    }
    if (bestLength < 20)
        return std::nullopt;
    return QPoint(bestStart + bestLength / 2, y);
}

void reportWindows(LauncherPanelManager& launcher)
{
    QJsonObject event{{"event", "windows"}};
    event.insert("compositing", platform::current().workspace().isCompositing());
    if (FloatingPanel* panel = launcher.floatingPanel()) {
        event.insert("launcher", QJsonObject{{"id", QString::number(panel->internalWinId())},
                                             {"frame", deviceRect(panel)},
                                             {"present", launcher.isPresent()},
                                             {"active", panel->isActiveWindow()},
                                             {"painted", paints && paints->painted()},
                                             {"shaped", !panel->mask().isEmpty()}});
    }
    PopupView* selector = nullptr;
    if (launcher.view()) {
        if (auto* result = qobject_cast<ResultView*>(launcher.view()->currentView())) {
            selector = result->modelSelector();
            event.insert("resultModel", result->modelSelectorTitle());
        } else if (LauncherView* home = launcher.view()->launcherView(); home && home->isVisible()) {
            selector = home->actionBar()->modelSelector();
            const std::optional<AIModel> model = home->defaultModel();
            event.insert("model", model ? model->name : QString());
            if (const auto spot = emptySpot(home->actionBar()))
                event.insert("background", devicePoint(home->actionBar(), *spot));
        }
    }
    if (selector)
        event.insert("selector", devicePoint(selector, selector->rect().center()));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* popover = qobject_cast<PopoverWindow*>(window);
        if (!popover || !popover->isVisible())
            continue;
        QJsonObject shown{{"id", QString::number(popover->internalWinId())}, {"frame", deviceRect(popover)}};
        QJsonArray rows;
        if (auto* list = popover->findChild<FlexibleListView*>()) {
            const QSet<QString> inView = list->visibleItems();
            for (const ListItem& item : list->flatItems()) {
                FlexibleListRow* row = list->rowFor(item.id);
                if (row && inView.contains(item.id))
                    rows.append(QJsonObject{{"title", item.title}, {"at", devicePoint(row, row->rect().center())}});
            }
        }
        shown.insert("rows", rows);
        event.insert("popover", shown);
    }
    emitLine(event);
}

// The screen as it is now, saved to `path`, with the colours at the launcher's corners (one
// pixel in from each) on it.
void grabScreen(LauncherPanelManager& launcher, const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0).toImage();
    QJsonObject event{{"event", "grabbed"}, {"saved", image.save(path)}};
    if (FloatingPanel* panel = launcher.floatingPanel()) {
        const qreal dpr = panel->devicePixelRatioF();
        const QRect frame(panel->geometry().topLeft() * dpr, panel->geometry().size() * dpr);
        QJsonArray corners;
        for (const QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                                    frame.bottomLeft() + QPoint(1, -1), frame.bottomRight() + QPoint(-1, -1)})
            corners.append(image.valid(corner) ? image.pixelColor(corner).name() : QString());
        event.insert("corners", corners);
    }
    emitLine(event);
}

// Reports each click once it has been handled, and once the insertion it started has ended
// and the launcher has the focus again: what a user waits for before the next click.
class ClickWatch : public QObject {
public:
    ClickWatch()
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &ClickWatch::check);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Seen once per click at its window; the handlers run after this returns.
        if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType() && !m_poll.isActive()) {
            m_sawInsertion = false;
            m_poll.start();
        }
        return false;
    }

private:
    void check()
    {
        if (AnswerInsertion::isRunning()) {
            m_sawInsertion = true;
            return;
        }
        FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel();
        if (m_sawInsertion && panel && launcherPresent() && !panel->isActiveWindow())
            return;
        m_poll.stop();
        emitLine({{"event", "clicked"}, {"inserted", m_sawInsertion}});
    }
    static bool launcherPresent() { return LauncherPanelManager::shared().isPresent(); }

    QTimer m_poll;
    bool m_sawInsertion = false;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Sessions stay in memory, never in the keyring of the desktop running the test.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-result-driver"));
    // The program's log on stderr ($HOME/driver.err in the scripts), which they read too.
    Log::addConsoleDestination();

    QString warning;
    std::unique_ptr<platform::Platform> desktop = platform::createDefault(&warning);
    if (desktop->name() != QLatin1String("x11")) {
        emitLine({{"event", "error"}, {"message", warning}});
        return 2;
    }
    platform::install(std::move(desktop));
    if (!awaitTrust(platform::current().accessibility())) {
        emitLine({{"event", "error"}, {"message", "accessibility could not be turned on"}});
        return 2;
    }

    ClickWatch clicks;
    PaintWatch paintWatch;
    paints = &paintWatch;
    TextSelectionManager& selection = TextSelectionManager::shared();
    QObject::connect(&selection, &TextSelectionManager::selectedTextContextChanged,
                     [](const std::optional<SelectedTextContext>& context) {
                         if (context && context->text)
                             emitLine({{"event", "context"},
                                       {"text", *context->text},
                                       {"editable", context->editable},
                                       {"byPaste", context->useCommandToInsert},
                                       {"bundleID", context->bundleID.value_or(QString())}});
                     });
    selection.installSelectionMonitor();

    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    QObject::connect(&launcher, &LauncherPanelManager::isPresentChanged, [&launcher] {
        emitLine({{"event", "panel"}, {"present", launcher.isPresent()}});
    });
    QObject::connect(&launcher.naviState(), &NavigationStateManager::navigationPathChanged, [&launcher] {
        // The page view is built when the path changes; watch it once it is there.
        QTimer::singleShot(0, [&launcher] {
            if (!launcher.view())
                return;
            if (auto* page = qobject_cast<ResultView*>(launcher.view()->currentView());
                page && !page->property("watched").toBool()) {
                page->setProperty("watched", true);
                watch(page);
            }
        });
    });

    // The launch's clipboard watch, with `services`.
    AppDelegate delegate;
    bool servicesConnected = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&pending, &input, &launcher, &delegate, &servicesConnected] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline).trimmed();
            pending.remove(0, newline + 1);
            if (line == "quit") {
                QCoreApplication::quit();
            } else if (line == "services") {
                ServiceWiring::connectServices();
                QObject::connect(&ToolbarManager::shared(), &ToolbarManager::isVisibleChanged,
                                 [](bool visible) { emitLine({{"event", "toolbar"}, {"visible", visible}}); });
                QObject::connect(&platform::current().pasteboard().changes(), &platform::PasteboardChanges::changed,
                                 &delegate, &AppDelegate::checkPasteboard);
                delegate.checkPasteboard();
                servicesConnected = true;
                emitLine({{"event", "services"}});
            } else if (line == "shortcuts") {
                if (!servicesConnected)
                    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested, &launcher,
                                     [&launcher] { launcher.show(); });
                ShortcutManager::shared().setup();
                emitLine({{"event", "shortcuts"}});
            } else if (line == "home") {
                reportHome(launcher);
            } else if (line == "dark") {
                QApplication::setPalette(darkDesktopPalette());
                emitLine({{"event", "dark"}});
            } else if (line == "insert-button") {
                reportInsertButton(launcher);
            } else if (line == "windows") {
                reportWindows(launcher);
            } else if (line.startsWith("grab ")) {
                grabScreen(launcher, QString::fromUtf8(line.mid(5)));
            } else if (line.startsWith("stall ")) {
                emitLine({{"event", "stalling"}});
                ::usleep(useconds_t(line.mid(6).toInt()) * 1000);
            } else if (line == "monitor-windows") {
                ActiveWindowMonitor::shared();
            } else if (line == "window") {
                const ActiveWindowMonitor& monitor = ActiveWindowMonitor::shared();
                const auto& application = monitor.activeApplication();
                emitLine({{"event", "window"},
                          {"application", application && application->bundleIdentifier
                                              ? QJsonValue(*application->bundleIdentifier) : QJsonValue()},
                          {"hasWindow", monitor.activeWindow().has_value()},
                          {"title", monitor.windowTitle() ? QJsonValue(*monitor.windowTitle()) : QJsonValue()},
                          {"hasTextControl", monitor.focusedWidget().has_value()}});
            } else if (line.startsWith("paste-into ")) {
                TextSelectionManager::shared().copyableAppList.append(QString::fromUtf8(line.mid(11)));
                emitLine({{"event", "paste-into"}});
            } else if (line.startsWith("open ")) {
                const QString id = QString::fromUtf8(line.mid(5));
                std::optional<PromptTemplate> found;
                for (const PromptTemplate& candidate : PromptTemplates::shared().templates()) {
                    if (candidate.id == id)
                        found = candidate;
                }
                const auto context = TextSelectionManager::shared().selectedTextContext();
                if (!found || !context || !context->text) {
                    emitLine({{"event", "error"}, {"message", "no such template or no selection"}});
                    continue;
                }
                launcher.open(Command::make(id, *found,
                                            {.data = *context->text, .chosenModel = AIModels::shared().defaultModel()}));
            }
        }
    });

    // The gateway requests carry the signed-in session's token, as the program connects them.
    QuorbelService::setAccessTokenProvider([] {
        const auto& session = AuthService::shared().session();
        return session ? session->accessToken : QString();
    });
    // Ready once the signed-in session is the one the gateway requests carry.
    QObject::connect(&AuthService::shared(), &AuthService::sessionChanged, [] {
        static bool reported = false;
        if (!reported && AuthService::shared().session()) {
            reported = true;
            emitLine({{"event", "ready"}});
        }
    });
    AuthService::shared().client().signInWithPassword(
        QStringLiteral("test@quorbel.app"), QStringLiteral("correct horse"), [](const auto& result) {
            if (!result.ok())
                emitLine({{"event", "error"}, {"message", "sign-in failed"}});
        });
    const int status = application.exec();
    network::releaseManagers();
    return status;
}
