#include "ui/RotatingRainbowBorderModifier.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/ImageBlur.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QVariantAnimation>

RotatingRainbowBorderModifier::RotatingRainbowBorderModifier(QWidget* target, qreal cornerRadius, qreal lineWidth,
                                                             qreal blurRadius, double animationDuration,
                                                             qreal gradientScale)
    : RotatingRainbowBorderModifier(target, {Layer{cornerRadius, lineWidth, blurRadius, gradientScale}},
                                    animationDuration)
{
}

RotatingRainbowBorderModifier::RotatingRainbowBorderModifier(QWidget* target, QList<Layer> layers,
                                                             double animationDuration)
    : QWidget(target)
    , m_target(target)
    , m_layers(std::move(layers))
    , m_animationDuration(animationDuration)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(qMax(1, int(animationDuration * 1000)));
    m_animation->setLoopCount(-1); // turns for as long as it is shown, never reversing
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_rotation = value.toDouble();
        update();
    });
    if (target) {
        setGeometry(target->rect());
        target->installEventFilter(this);
    }
    raise();
    if (target && target->isVisible())
        show();
}

bool RotatingRainbowBorderModifier::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void RotatingRainbowBorderModifier::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!isAnimating())
        m_animation->start();
}

void RotatingRainbowBorderModifier::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing turns while nobody sees it: an idle program wakes for nothing.
    m_animation->stop();
}

bool RotatingRainbowBorderModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize) {
        setGeometry(m_target->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void RotatingRainbowBorderModifier::paintLayer(QPainter& painter, QSizeF size, qreal rotation, const Layer& layer)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal side = qMax(w, h) * layer.gradientScale;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    // The layer is drawn on its own image so the blur softens only the outline.
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPathStroker stroker;
        stroker.setWidth(layer.lineWidth);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(10);
        p.setClipPath(stroker.createStroke(roundedRect(QRectF(0, 0, w, h), layer.cornerRadius)));

        QLinearGradient gradient(0, -side / 2, 0, side / 2);
        const QList<QColor> colors = {KitColor::red(), KitColor::orange(), KitColor::yellow(), KitColor::green(),
                                      KitColor::blue(), KitColor::purple(), KitColor::pink()};
        for (int i = 0; i < colors.size(); ++i)
            gradient.setColorAt(qreal(i) / (colors.size() - 1), colors.at(i));
        p.translate(w / 2, h / 2);
        p.rotate(rotation);
        p.setOpacity(0.2);
        p.fillRect(QRectF(-side / 2, -side / 2, side, side), gradient);
    }
    if (layer.blurRadius > 0) {
        image = ImageBlur::blurred(image, layer.blurRadius);
        image.setDevicePixelRatio(ratio);
    }
    painter.drawImage(QPointF(0, 0), image);
}

void RotatingRainbowBorderModifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const Layer& layer : std::as_const(m_layers))
        paintLayer(painter, size(), m_rotation, layer);
}
