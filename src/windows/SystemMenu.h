#pragma once

#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The menu-bar (tray) item titled "Quorbel" and its menu.
class SystemMenu : public QObject {
    Q_OBJECT
public:
    SystemMenu();
    ~SystemMenu() override;

    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
};
