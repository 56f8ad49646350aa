#pragma once

#include <QWidget>

class PageModel;
class ShortcutRecorder;
class StyledButton;
class ToggleSwitch;

// Page 2 of the welcome flow, "Quick Start": start at login and the launcher's shortcut.
// Both take effect at once, whatever becomes of the flow.
class PreSettingView : public QWidget {
    Q_OBJECT
public:
    PreSettingView(PageModel& page, QWidget* parent = nullptr);

    void nextPage();
    ToggleSwitch* startAtLoginToggle() const { return m_startAtLogin; }
    ShortcutRecorder* shortcutRecorder() const { return m_recorder; }
    StyledButton* button() const { return m_button; }

private:
    PageModel& page;
    ToggleSwitch* m_startAtLogin = nullptr;
    ShortcutRecorder* m_recorder = nullptr;
    StyledButton* m_button = nullptr;
};
