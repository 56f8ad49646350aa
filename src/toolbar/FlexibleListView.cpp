/*
 * Builds a scrolling column of FlexibleListRow widgets from sections or a flat item list, and
 * keeps each row's selected and hovered flags in step with m_selectedItemID and m_hoveredItemIDs.
 * rebuildRows makes the rows and records them by id in m_rows. refreshFlags pushes both sets to
 * every recorded row after a change. Keys reach handleKeyEvent through an application-wide event
 * filter that showEvent installs and that hideEvent or the destructor removes. moveSelection walks
 * flatItems, and keys and clicks share select and submit.
 */
#include "toolbar/FlexibleListView.h"

#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Rows of a section reach the list's edges; rows of a flat run keep the list's own inset.
constexpr QMargins kSectionRowInsets{0, 0, 0, 0};
constexpr QMargins kFlatRowInsets{8, 0, 8, 0};
} // namespace

FlexibleListView::FlexibleListView(std::optional<QList<ListSection>> sections, std::optional<QList<ListItem>> items,
                                   bool showHeader, SelectedItem selectedItem,
                                   std::function<void(const ListItem&)> onSubmit, ItemViewBuilder itemViewBuilder,
                                   QWidget* parent)
    : QWidget(parent)
    , m_sections(std::move(sections))
    , m_items(std::move(items))
    , m_showHeader(m_sections ? showHeader : false)
    , m_selectedItem(std::move(selectedItem))
    , m_onSubmit(std::move(onSubmit))
    , m_itemViewBuilder(std::move(itemViewBuilder))
    , m_scroll(new QScrollArea)
    , m_content(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_content))
{
    // The binding's current value gives the first highlight; an empty binding leaves the id unset,
    // so no row starts selected.
    if (const auto current = m_selectedItem.value())
        m_selectedItemID = current->id;

    // The list never takes the keyboard focus: the field the user types in keeps it.
    setFocusPolicy(Qt::NoFocus);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars are off, so scrolling comes only from code: ensureWidgetVisible and setting the
    // vertical bar in scrollToCenter.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content widget is sized to the viewport's width, so rows span the whole list.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    rebuildRows();
}

FlexibleListView::~FlexibleListView()
{
    // The flag is set only while showEvent's filter is still installed, so a list destroyed while
    // hidden removes nothing.
    if (m_monitorInstalled)
        qApp->removeEventFilter(this);
}

void FlexibleListView::setSections(std::optional<QList<ListSection>> sections, std::optional<QList<ListItem>> items)
{
    m_sections = std::move(sections);
    m_items = std::move(items);
    // The header flag is only ever cleared here, so headers stay off even if sections are passed
    // again later.
    if (!m_sections)
        m_showHeader = false;
    // m_selectedItemID and m_hoveredItemIDs are kept, so new rows with the same ids come back
    // highlighted.
    rebuildRows();
}

void FlexibleListView::rebuildRows()
{
    // takeAt(0) empties the layout, including the old stretch. Widgets are deleted later, so a row
    // whose click led here is not destroyed while its handler still runs.
    while (QLayoutItem* entry = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = entry->widget())
            widget->deleteLater();
        delete entry;
    }
    // The old rows are already queued for deletion, so pointers to them must not outlive this
    // call.
    m_rows.clear();
    m_headers.clear();

    auto addRow = [this](const ListItem& item, QMargins insets) {
        auto* row = new FlexibleListRow(item, m_itemViewBuilder, insets);
        const QString id = item.id;
        row->setFlags(m_selectedItemID == id, m_hoveredItemIDs.contains(id));
        connect(row, &FlexibleListRow::hoverChanged, this, [this, id](bool hovered) {
            if (hovered)
                m_hoveredItemIDs.insert(id);
            else
                m_hoveredItemIDs.remove(id);
            refreshFlags();
        });
        // The lambda holds its own copy of the whole item, value included, so a click hands back
        // the record as it was when the row was built.
        connect(row, &FlexibleListRow::clicked, this, [this, item] { click(item); });
        m_rowsLayout->addWidget(row);
        // With duplicate ids only the first row is recorded, so rowFor, visibleItems, scrolling
        // and refreshFlags reach only that row.
        if (!m_rows.contains(id))
            m_rows.insert(id, row);
    };

    if (m_sections) {
        for (const ListSection& section : *m_sections) {
            if (m_showHeader) {
                auto* header = new QLabel(section.title);
                header->setTextFormat(Qt::PlainText);
                header->setContentsMargins(12, 8, 12, 8);
                QFont font = header->font();
                font.setPixelSize(12);
                header->setFont(font);
                // Clicks on a header pass through it to the widget behind.
                header->setAttribute(Qt::WA_TransparentForMouseEvents);
                AppearanceChange::setColor(header, QPalette::WindowText, [] { return KitColor::secondary(); });
                m_headers << header;
                m_rowsLayout->addWidget(header);
            }
            for (const ListItem& item : section.items)
                addRow(item, kSectionRowInsets);
        }
    } else if (m_items) {
        for (const ListItem& item : *m_items)
            addRow(item, kFlatRowInsets);
    }
    // The trailing stretch keeps the rows packed at the top when they are shorter than the
    // viewport.
    m_rowsLayout->addStretch();
}

