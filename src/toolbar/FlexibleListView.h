#pragma once

#include "toolbar/FlexibleListRow.h"
#include "toolbar/ListSection.h"
#include "ui/Binding.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QLabel;

// The one list behind every small pop-up list: items in titled sections (or a flat run),
// each row built by the owner's builder, told whether it is selected and whether it is under
// the pointer. While shown, the list watches the application's key presses (whichever widget
// has the focus keeps it): Up and Down move the selection across section boundaries, Right
// selects the first item when nothing is, Return and keypad Enter submit the selection. A
// single click selects and submits. Moving the selection scrolls only when the row is not
// wholly visible.
class FlexibleListView : public QWidget {
    Q_OBJECT
public:
    using ItemViewBuilder = FlexibleListRow::Builder;
    using SelectedItem = Binding<std::optional<ListItem>>;

    // With `sections` they are listed (and `items` ignored); without, `items` as a flat run and
    // `showHeader` is ignored. Neither given: an empty list.
    FlexibleListView(std::optional<QList<ListSection>> sections, std::optional<QList<ListItem>> items,
                     bool showHeader, SelectedItem selectedItem, std::function<void(const ListItem&)> onSubmit,
                     ItemViewBuilder itemViewBuilder, QWidget* parent = nullptr);
    ~FlexibleListView() override;

    // Whether key presses are acted on; read on every key press. Switching it on moves the
    // selection one step down at once.
    bool handlKeyEvents() const { return m_handlKeyEvents; }
    void setHandlKeyEvents(bool handle);

    // The owner rebuilt its data: the rows are made again, the highlight kept.
    void setSections(std::optional<QList<ListSection>> sections, std::optional<QList<ListItem>> items);

    std::optional<QString> selectedItemID() const { return m_selectedItemID; }
    QSet<QString> hoveredItemIDs() const { return m_hoveredItemIDs; }
    // Ids of the rows wholly inside the list's visible area.
    QSet<QString> visibleItems() const;
    bool showHeader() const { return m_showHeader; }

    // The flat run of items the keys move through: every section's items, in order.
    QList<ListItem> flatItems() const;
    FlexibleListRow* rowFor(const QString& id) const { return m_rows.value(id); }
    QList<QLabel*> headerRows() const { return m_headers; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void moveSelection(int delta);
    // Handles one key press; true when it is swallowed.
    bool handleKeyEvent(QKeyEvent* event);

Q_SIGNALS:
    void submitted(const ListItem& item);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void select(const ListItem& item);
    void submit(const ListItem& item);
    void click(const ListItem& item);
    void refreshFlags();
    void scrollToItemIfNeeded(const ListItem& item);
    void scrollToCenter(const QString& id);

    std::optional<QList<ListSection>> m_sections;
    std::optional<QList<ListItem>> m_items;
    bool m_showHeader;
    bool m_handlKeyEvents = true;
    SelectedItem m_selectedItem;
    std::optional<QString> m_selectedItemID;
    std::function<void(const ListItem&)> m_onSubmit;
    ItemViewBuilder m_itemViewBuilder;
    QSet<QString> m_hoveredItemIDs;
    bool m_monitorInstalled = false;

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_rowsLayout;
    QHash<QString, FlexibleListRow*> m_rows;
    QList<QLabel*> m_headers;
};
