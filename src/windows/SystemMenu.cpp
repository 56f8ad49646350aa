#include "windows/SystemMenu.h"

#include "app/Constants.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

SystemMenu::SystemMenu()
    : m_menu(std::make_unique<QMenu>())
    , m_trayIcon(std::make_unique<QSystemTrayIcon>())
{
    m_menu->addAction(appVersionText())->setEnabled(false);
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    m_trayIcon->setIcon(QIcon(QStringLiteral(":/menu_icon.svg")));
    m_trayIcon->setToolTip(QStringLiteral("Quorbel"));
    m_trayIcon->setContextMenu(m_menu.get());
    m_trayIcon->show();
}

SystemMenu::~SystemMenu() = default;
