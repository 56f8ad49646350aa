/*
 * Makes a fixed 20 × 20 button that takes no focus, and paints it in two steps: the style's
 * background for the button's state, then the named image tinted grey and centred. A click calls
 * the action it was given.
 */
#include "result/MessageActionButton.h"

#include "ui/ActionButton.h"
#include "ui/SystemSymbol.h"

#include <QPainter>

MessageActionButton::MessageActionButton(const QString& image, std::function<void()> action,
                                         std::optional<QString> helpText, QWidget* parent)
    : StyledButton(QString(), std::make_shared<ActionButtonStyle>(false), parent)
    , m_image(image)
{
    setFixedSize(20, 20);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    applyConditionalHelp(this, helpText);
    // The action is moved into the connection; an empty function makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void MessageActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_style->paintBackground(painter, QRectF(rect()), state());
    // The images are drawn as templates: their shape in the grey of the other message icons.
    // Scaled to fit a 16 × 16 frame.
    QPixmap shape = ImageAsset::pixmap(m_image, QSize(16, 16), devicePixelRatioF());
    if (shape.isNull())
        return;
    QPixmap tinted(shape.size());
    tinted.setDevicePixelRatio(shape.devicePixelRatio());
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, shape);
        // SourceIn keeps the grey only where the shape has alpha, so the image's outline stays, in
        // one colour.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    }
    // The device-independent size is used so that the centring is in points, not device pixels, on
    // high-density screens.
    const QSizeF size = tinted.deviceIndependentSize();
    const QPointF centre = QRectF(rect()).center();
    painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), tinted);
}
