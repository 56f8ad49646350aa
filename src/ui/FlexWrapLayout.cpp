/*
 * Places items in rows that wrap at the available width. `doLayout` serves both `heightForWidth`
 * (measuring) and `setGeometry` (placing), so the measured height always matches the placed rows.
 * Items whose `isEmpty` is true are skipped everywhere, and the layout owns its items, deleting
 * them on destruction.
 */
#include "ui/FlexWrapLayout.h"

#include <QWidget>
#include <cmath>

FlexWrapLayout::FlexWrapLayout(QWidget* parent, qreal hSpacing, qreal vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlexWrapLayout::~FlexWrapLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlexWrapLayout::setSpacings(qreal hSpacing, qreal vSpacing)
{
    m_hSpacing = hSpacing;
    m_vSpacing = vSpacing;
    invalidate();
}

void FlexWrapLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* FlexWrapLayout::takeAt(int index)
{
    // An out-of-range index returns null, which also ends the destructor's loop.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlexWrapLayout::heightForWidth(int width) const
{
    // Measures only: the rectangle's height is unused.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlexWrapLayout::sizeHint() const
{
    if (count() == 0)
        return {0, 0};
    qreal width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // Spacing goes only between shown items. Example: widths 40, 50 and 60 with spacing 8 give
        // 166.
        width += size.width() + (shown++ ? m_hSpacing : 0);
        height = qMax(height, size.height());
    }
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(width)), height).grownBy(m);
}

QSize FlexWrapLayout::minimumSize() const
{
    int width = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            width = qMax(width, item->sizeHint().width());
    const QMargins m = contentsMargins();
    return QSize(width, 0).grownBy(m);
}

void FlexWrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlexWrapLayout::doLayout(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // One fit test for measuring and placing: an item goes on the current row when it ends
    // inside the width; a row always takes at least one item, however wide.
    qreal x = area.left();
    qreal y = area.top();
    qreal rowHeight = 0;
    bool rowHasItems = false;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // Example: width 100, items 60 and 50, spacing 8. The second item starts at 68 and would
        // end at 118, so it wraps. The trailing spacing added after an item is never tested
        // against the width.
        if (rowHasItems && x + size.width() > area.left() + area.width()) {
            y += rowHeight + m_vSpacing;
            x = area.left();
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(qRound(x), qRound(y)), size));
        x += size.width() + m_hSpacing;
        rowHeight = qMax<qreal>(rowHeight, size.height());
        rowHasItems = true;
    }
    if (!rowHasItems)
        return 0; // nothing to place needs no room, margins included
    const QMargins m = contentsMargins();
    // Example: rows 20 and 30 high with a row spacing of 4 give y = 24, so the height is 24 + 30 =
    // 54 plus the top and bottom margins.
    return int(std::ceil(y + rowHeight - area.top())) + m.top() + m.bottom();
}
