#include "result/ScrollToBottomButton.h"

#include "result/StopButton.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/Motion.h"
#include "ui/SystemSymbol.h"
#include "windows/VisualEffectView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

ScrollToBottomButton::ScrollToBottomButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_material(new VisualEffectView({VisualEffectView::Material::toolTip, VisualEffectView::BlendingMode::withinWindow,
                                          VisualEffectView::State::active, false}, this))
{
    m_material->hide();
    setFixedSize(32, 32);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString());
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    AppearanceChange::follow(shadow, [shadow] { shadow->setColor(StopButton::shadowColor()); });
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void ScrollToBottomButton::setPresence(qreal presence)
{
    m_presence = presence;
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
    painter.drawPixmap(QPointF(9, 9), icon);
}
