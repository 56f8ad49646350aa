/*
 * An on/off switch that derives its whole look in paintEvent from isChecked, isEnabled and
 * hasFocus. The track, the knob with its shadow and the focus ring are all drawn there. Checking
 * and hit-testing come from QAbstractButton; toggled is wired to update, so each change repaints.
 */
#include "settings/ToggleSwitch.h"

#include "ui/AppTheme.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget* parent, ControlSize size)
    : QAbstractButton(parent)
    , m_size(size)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The size is fixed to sizeHint, so a layout never stretches the pill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // qOverload picks the argument-less update, so the signal's bool is dropped.
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize ToggleSwitch::sizeHint() const
{
    return m_size == ControlSize::small ? QSize(32, 18) : QSize(40, 22);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? NamedColor::themeColor() : KitColor::gray(0.3);
    if (!isEnabled())
        fill = KitColor::withOpacity(fill, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal inset = 2;
    // The knob is the track height minus twice the inset. For example, a regular switch is 22
    // high, so the track is 21 and the knob 17; checked, it sits at 39.5 − 2 − 17 = 20.5.
    const qreal knob = track.height() - 2 * inset;
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    // A translucent copy half a pixel lower acts as the knob's shadow.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + inset + 0.5, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(KitColor::withOpacity(NamedColor::themeColor(), 0.5), 2));
        painter.drawRoundedRect(track, radius, radius);
    }
}
