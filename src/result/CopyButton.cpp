/*
 * Runs the copy button's press. A click runs the action, shrinks the drawing to 0.8 and
 * cross-fades the copy icon into a check mark; timers bring the scale back after pressMs and the
 * copy icon after checkMarkMs. Each of the two animations drives a drawn value, m_shownScale or
 * m_checkMark, that paintEvent reads. m_scale and m_isCopied hold where those values are going, so
 * a hidden button can jump straight to its end state.
 */
#include "result/CopyButton.h"

#include "ui/ActionButton.h"
#include "ui/AppTheme.h"
#include "ui/Motion.h"
#include "ui/SystemSymbol.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

// The animations are parented to the button, so they are deleted with it.
CopyButton::CopyButton(std::function<void()> action, const QString& helpText, QWidget* parent)
    : StyledButton(QString(), std::make_shared<ActionButtonStyle>(false), parent)
    , m_action(std::move(action))
    , m_scaleAnimation(new QVariantAnimation(this))
    , m_checkAnimation(new QVariantAnimation(this))
{
    setFixedSize(20, 20);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(helpText);
    Motion::apply(*m_scaleAnimation, Motion::copyPress());
    connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownScale = value.toDouble();
        update();
    });
    connect(m_checkAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_checkMark = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &CopyButton::tapped);
}

void CopyButton::tapped()
{
    // The press springs in, and the check mark comes with it.
    Motion::apply(*m_checkAnimation, Motion::copyPress());
    // Scale and check mark start moving before the action runs.
    setScale(0.8);
    setCopied(true);
    // An empty action is allowed: the press and the check mark still play.
    if (m_action)
        m_action();
    // Both steps are one-shot: a second tap does not push the first tap's reset back.
    QTimer::singleShot(pressMs, this, [this] { setScale(1.0); });
    // The check mark arrives with the press motion and leaves with the standard one; the motion is
    // set before setCopied starts the animation back to 0.
    QTimer::singleShot(checkMarkMs, this, [this] {
        Motion::apply(*m_checkAnimation, Motion::standard());
        setCopied(false);
    });
}

void CopyButton::setScale(qreal scale)
{
    m_scale = scale;
    // The animation restarts from the scale drawn now, so a new target set mid-flight has no jump:
    // shown at 0.9 on its way to 0.8, a reset to 1 animates from 0.9 to 1.
    m_scaleAnimation->stop();
    // A hidden button is given the target at once, since nothing would draw the steps.
    if (!isVisible()) {
        m_shownScale = scale;
        return;
    }
    m_scaleAnimation->setStartValue(m_shownScale);
    m_scaleAnimation->setEndValue(scale);
    m_scaleAnimation->start();
}

void CopyButton::setCopied(bool copied)
{
    m_isCopied = copied;
    m_checkAnimation->stop();
    const qreal target = copied ? 1.0 : 0.0;
    if (!isVisible()) {
        m_checkMark = target;
        return;
    }
    m_checkAnimation->setStartValue(m_checkMark);
    m_checkAnimation->setEndValue(target);
    m_checkAnimation->start();
}

void CopyButton::hideEvent(QHideEvent* event)
{
    StyledButton::hideEvent(event);
    // Nothing animates off screen: straight to the end.
    m_scaleAnimation->stop();
    m_checkAnimation->stop();
    m_shownScale = m_scale;
    m_checkMark = m_isCopied ? 1 : 0;
}

void CopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales about the centre, not the top-left corner: on a 20 × 20 button at 0.8, the corner (0,
    // 0) is drawn at (2, 2).
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_shownScale, m_shownScale);
    painter.translate(-centre);
    m_style->paintBackground(painter, QRectF(rect()), state());
    // A fully faded icon is skipped. The pixmap is made at the screen's pixel ratio and centred by
    // its size in logical pixels.
    const auto drawIcon = [&](const QString& symbol, const QColor& color, qreal opacity) {
        if (opacity <= 0)
            return;
        const QPixmap icon = SystemSymbol::pixmap(symbol, QSize(iconSize, iconSize), color, devicePixelRatioF());
        const QSizeF size = icon.deviceIndependentSize();
        painter.setOpacity(qMin(1.0, opacity));
        painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), icon);
    };
    // The spring may pass its end a little; the icons' weights stay within 0 … 1.
    const qreal check = qBound(0.0, m_checkMark, 1.0);
    // The two icons cross-fade: at a check amount of 0.25 the copy icon is drawn at 0.75 opacity
    // and the check mark at 0.25.
    drawIcon(QStringLiteral("square.on.square"), QColor::fromRgbF(0.4f, 0.4f, 0.4f), 1 - check);
    drawIcon(QStringLiteral("checkmark"), QColor(52, 199, 89), check);
}
