/*
 * Draws a radio mark by hand at the left edge of the widget and lays its label out to the right of
 * the mark. The layout's left margin reserves the mark's 18 pixels plus an 8-pixel gap, so the
 * label starts at x = 26. paintEvent fills that strip using markRect() and markColor().
 */
#include "ui/RadioButton.h"

#include "ui/AppTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kSpacing = 8; // the toolkit's default gap in a row
}

RadioButton::RadioButton(bool isSelected, QWidget* label, QWidget* parent)
    : QWidget(parent)
    , m_isSelected(isSelected)
    , m_label(label)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(markSize + kSpacing, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    setMinimumHeight(markSize + 4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

RadioButton::RadioButton(bool isSelected, const QString& text, QWidget* parent)
    : RadioButton(isSelected, new QLabel(text), parent)
{
    static_cast<QLabel*>(m_label)->setTextFormat(Qt::PlainText);
}

QRect RadioButton::markRect() const
{
    // The mark is centred vertically: for a height of 30, y = (30 − 18) / 2 = 6.
    return {0, (height() - markSize) / 2, markSize, markSize};
}

QColor RadioButton::markColor() const
{
    return m_isSelected ? NamedColor::themeColor() : KitColor::secondary();
}

void RadioButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half the pen width so that the 1.5-wide ring stays inside the 18-pixel
    // square, which leaves a box 15 wide.
    const QRectF box = QRectF(markRect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor color = markColor();
    // "circle": a ring; "largecircle.fill.circle": the ring around a filled dot.
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    if (m_isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // For a 15-wide box the inset is 3.3, which leaves a dot about 8.4 wide.
        const qreal inset = box.width() * 0.22;
        painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    }
}
