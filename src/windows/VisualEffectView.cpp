/*
 * Paints a translucent fill, inside an optional rounded outline, whose colour follows the
 * material, the light or dark appearance, the active state and emphasis. Changing the
 * configuration or the corner radius schedules a repaint. Activation changes do so too, so a
 * material that follows its window's active state updates with it.
 */
#include "windows/VisualEffectView.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"

#include <QEvent>
#include <QPainter>

VisualEffectView::VisualEffectView(QWidget* parent)
    : VisualEffectView(Configuration(), parent)
{
}

VisualEffectView::VisualEffectView(const Configuration& configuration, QWidget* parent)
    : QWidget(parent)
{
    update(configuration);
}

// The base call is qualified because this update hides QWidget's own update overloads.
void VisualEffectView::update(const Configuration& configuration)
{
    m_configuration.material = configuration.material;
    m_configuration.blendingMode = configuration.blendingMode;
    m_configuration.state = configuration.state;
    m_configuration.emphasized = configuration.emphasized;
    QWidget::update();
}

QColor VisualEffectView::materialColor() const
{
    const bool dark = Appearances::current() == Appearance::dark;
    QColor color;
    switch (m_configuration.material) {
    case Material::sidebar:
    case Material::headerView:
    case Material::titlebar:
        color = dark ? QColor(40, 40, 44) : QColor(236, 236, 240);
        break;
    case Material::hudWindow:
    case Material::toolTip:
        color = dark ? QColor(30, 30, 32) : QColor(250, 250, 252);
        break;
    case Material::menu:
    case Material::popover:
        color = dark ? QColor(44, 44, 48) : QColor(246, 246, 248);
        break;
    // Any other material takes the default tint.
    default:
        color = dark ? QColor(34, 34, 38) : QColor(244, 244, 246);
        break;
    }
    // An inactive material loses its tint, like a background window's does.
    const bool inactive = m_configuration.state == State::inactive
        || (m_configuration.state == State::followsWindowActiveState && window() && !window()->isActiveWindow());
    // A dark sidebar in an active window gives (40,40,44) at alpha 0.97; inactive, the same colour
    // gets 0.94.
    color.setAlphaF(inactive ? 0.94 : 0.97);
    if (m_configuration.emphasized)
        color = color.darker(dark ? 90 : 104);
    return color;
}

void VisualEffectView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    QWidget::update();
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A zero or negative radius fills the plain rectangle, without antialiasing.
    if (m_cornerRadius <= 0) {
        painter.fillRect(rect(), materialColor());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(rect()), m_cornerRadius), materialColor());
}

void VisualEffectView::changeEvent(QEvent* event)
{
    // A material that follows its window's active state changes with it. (A new appearance
    // repaints every window through the one appearance signal.)
    if (event->type() == QEvent::ActivationChange)
        QWidget::update();
    // The base handler still runs for every change event.
    QWidget::changeEvent(event);
}
