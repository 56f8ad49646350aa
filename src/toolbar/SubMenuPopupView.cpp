/*
 * Shows on request a pop-up to the right of a narrow anchor listing the sub-menu groups,
 * converting between MenuItem and the ListItem the list works with. Each opening rebuilds the
 * sections from m_sections and wraps the selection and the row builder in adapters, so the chosen
 * item lives on in m_selectedItem from one opening to the next. The popover and its list exist
 * only while open and are released through setShowingPopover(false), on dismissal or on a
 * confirmed item.
 */
#include "toolbar/SubMenuPopupView.h"

#include <QVBoxLayout>

SubMenuPopupView::SubMenuPopupView(QList<SubMenuGroup> sections, bool handleKeyEvents,
                                   std::function<void(const MenuItem&)> onSubmit, ItemViewBuilder itemViewBuilder,
                                   qreal popoverWidth, qreal popoverMinHeight, QWidget* parent)
    : QWidget(parent)
    , m_sections(std::move(sections))
    , m_handleKeyEvents(handleKeyEvents)
    , m_onSubmit(std::move(onSubmit))
    , m_itemViewBuilder(std::move(itemViewBuilder))
    , m_popoverWidth(popoverWidth)
    , m_popoverMinHeight(popoverMinHeight)
{
    // The anchor is 5 wide; the pop-up is placed off its right edge.
    setFixedWidth(5);
    setFocusPolicy(Qt::NoFocus);
}

SubMenuPopupView::~SubMenuPopupView()
{
    delete m_popover;
}

int SubMenuPopupView::popoverHeight(const QList<SubMenuGroup>& sections, qreal popoverMinHeight)
{
    qsizetype rows = 0;
    for (const SubMenuGroup& group : sections)
        rows += group.items.size() * 40 + 32;
    // Two groups of 3 and 2 items give 152 + 112 = 264; a 200 minimum leaves 264, a 300 minimum
    // raises it to 300, and 600 caps any total.
    return int(qMin<qsizetype>(qMax<qsizetype>(qsizetype(popoverMinHeight), rows), 600));
}

QSize SubMenuPopupView::popoverSize() const
{
    return {qRound(m_popoverWidth), popoverHeight(m_sections, m_popoverMinHeight)};
}

void SubMenuPopupView::setHandleKeyEvents(bool handle)
{
    m_handleKeyEvents = handle;
    // Kept for later openings and also applied to a list already shown.
    if (m_list)
        m_list->setHandlKeyEvents(handle);
}

void SubMenuPopupView::setShowingPopover(bool showing)
{
    if (showing == isShowingPopover())
        return;
    if (showing) {
        QList<ListSection> sections;
        for (const SubMenuGroup& group : std::as_const(m_sections))
            sections << group.listSection();
        FlexibleListView::SelectedItem selection{
            [this]() -> std::optional<ListItem> {
                return m_selectedItem ? std::optional<ListItem>(m_selectedItem->listItem()) : std::nullopt;
            },
            [this](const std::optional<ListItem>& item) {
                // A selection set through this adapter is kept as a MenuItem, so it outlasts the
                // list.
                m_selectedItem = item ? std::optional<MenuItem>(MenuItem::fromListItem(*item)) : std::nullopt;
            }};
        auto builder = [this](const ListItem& item, bool selected, bool hovered) -> QWidget* {
            // Rows come from the caller's MenuItem builder; with none, null is handed to the list.
            return m_itemViewBuilder ? m_itemViewBuilder(MenuItem::fromListItem(item), selected, hovered) : nullptr;
        };
        auto* frame = new QWidget;
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(12, 12, 12, 12);
        m_list = new FlexibleListView(sections, std::nullopt, true, selection,
                                      [this](const ListItem& item) { submit(item); }, builder);
        m_list->setHandlKeyEvents(m_handleKeyEvents);
        frameLayout->addWidget(m_list);
        m_popover = new PopoverWindow(this, Qt::RightEdge, frame, popoverSize());
        connect(m_popover, &PopoverWindow::dismissed, this, [this] { setShowingPopover(false); });
        m_popover->present();
    } else {
        m_popover->hide();
        m_popover->deleteLater();
        m_popover = nullptr;
        m_list = nullptr;
    }
    Q_EMIT showingPopoverChanged(showing);
}

void SubMenuPopupView::submit(const ListItem& item)
{
    const MenuItem chosen = MenuItem::fromListItem(item);
    // Closing first means the callback and the submitted signal see isShowingPopover() false.
    setShowingPopover(false);
    if (m_onSubmit)
        m_onSubmit(chosen);
    Q_EMIT submitted(chosen);
}
