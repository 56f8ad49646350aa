/*
 * Wraps one list item in a widget that a builder function makes from the item and the row's
 * selected and hovered flags. setFlags rebuilds that content only when a flag changes. The row
 * itself only reports: hoverChanged on pointer enter and leave, and clicked for a left press and
 * release inside it. It leaves setting the flags to its owner.
 */
#include "toolbar/FlexibleListRow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

FlexibleListRow::FlexibleListRow(ListItem item, Builder builder, QMargins insets, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_builder(std::move(builder))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(insets);
    m_layout->setSpacing(0);
    rebuild();
}

void FlexibleListRow::setFlags(bool selected, bool hovered)
{
    // No rebuild when the flags are unchanged.
    if (selected == m_selected && hovered == m_hovered)
        return;
    m_selected = selected;
    m_hovered = hovered;
    rebuild();
}

void FlexibleListRow::rebuild()
{
    // With no builder, or a builder that returns null, the row holds an empty widget.
    QWidget* fresh = m_builder ? m_builder(m_item, m_selected, m_hovered) : nullptr;
    if (!fresh)
        fresh = new QWidget;
    if (m_content) {
        // The layout hands the old item back to be deleted.
        delete m_layout->replaceWidget(m_content, fresh);
        // Deletion is deferred, so the old content is hidden at once to keep it off screen until
        // then.
        m_content->deleteLater();
        m_content->hide();
    } else {
        m_layout->addWidget(fresh);
    }
    m_content = fresh;
    m_content->show();
    // A row view that tracks the pointer itself must learn that the pointer is already on it.
    if (underMouse()) {
        // The synthetic enter event carries zero positions.
        QEnterEvent enter{QPointF(), QPointF(), QPointF()};
        QApplication::sendEvent(m_content, &enter);
    }
}

void FlexibleListRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    Q_EMIT hoverChanged(true);
}

void FlexibleListRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void FlexibleListRow::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void FlexibleListRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press and a left release inside the row; dragging out and releasing
    // cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}
