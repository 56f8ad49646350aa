// The whole program (its app object, tray item and windows) on the real X11 desktop, as a
// normal launch (not the first) against the fake backend (QUORBEL_BACKEND_PORT,
// QUORBEL_AUTH_PORT), not signed in at the start. Reports on stdout, one JSON object per line;
// the program's own log goes to stderr. Commands on stdin:
//   tray          report the tray item: whether the tray shows it, and its centre
//   menu          report the tray item's menu: whether it is open, and the centre of each item
//   windows       report the program's windows on screen: identifier, X window, whether active
//   close         close the program's own windows (settings, feedback, sign-in)
//   sign-in       sign in as the fixture user, as a sign-in form does
//   give-back     give back the native windows of hidden panels, as a quiet spell does: the
//                 launcher's next show makes its window anew
//   quit
// Events: started (the launch ran), tray, menu, windows, closed, signed-in, given-back, error.
#include "app/AppDelegate.h"
#include "app/QuorbelApp.h"
#include "auth/AuthService.h"
#include "core/IdleMemory.h"
#include "core/Network.h"
#include "core/Resources.h"
#include "core/UserDefaults.h"
#include "platform/Events.h"
#include "platform/Platform.h"
#include "windows/SystemMenu.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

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

// A point on the screen, in device pixels (what xdotool takes).
QJsonArray screenPoint(const QWidget* widget, const QPoint& local)
{
    const QPoint global = widget->mapToGlobal(local);
    const qreal dpr = widget->devicePixelRatioF();
    return {qRound(global.x() * dpr), qRound(global.y() * dpr)};
}

void reportTray(const SystemMenu& menu)
{
    const QSystemTrayIcon* icon = menu.trayIcon();
    const QRect geometry = icon->geometry();
    QJsonObject event{{"event", "tray"},
                      {"available", QSystemTrayIcon::isSystemTrayAvailable()},
                      {"visible", icon->isVisible()}};
    if (geometry.isValid())
        event.insert("centre", QJsonArray{geometry.center().x(), geometry.center().y()});
    emitLine(event);
}

void reportMenu(const SystemMenu& menu)
{
    const QMenu* popup = menu.menu();
    QJsonArray items;
    for (QAction* action : popup->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QRect rect = popup->actionGeometry(action);
        items.append(QJsonObject{{"text", action->text()},
                                 {"enabled", action->isEnabled()},
                                 {"centre", screenPoint(popup, rect.center())}});
    }
    emitLine({{"event", "menu"}, {"open", popup->isVisible()}, {"items", items}});
}

void reportWindows()
{
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || !window->windowHandle()
            || window->windowType() == Qt::ToolTip)
            continue;
        windows.append(QJsonObject{{"id", window->objectName()},
                                   {"x11", QString::number(window->winId())},
                                   {"active", window->isActiveWindow()}});
    }
    emitLine({{"event", "windows"}, {"windows", windows}});
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Sessions stay in memory, never in the keyring of the desktop running the test.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-tray-driver"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorbel"));
    platform::installQtKeyNames();
    QApplication::setQuitOnLastWindowClosed(false);
    quorbel::initResources();

    QString warning;
    std::unique_ptr<platform::Platform> desktop = platform::createDefault(&warning);
    if (desktop->name() != QLatin1String("x11")) {
        emitLine({{"event", "error"}, {"message", warning}});
        return 2;
    }
    platform::install(std::move(desktop));
    // A normal launch: the services start, and with no stored session the sign-in window opens.
    UserDefaults::standard().setBool(QStringLiteral("ZQ_hasLaunched"), true);

    auto app = std::make_unique<QuorbelApp>();
    SystemMenu& menu = app->systemMenu();
    QObject::connect(&AuthService::shared(), &AuthService::signedIn, [] { emitLine({{"event", "signed-in"}}); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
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
            } else if (line == "tray") {
                reportTray(menu);
            } else if (line == "menu") {
                reportMenu(menu);
            } else if (line == "windows") {
                reportWindows();
            } else if (line == "close") {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    const QString id = window->objectName();
                    if (window->isVisible()
                        && (id == QLatin1String("settings") || id == QLatin1String("feedback") || id == QLatin1String("signIn")))
                        window->close();
                }
                emitLine({{"event", "closed"}});
            } else if (line == "give-back") {
                idlememory::releaseNow();
                emitLine({{"event", "given-back"}});
            } else if (line == "sign-in") {
                AuthService::shared().client().signInWithPassword(
                    QStringLiteral("test@quorbel.app"), QStringLiteral("correct horse"), [](const auto& result) {
                        if (!result.ok())
                            emitLine({{"event", "error"}, {"message", "sign-in failed"}});
                    });
            }
        }
    });

    QTimer::singleShot(0, &app->appDelegate(), [&app] {
        app->appDelegate().applicationDidFinishLaunching();
        emitLine({{"event", "started"}});
    });
    const int status = application.exec();
    app.reset();
    network::releaseManagers();
    platform::install(nullptr);
    return status;
}
