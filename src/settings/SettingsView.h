#pragma once

#include "settings/AboutView.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>

class AccountSettingsView;
class GeneralSettingsView;
class QButtonGroup;
class QToolButton;

// The settings window: General, Account and About tabs under a row of tab buttons. The
// chosen tab is kept in the user defaults ("selectedSettingsTab"), so the window opens on it
// again, also after a relaunch. While the window is open the program is a regular
// application (see WindowManager). The window's identifier is "settings".
class SettingsView : public QWidget {
    Q_OBJECT
public:
    enum class Tabs { general = 0, account = 1, about = 2 };
    // 0 to 2 give the tab; any other number gives none.
    static std::optional<Tabs> tabFromRawValue(int raw);
    // The stored tab; General when none or an unknown number is stored.
    static Tabs storedSelectedSettingsTab();

    struct Environment {
        AboutView::Environment about;
    };

    explicit SettingsView(Environment environment, QWidget* parent = nullptr);
    ~SettingsView() override;

    Tabs selectedSettingsTab() const { return m_selected; }
    // Shows the tab and stores it at once.
    void setSelectedSettingsTab(Tabs tab);
    // Shows the tab stored now (another part of the program may have written it).
    void showStoredTab();

    // The width of the window; General and Account are this high, About as high as it needs.
    static constexpr int windowWidth = 600;
    static constexpr int fixedPageHeight = 400;

    QToolButton* tabButton(Tabs tab) const { return m_buttons.at(static_cast<size_t>(tab)); }
    QWidget* page(Tabs tab) const { return m_pages.at(static_cast<size_t>(tab)); }
    GeneralSettingsView* generalPage() const;
    AccountSettingsView* accountPage() const;
    AboutView* aboutPage() const;
    // The window the view was registered with (the view's own window once shown).
    QWidget* registeredWindow() const { return m_window; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTab(Tabs tab);
    void registerWindow(QWidget* window);

    Environment m_environment;
    Tabs m_selected = Tabs::general;
    std::array<QToolButton*, 3> m_buttons{};
    std::array<QWidget*, 3> m_pages{};
    QButtonGroup* m_group = nullptr;
    QPointer<QWidget> m_window;
};
