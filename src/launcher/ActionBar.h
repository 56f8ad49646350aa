#pragma once

#include "data/AIModel.h"
#include "platform/EventMonitors.h"
#include "ui/Binding.h"

#include <QWidget>
#include <functional>
#include <optional>

class ActionButton;
class PopupView;

// The bar along the foot of the Home page: the model selector, the Tab hint that opens it,
// and two hints that teach the launcher's keys. While the bar is on screen, Tab opens and
// closes the selector whichever widget has the focus, and never moves the focus.
class ActionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 44;
    static constexpr int selectorWidth = 120;

    // `isShowingPopover`: whether the selector's list is open, shared with the page.
    // `selectedModel`: the model the selector marks; the list writes the model it selects.
    ActionBar(std::function<void(const AIModel&)> onModelChanged, Binding<bool> isShowingPopover,
              Binding<std::optional<AIModel>> selectedModel, QWidget* parent = nullptr);
    ~ActionBar() override;

    // Opens or closes the selector's list to match the bound flag (after the page changed it).
    void syncPopover();
    // What Tab and the Tab hint do: flip the bound flag and follow it.
    void togglePopover();
    // The bar's key-down monitor: Tab toggles and is swallowed, every other key passes.
    std::optional<platform::Event> handleKeyDown(const platform::Event& event);

    PopupView* modelSelector() const { return m_selector; }
    ActionButton* tabHint() const { return m_tabHint; }
    ActionButton* navigateHint() const { return m_navigateHint; }
    ActionButton* contextsHint() const { return m_contextsHint; }
    bool hasEventMonitor() const { return m_eventMonitor.has_value(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void removeEventMonitor();

    std::function<void(const AIModel&)> m_onModelChanged;
    Binding<bool> m_isShowingPopover;
    Binding<std::optional<AIModel>> m_selectedModel;
    std::optional<platform::MonitorToken> m_eventMonitor;
    PopupView* m_selector = nullptr;
    ActionButton* m_tabHint = nullptr;
    ActionButton* m_navigateHint = nullptr;
    ActionButton* m_contextsHint = nullptr;
};
