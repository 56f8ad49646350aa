#pragma once

#include "toolbar/FlexibleListView.h"
#include "toolbar/PopoverWindow.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>

// A drop-down control: a button showing the current choice that opens a pop-up with a
// sectioned, keyboard-navigable list. A confirmed item goes into the caller's selection,
// puts its title on the button, closes the pop-up and is reported. The model selectors use
// it with providers as sections and models as rows.
class PopupView : public QAbstractButton {
    Q_OBJECT
public:
    // The edge of the button the pop-up sits on: top puts it above with its arrow on its
    // bottom edge, bottom puts it below with the arrow on its top edge.
    enum class Position { top, bottom };
    // Makes a label that replaces the button's own look, given the title. The label gets the
    // pointer's enter and leave events (it may draw a hover look); it must leave the presses to
    // the button, as a plain widget does.
    using ButtonBuilder = std::function<QWidget*(const QString& title)>;

    PopupView(qreal popoverWidth, qreal popoverHeight, Position position, QString placeholder,
              QList<ListSection> sections, FlexibleListView::SelectedItem selectedItem,
              std::function<void(const ListItem&)> onSubmit, FlexibleListView::ItemViewBuilder itemViewBuilder,
              ButtonBuilder buttonBuilder = {}, QWidget* parent = nullptr);
    ~PopupView() override;

    // The button's text: the selected item's title when made, later only a confirmed item's.
    QString title() const { return m_title; }
    QString placeholder() const { return m_placeholder; }
    Position position() const { return m_position; }
    QSize popoverSize() const { return {qRound(m_popoverWidth), qRound(m_popoverHeight)}; }

    bool isShowingPopover() const { return m_popover != nullptr; }
    void setShowingPopover(bool showing);
    void setSections(QList<ListSection> sections);

    PopoverWindow* popover() const { return m_popover; }
    FlexibleListView* list() const { return m_list; }
    QWidget* customLabel() const { return m_customLabel; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void showingPopoverChanged(bool showing);
    void submitted(const ListItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void submit(const ListItem& item);
    void rebuildLabel();

    qreal m_popoverWidth;
    qreal m_popoverHeight;
    Position m_position;
    QString m_placeholder;
    QList<ListSection> m_sections;
    FlexibleListView::SelectedItem m_selectedItem;
    std::function<void(const ListItem&)> m_onSubmit;
    FlexibleListView::ItemViewBuilder m_itemViewBuilder;
    ButtonBuilder m_buttonBuilder;
    QString m_title;
    QPointer<QWidget> m_customLabel;
    QPointer<PopoverWindow> m_popover;
    QPointer<FlexibleListView> m_list;
};
