/*
 * A round 32-pixel button that runs the given action when clicked, drawn as a disc filled with a
 * material's colour and carrying a down arrow. A presence value set from outside fades and scales
 * both the disc and its disc-shaped shadow, so the two come and go together.
 */
#include "result/ScrollToBottomButton.h"

#include "result/StopButton.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/FloatingShadow.h"
#include "ui/Motion.h"
#include "ui/SystemSymbol.h"
#include "windows/VisualEffectView.h"

#include <QPainter>

ScrollToBottomButton::ScrollToBottomButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_material(new VisualEffectView({VisualEffectView::Material::toolTip, VisualEffectView::BlendingMode::withinWindow,
                                          VisualEffectView::State::active, false}, this))
{
    // The material view is never shown; only its colour is used when painting.
    m_material->hide();
    setFixedSize(32, 32);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString());
    m_shadow = new FloatingShadow([](const QRectF& bounds) {
        QPainterPath disc;
        disc.addEllipse(bounds);
        return disc;
    }, StopButton::shadowBlurRadius, QPointF(0, 2), this);
    // The shadow colour is set again on each appearance change, so it follows light and dark.
    AppearanceChange::follow(m_shadow, [shadow = m_shadow] { shadow->setColor(StopButton::shadowColor()); });
    setGraphicsEffect(m_shadow);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // With an empty action a click does nothing.
        if (action)
            action();
    });
}

void ScrollToBottomButton::setPresence(qreal presence)
{
    m_presence = presence;
    m_shadow->setPresence(presence);
    update();
}

void ScrollToBottomButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coming and going: faded, and scaled from 0.8 about the centre (the shadow follows).
    Motion::applyPresence(painter, QRectF(rect()), m_presence);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_material->materialColor());
    painter.drawEllipse(QRectF(rect()));
    const QColor foreground = Appearances::current() == Appearance::dark ? Qt::white : Qt::black;
    const QPixmap icon = SystemSymbol::pixmap(QStringLiteral("arrow.down"), QSize(14, 14), foreground, devicePixelRatioF());
    // Offset 9 centres the 14-pixel icon in the 32-pixel button: (32 - 14) / 2 = 9.
    painter.drawPixmap(QPointF(9, 9), icon);
}
