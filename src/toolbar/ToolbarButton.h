#pragma once

#include "platform/EventMonitors.h"
#include "ui/Binding.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolbar/PopoverWindow.h"
class QToolButton;

// One button of the floating toolbar's tool row: an icon in a 32-point high cell with a hover
// highlight and a tooltip shown after the pointer has rested on it for 1 s. A button with
// sub-menu items also has a narrow chevron that opens a pop-up list of them; picking an item
// stores it through `selectedMenuItem`, closes the list and runs the action.
class ToolbarButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverMinHeight = 80;
    static constexpr int popoverWidth = 160;
    static constexpr int popoverMaxHeight = 280;
    static constexpr int popoverRowHeight = 25;
    static constexpr int cellHeight = 32;

    struct Options {
        std::optional<QString> systemName; // a symbol, drawn at 16 points
        std::optional<QString> imageName;  // an image, fitted into 18 × 18, used without a symbol
        QString tooltip;
        // Set while the pointer is over the pop-up list; constant false when absent.
        std::optional<Binding<bool>> isHoveringOnPopover;
        std::optional<QStringList> subMenus;
        // The caller's stored choice among the items (by title); constant none when absent.
        std::optional<Binding<std::optional<QString>>> selectedMenuItem;
        std::function<void()> action;
    };

    explicit ToolbarButton(Options options, QWidget* parent = nullptr);
    ~ToolbarButton() override;

    bool hasSubMenus() const;
    const QString& tooltip() const { return m_options.tooltip; }
    void setTooltip(const QString& tooltip);
    QToolButton* iconButton() const { return m_iconButton; }
    // None without sub-menu items.
    QToolButton* chevronButton() const { return m_chevronButton; }
    bool isHovered() const { return m_isHovered; }
    bool isExpandingButtonHovered() const { return m_isExpandingButtonHovered; }
    bool isExpanding() const { return m_expanding; }
    // The open pop-up list's window; none while closed.
    PopoverWindow* popover() const { return m_popover; }
    // Whether a tooltip request is waiting for its delay.
    bool hasPendingTooltip() const { return m_showsHelpTask.isActive(); }

    // The pop-up list's size for that many items: 160 wide, 25 points an item between 80 and 280.
    static QSize popoverSize(qsizetype itemCount);

    // Opens the pop-up list (the chevron's action); nothing while it is open.
    void expand();
    // Closes the pop-up list without running the action.
    void collapse();
    // An item confirmed in the list: stores it, closes the list, runs the action.
    void submit(const QString& item);

    static void setTooltipDelayForTesting(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setIsHovered(bool hovered);
    void iconHovered(bool entered);
    void setPopoverHovered(bool hovered);
    void submitChoice();
    void closePopover(bool notify);

    Options m_options;
    QToolButton* m_iconButton = nullptr;
    QToolButton* m_chevronButton = nullptr;
    bool m_isHovered = false;
    bool m_isIconHovered = false;
    bool m_isExpandingButtonHovered = false;
    bool m_expanding = false;
    QTimer m_showsHelpTask;
    QPointer<PopoverWindow> m_popover;
    std::optional<platform::MonitorToken> m_outsideClickMonitor;
};
