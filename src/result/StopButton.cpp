/*
 * Paints a capsule with a stop symbol and a label, filled with the colour of a hidden
 * VisualEffectView and cast on a FloatingShadow graphics effect. The shadow is recoloured on each
 * appearance change and follows setPresence, which also drives the fade and scale in paintEvent.
 */
#include "result/StopButton.h"

#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/Motion.h"
#include "ui/ButtonStyles.h"
#include "ui/FloatingShadow.h"
#include "ui/SystemSymbol.h"
#include "windows/VisualEffectView.h"

#include <QEvent>
#include <QPainter>

namespace {
// Shared by sizeHint and paintEvent, so the measured and drawn label match.
QFont labelFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}
} // namespace

StopButton::StopButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_material(new VisualEffectView({VisualEffectView::Material::sidebar, VisualEffectView::BlendingMode::withinWindow,
                                          VisualEffectView::State::active, true}, this))
{
    // Never shown: it only supplies materialColor for the fill.
    m_material->hide();
    setText(QStringLiteral("Stop"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The shadow's outline is the painted capsule: corners of radius half the height, at most 20.
    m_shadow = new FloatingShadow(
        [](const QRectF& bounds) { return roundedRect(bounds, qMin(20.0, bounds.height() / 2)); }, shadowBlurRadius,
        QPointF(0, 2), this);
    AppearanceChange::follow(m_shadow, [shadow = m_shadow] { shadow->setColor(shadowColor()); });
    setGraphicsEffect(m_shadow);
    // An empty action makes clicks do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    resize(sizeHint());
}

QColor StopButton::shadowColor()
{
    return Appearances::current() == Appearance::dark ? KitColor::white(0.15) : KitColor::black(0.2);
}

QSize StopButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // Width: 12 padding, a 12-point symbol, a 4-point gap, the label, 12 padding; height: 6 above
    // and below the taller of the symbol (16) and the font, so a 15-pixel font gives 28.
    return {12 + 12 + 4 + metrics.horizontalAdvance(text()) + 12, 6 + qMax(16, metrics.height()) + 6};
}

void StopButton::setPresence(qreal presence)
{
    m_presence = presence;
    // The shadow, drawn outside paintEvent, is given the same presence.
    m_shadow->setPresence(presence);
    update();
}

void StopButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coming and going: faded, and scaled from 0.8 about the centre (the shadow follows).
    Motion::applyPresence(painter, QRectF(rect()), m_presence);
    const QRectF area(rect());
    painter.fillPath(roundedRect(area, qMin(20.0, area.height() / 2)), m_material->materialColor());
    const QColor secondary = KitColor::secondary();
    const QPixmap icon = SystemSymbol::pixmap(QStringLiteral("stop.circle"), QSize(12, 12), secondary, devicePixelRatioF());
    // The symbol sits 12 from the left, centred vertically.
    painter.drawPixmap(QPointF(12, (height() - 12) / 2.0), icon);
    painter.setFont(labelFont());
    painter.setPen(secondary);
    // The label starts after the padding, symbol and gap (28).
    painter.drawText(QRectF(12 + 12 + 4, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
