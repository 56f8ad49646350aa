#pragma once

#include <QWidget>
#include <functional>

class EventReceiverView;

// The launcher's settings-shortcut receiver: an invisible overlay whose key receiver opens
// the settings window on Ctrl+, while the launcher is in use.
class OpenSettingsView14 : public QWidget {
    Q_OBJECT
public:
    explicit OpenSettingsView14(QWidget* parent = nullptr);

    // The program's open-settings action (set by the application at launch).
    static void setOpenSettings(std::function<void()> openSettings);
    // Runs the open-settings action; nothing when none is set.
    static void invokeOpenSettings();

    EventReceiverView* receiver() const { return m_receiver; }

private:
    EventReceiverView* m_receiver = nullptr;
};
