#pragma once

#include "platform/EventMonitors.h"

#include <QWidget>
#include <functional>
#include <optional>

// An invisible view that, while it is on screen, watches every key press the program's
// windows receive and runs `openSettings` on Ctrl+, (the program's Command+comma), keeping
// the key from going further. Every other key goes on unchanged.
class EventReceiverView : public QWidget {
    Q_OBJECT
public:
    explicit EventReceiverView(std::function<void()> openSettings, QWidget* parent = nullptr);
    ~EventReceiverView() override;

    const std::optional<platform::MonitorToken>& eventMonitor() const { return m_eventMonitor; }
    bool isMonitoring() const { return m_installed; }

    // What the monitor does with one key press: none when it was the settings shortcut.
    std::optional<platform::Event> handle(const platform::Event& event);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void removeMonitor();

    std::function<void()> m_openSettings;
    std::optional<platform::MonitorToken> m_eventMonitor;
    bool m_installed = false;
};