QList<ListItem> FlexibleListView::flatItems() const
{
    // Sections take precedence over items; neither given yields an empty list.
    if (m_sections) {
        QList<ListItem> flat;
        for (const ListSection& section : *m_sections)
            flat << section.items;
        return flat;
    }
    return m_items.value_or(QList<ListItem>());
}

void FlexibleListView::refreshFlags()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setFlags(m_selectedItemID == it.key(), m_hoveredItemIDs.contains(it.key()));
}

void FlexibleListView::select(const ListItem& item)
{
    // The id is set before refreshFlags reads it.
    m_selectedItemID = item.id;
    m_selectedItem.setValue(item);
    refreshFlags();
}

void FlexibleListView::submit(const ListItem& item)
{
    // The owner's callback runs before the signal is emitted.
    if (m_onSubmit)
        m_onSubmit(item);
    Q_EMIT submitted(item);
}

void FlexibleListView::click(const ListItem& item)
{
    // Selecting first means the binding already holds the item when the owner's callback runs.
    select(item);
    submit(item);
}

void FlexibleListView::moveSelection(int delta)
{
    const QList<ListItem> flat = flatItems();
    if (flat.isEmpty())
        return;
    qsizetype position = -1;
    if (m_selectedItemID) {
        for (qsizetype i = 0; i < flat.size(); ++i) {
            // Matching is by id only, and the first match wins.
            if (flat.at(i).id == *m_selectedItemID) {
                position = i;
                break;
            }
        }
    }
    if (position < 0) {
        // Nothing (or something no longer listed) selected: Up and Down both start at the top.
        select(flat.first());
        return;
    }
    // With items a, b, c and b selected, position is 1: +1 gives 2 (c), and +1 again gives 3,
    // which is not below 3, so c stays selected.
    const qsizetype next = position + delta;
    if (next < 0 || next >= flat.size())
        return; // no wrap-around
    select(flat.at(next));
    scrollToItemIfNeeded(flat.at(next));
}

QSet<QString> FlexibleListView::visibleItems() const
{
    QSet<QString> visible;
    // Both rectangles are in global coordinates, so rows and viewport compare directly.
    const QRect frame(m_scroll->viewport()->mapToGlobal(QPoint(0, 0)), m_scroll->viewport()->size());
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const FlexibleListRow* row = it.value();
        const QRect rect(row->mapToGlobal(QPoint(0, 0)), row->size());
        // The row must lie wholly inside the viewport: a row half cut off at the bottom counts as
        // not visible and is scrolled to.
        if (frame.contains(rect))
            visible.insert(it.key());
    }
    return visible;
}

void FlexibleListView::scrollToItemIfNeeded(const ListItem& item)
{
    if (visibleItems().contains(item.id))
        return;
    if (FlexibleListRow* row = m_rows.value(item.id))
        m_scroll->ensureWidgetVisible(row, 0, 0); // the least scrolling that shows the whole row
}

void FlexibleListView::scrollToCenter(const QString& id)
{
    FlexibleListRow* row = m_rows.value(id);
    if (!row)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // y() is relative to m_content, the widget that scrolls. A row at y 300 and 40 high has its
    // centre at 320; with a 200-high viewport the bar is set to 220. The bar clamps the value to
    // its range, so rows near either end stop at the end.
    const int center = row->y() + row->height() / 2;
    bar->setValue(center - m_scroll->viewport()->height() / 2);
}

void FlexibleListView::setHandlKeyEvents(bool handle)
{
    // Repeated calls with the same value do nothing, so switching on twice moves only once.
    if (handle == m_handlKeyEvents)
        return;
    m_handlKeyEvents = handle;
    if (handle)
        moveSelection(+1);
}

void FlexibleListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const std::optional<ListItem> current = m_selectedItem.value();
    // The highlight follows the binding's value at every show, even if the binding changed while
    // the list was hidden.
    m_selectedItemID = current ? std::optional<QString>(current->id) : std::nullopt;
    refreshFlags();
    if (current) {
        // Once the rows have their geometry.
        const QString id = current->id;
        // With `this` as context the call is dropped if the list is destroyed first.
        QTimer::singleShot(0, this, [this, id] { scrollToCenter(id); });
    }
    if (!m_monitorInstalled) {
        // The flag pairs each install with exactly one removal.
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
}

void FlexibleListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_monitorInstalled) {
        qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
}

bool FlexibleListView::eventFilter(QObject* watched, QEvent* event)
{
    // An application-wide watch: the keys reach us whichever widget has the focus. A key that
    // is passed on may come by again as it propagates to parents; only swallowed keys act.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType())
        return handleKeyEvent(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool FlexibleListView::handleKeyEvent(QKeyEvent* event)
{
    // While off, every key passes on untouched.
    if (!m_handlKeyEvents)
        return false;
    switch (event->key()) {
    case Qt::Key_Right:
        // Right acts only when the binding is empty; it then selects the first item through
        // moveSelection.
        if (m_selectedItem.value())
            return false;
        moveSelection(+1);
        return true;
    // Down and Up are swallowed even at the ends, where the selection does not move.
    case Qt::Key_Down:
        moveSelection(+1);
        return true;
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The binding's value is submitted, not looked up by id; with no value the key passes on.
        const std::optional<ListItem> current = m_selectedItem.value();
        if (!current)
            return false;
        submit(*current);
        return true;
    }
    default:
        return false;
    }
}
