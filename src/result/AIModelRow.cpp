/*
 * Builds a fixed-height row of icon, plain-text name and level tag, and paints a rounded plate
 * behind it whose opacity follows the selected and hovered flags fixed at construction. The icon
 * comes from the shared RemoteImageCache by the model's icon URL. Until the cache has it, a drawn
 * placeholder is shown and m_showsPlaceholder records this; the cache's loaded signal swaps the
 * real image in once its URL matches.
 */
#include "result/AIModelRow.h"

#include "result/RemoteImageCache.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/LevelTag.h"
#include "ui/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

AIModelRow::AIModelRow(const AIModel& model, bool isSelected, bool isHovered, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_isSelected(isSelected)
    , m_isHovered(isHovered)
    , m_icon(new QLabel)
    , m_name(new QLabel)
    , m_level(new LevelTag(model.level))
{
    setFixedHeight(40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    m_icon->setFixedSize(20, 20);
    m_icon->setScaledContents(true);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);

    // Names come from the backend: shown as they are, never as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(model.name);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(14);
    m_name->setFont(nameFont);
    layout->addWidget(m_name, 0, Qt::AlignVCenter);

    layout->addWidget(m_level, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    // Every row hears every load and filters by URL; with this as context the connection ends with
    // the row.
    connect(&RemoteImageCache::shared(), &RemoteImageCache::loaded, this, [this](const QString& url) {
        if (url == m_model.icon)
            refreshIcon();
    });
    // Called once directly so an image already in the cache shows at once.
    refreshIcon();
}

double AIModelRow::plateOpacity() const
{
    if (m_isSelected)
        return 0.25;
    if (m_isHovered)
        return 0.15;
    return 0;
}

QPixmap AIModelRow::placeholderIcon(qreal devicePixelRatio)
{
    // Sized in device pixels: at a ratio of 2 the pixmap is 40×40 pixels, and the ratio set next
    // makes it draw as 20×20 points.
    QPixmap pixmap(QSize(20, 20) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(0, 0, 20, 20), 3), QColor(105, 177, 255));
    const QPixmap symbol = SystemSymbol::pixmap(QStringLiteral("sparkles"), QSize(13, 13), Qt::white, devicePixelRatio);
    // 3.5 = (20 − 13) / 2 centres the 13-point symbol in the 20-point square.
    painter.drawPixmap(QPointF(3.5, 3.5), symbol);
    return pixmap;
}

void AIModelRow::refreshIcon()
{
    if (const auto image = RemoteImageCache::shared().image(m_model.icon)) {
        m_showsPlaceholder = false;
        m_icon->setPixmap(*image);
    } else {
        m_showsPlaceholder = true;
        // Drawn at the widget's current device pixel ratio.
        m_icon->setPixmap(placeholderIcon(devicePixelRatioF()));
    }
}

void AIModelRow::paintEvent(QPaintEvent*)
{
    const double opacity = plateOpacity();
    // An unselected, unhovered row paints nothing, so the list's background shows through.
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(rect()), 8), KitColor::gray(opacity));
}
