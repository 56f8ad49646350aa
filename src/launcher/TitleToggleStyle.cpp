/*
 * Draws the check-mark toggle entirely by hand. The size hints add up the mark, gap, title width
 * and trailing room, and markRect and titleRect split the current size into the mark's square and
 * the title's area. paintEvent fills the mark with a check cut out when checked, or strokes its
 * outline when not, then writes the title.
 */
#include "launcher/TitleToggleStyle.h"

#include "ui/AppTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

TitleToggleStyle::TitleToggleStyle(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    // A plain button: clicking it leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

QSize TitleToggleStyle::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int titleWidth = metrics.horizontalAdvance(text());
    // Width sums the parts, e.g. a 60-pixel title gives 18 + 8 + 60 + 20 = 106; height is the
    // taller of the mark and one text line.
    return {markSize + spacing + titleWidth + trailingInset, qMax(markSize, metrics.height())};
}

QSize TitleToggleStyle::minimumSizeHint() const
{
    return sizeHint();
}

QRect TitleToggleStyle::markRect() const
{
    return {0, (height() - markSize) / 2, markSize, markSize};
}

QRect TitleToggleStyle::titleRect() const
{
    const int left = markSize + spacing;
    // Clamped at zero, so a widget narrower than mark plus gap gets an empty title area instead of
    // a negative width.
    return {left, 0, qMax(0, width() - left - trailingInset), height()};
}

QColor TitleToggleStyle::markColor() const
{
    return isChecked() ? NamedColor::themeColor() : KitColor::secondary();
}

void TitleToggleStyle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = markColor();
    // Inset by 1.5 on each side, so the 18-pixel mark draws a 15-pixel square.
    const QRectF box = QRectF(markRect()).adjusted(1.5, 1.5, -1.5, -1.5);
    constexpr qreal radius = 3.5;
    if (isChecked()) {
        // "checkmark.square.fill": a filled square with the check mark cut out of it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(box, radius, radius);
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
        check.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        check.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.31);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        // "square": the outline only.
        painter.setPen(QPen(color, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half its 1.5 pen width, so the stroke stays inside the square
        // the filled state covers.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
