/*
 * Draws one menu row whose geometry all comes from a per-size Measures table: the size hints, the
 * text area and the checkmark box each read measures(m_size), so changing a number there moves
 * them together. The hover tint follows m_isHovering, which the enter and leave handlers set;
 * WA_Hover and their update() calls turn each change into a repaint.
 */
#include "toolbar/SimpleMenuItemView.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

SimpleMenuItemView::Measures SimpleMenuItemView::measures(Size size)
{
    // Small rows: 20 high, 6 trailing inset, 12 leading inset, corner 4, checkmark at 2; medium
    // rows take 32, 12, 20, 8 and 6 in the same field order.
    if (size == Size::small)
        return {20, 6, 12, 4, 2};
    return {32, 12, 20, 8, 6};
}

SimpleMenuItemView::SimpleMenuItemView(Size size, SimpleMenuItem item, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_item(std::move(item))
    , m_selected(selected)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SimpleMenuItemView::sizeHint() const
{
    const Measures m = measures(m_size);
    return {m.leadingInset + fontMetrics().horizontalAdvance(m_item.title) + m.trailingInset, m.rowHeight};
}

QSize SimpleMenuItemView::minimumSizeHint() const
{
    const Measures m = measures(m_size);
    // The text may elide to nothing, so only the two insets are required: 12 + 6 = 18 wide for
    // small rows.
    return {m.leadingInset + m.trailingInset, m.rowHeight};
}

QRect SimpleMenuItemView::textRect() const
{
    const Measures m = measures(m_size);
    // A small row 200 wide puts the text from x = 12, 200 − 12 − 6 = 182 wide.
    return QRect(m.leadingInset, 0, width() - m.leadingInset - m.trailingInset, height());
}

QRectF SimpleMenuItemView::checkmarkRect() const
{
    // The symbol at 10 points: about as wide as high, centred on the row.
    const Measures m = measures(m_size);
    constexpr qreal side = 9;
    // The checkmark sits in the leading inset before the text: x 2 to 11 against text at 12 when
    // small, 6 to 15 against 20 when medium.
    return {qreal(m.checkmarkInset), (height() - side) / 2.0, side, side};
}

void SimpleMenuItemView::paintEvent(QPaintEvent*)
{
    const Measures m = measures(m_size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_isHovering)
        painter.fillPath(roundedRect(QRectF(rect()), m.cornerRadius), KitColor::gray(0.2));

    const QRect text = textRect();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_item.title, Qt::ElideRight, text.width()));

    if (m_selected) {
        const QRectF box = checkmarkRect();
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.05, box.top() + box.height() * 0.55);
        check.lineTo(box.left() + box.width() * 0.38, box.top() + box.height() * 0.88);
        check.lineTo(box.right() - box.width() * 0.02, box.top() + box.height() * 0.12);
        painter.setPen(QPen(KitColor::primary(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
}

void SimpleMenuItemView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    update();
}

void SimpleMenuItemView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    update();
}
