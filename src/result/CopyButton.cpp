#include "result/CopyButton.h"

#include "ui/ActionButton.h"
#include "ui/AppTheme.h"
#include "ui/SystemSymbol.h"

#include <QPainter>
#include <QTimer>

CopyButton::CopyButton(std::function<void()> action, const QString& helpText, QWidget* parent)
    : StyledButton(QString(), std::make_shared<ActionButtonStyle>(false), parent)
    , m_action(std::move(action))
{
    setFixedSize(20, 20);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(helpText);
    connect(this, &QAbstractButton::clicked, this, &CopyButton::tapped);
}

void CopyButton::tapped()
{
    m_scale = 0.8;
    m_isCopied = true;
    update();
    if (m_action)
        m_action();
    // Both steps are one-shot: a second tap does not push the first tap's reset back.
    QTimer::singleShot(pressMs, this, [this] {
        m_scale = 1.0;
        update();
    });
    QTimer::singleShot(checkMarkMs, this, [this] {
        m_isCopied = false;
        update();
    });
}

void CopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    m_style->paintBackground(painter, QRectF(rect()), state());
    const QColor color = m_isCopied ? QColor(52, 199, 89) : QColor::fromRgbF(0.4f, 0.4f, 0.4f);
    const QString symbol = m_isCopied ? QStringLiteral("checkmark") : QStringLiteral("square.on.square");
    const QPixmap icon = SystemSymbol::pixmap(symbol, QSize(12, 12), color, devicePixelRatioF());
    const QSizeF size = icon.deviceIndependentSize();
    painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), icon);
}
