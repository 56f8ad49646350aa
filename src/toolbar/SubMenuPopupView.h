#pragma once

#include "toolbar/FlexibleListView.h"
#include "toolbar/PopoverWindow.h"
#include "toolbar/SubMenuGroup.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

// A 5-point anchor that, while told to, shows a pop-up to its right listing sub-menu groups,
// and reports the confirmed choice. The list moves with the arrow keys only while key
// handling is on.
class SubMenuPopupView : public QWidget {
    Q_OBJECT
public:
    using ItemViewBuilder = std::function<QWidget*(const MenuItem& item, bool selected, bool hovered)>;

    SubMenuPopupView(QList<SubMenuGroup> sections, bool handleKeyEvents, std::function<void(const MenuItem&)> onSubmit,
                     ItemViewBuilder itemViewBuilder, qreal popoverWidth, qreal popoverMinHeight,
                     QWidget* parent = nullptr);
    ~SubMenuPopupView() override;

    // The list's height: the minimum (whole points) or 40 per item and 32 per group, at most 600.
    static int popoverHeight(const QList<SubMenuGroup>& sections, qreal popoverMinHeight);
    QSize popoverSize() const;

    bool isShowingPopover() const { return m_popover != nullptr; }
    void setShowingPopover(bool showing);
    bool handleKeyEvents() const { return m_handleKeyEvents; }
    void setHandleKeyEvents(bool handle);
    std::optional<MenuItem> selectedItem() const { return m_selectedItem; }

    PopoverWindow* popover() const { return m_popover; }
    FlexibleListView* list() const { return m_list; }
    QSize sizeHint() const override { return {5, 0}; }

Q_SIGNALS:
    void showingPopoverChanged(bool showing);
    void submitted(const MenuItem& item);

private:
    void submit(const ListItem& item);

    QList<SubMenuGroup> m_sections;
    bool m_handleKeyEvents;
    std::function<void(const MenuItem&)> m_onSubmit;
    ItemViewBuilder m_itemViewBuilder;
    qreal m_popoverWidth;
    qreal m_popoverMinHeight;
    std::optional<MenuItem> m_selectedItem;
    QPointer<PopoverWindow> m_popover;
    QPointer<FlexibleListView> m_list;
};
