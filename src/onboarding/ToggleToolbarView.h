#pragma once

#include <QWidget>
#include <functional>

class AccessibilityPermissionMonitor;
class PageModel;
class StyledButton;
class ToggleSwitch;

// Page 3 of the welcome flow: the floating-toolbar switch and the accessibility permission it
// needs. While the toolbar is on and the permission is missing the page offers only "Turn On
// Accessibility", which turns the desktop's accessibility support on; the page stays, and the
// button turns into "Continue" as soon as the permission is there (at once after that action,
// else checked every second) or the switch is turned off.
class ToggleToolbarView : public QWidget {
    Q_OBJECT
public:
    ToggleToolbarView(PageModel& page, std::function<void()> openAccessibilitySettings, QWidget* parent = nullptr);

    void nextPage();
    void openAccessibilitySettings();

    AccessibilityPermissionMonitor& permissionMonitor() const { return *m_permissionMonitor; }
    ToggleSwitch* toolbarToggle() const { return m_toggle; }
    StyledButton* button() const { return m_button; }
    // Whether the button moves on ("Continue") rather than asking for the permission.
    bool buttonContinues() const;

private:
    void updateButton();

    PageModel& page;
    AccessibilityPermissionMonitor* m_permissionMonitor = nullptr;
    std::function<void()> m_openAccessibilitySettings;
    ToggleSwitch* m_toggle = nullptr;
    StyledButton* m_button = nullptr;
};
