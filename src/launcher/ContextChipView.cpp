/*
 * Draws one context as a clickable rounded chip: an icon, taken from the item's own image or else
 * from a named system symbol, then a label, and, when the chip is selected, a grey plate with an
 * inner shadow. A badge at the right edge fades and scales in and out. setBadgeShown runs
 * m_badgeProgress between 0 and 1 through a 300 ms animation, and paintEvent draws the badge
 * whenever the progress is above zero. A hidden chip skips the animation or cuts it short. A left
 * press and release that both fall inside the plate emit clicked with the chip's index.
 */
#include "launcher/ContextChipView.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/ImageBlur.h"
#include "ui/Neumorphic.h"
#include "ui/SystemSymbol.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal horizontalPadding = 8;
constexpr qreal verticalPadding = 6;
constexpr qreal iconSide = 12;
constexpr qreal iconSpacing = 8;
constexpr qreal cornerRadius = 16;
constexpr qreal badgeSide = 16;
constexpr qreal badgeTrailing = 8;
constexpr qreal badgeShadowRadius = 2;

QColor shortcutColor()
{
    return AppTheme::shared().selected().colors().textShortcut();
}

} // namespace

// index is the value that clicked reports.
ContextChipView::ContextChipView(int index, ContextItemPtr item, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_item(std::move(item))
    , m_badgeAnimation(new QVariantAnimation(this))
    , m_innerShadow([](const QRectF& rect) { return roundedRect(rect, cornerRadius); },
                    [] { return Neumorphic::darkShadow(); }, [] { return Neumorphic::lightShadow(); }, 0.06, 0.2)
{
    setObjectName(QStringLiteral("contextChip"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_badgeAnimation->setDuration(300);
    m_badgeAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores the progress and schedules a repaint.
    connect(m_badgeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_badgeProgress = value.toReal();
        update();
    });
}

ContextChipView::~ContextChipView() = default;

QString ContextChipView::label(const ContextItem& item)
{
    // Window chips are labelled by application name; every other type uses its raw type value.
    if (item.type() == ContextType::window) {
        // A nameless application (some report an empty name) still gets a readable chip.
        const QString name = item.appName().value_or(QString());
        return name.isEmpty() ? QStringLiteral("Window") : name;
    }
    return ContextTypeInfo::rawValue(item.type());
}

QString ContextChipView::symbolName(const ContextItem& item)
{
    // Items without an image name fall back to the question-mark symbol.
    return item.image().value_or(QStringLiteral("questionmark.app"));
}

void ContextChipView::setSelected(bool selected)
{
    // An unchanged state costs no repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ContextChipView::setBadgeShown(bool shown)
{
    if (shown == m_badgeShown)
        return;
    m_badgeShown = shown;
    const qreal target = shown ? 1.0 : 0.0;
    // Stopping first lets a reversal start from the current progress: hiding at 0.4 animates from
    // 0.4 to 0.
    m_badgeAnimation->stop();
    if (!isVisible()) {
        // Nothing to watch: no animation runs for a chip nobody sees.
        m_badgeProgress = target;
        update();
        return;
    }
    m_badgeAnimation->setStartValue(m_badgeProgress);
    m_badgeAnimation->setEndValue(target);
    m_badgeAnimation->start();
}

void ContextChipView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A badge on its way in or out is simply there or gone once nobody sees the chip.
    if (m_badgeAnimation->state() != QAbstractAnimation::Stopped) {
        m_badgeAnimation->stop();
        // The progress jumps to the final state, so a later show paints the badge fully shown or
        // fully gone.
        m_badgeProgress = m_badgeShown ? 1.0 : 0.0;
    }
}

QFont ContextChipView::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

QSize ContextChipView::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Width is 8 + 12 + 8 + text + 8; example: text 40 wide with a line height of 15 gives 76×27.
    const qreal width =
        horizontalPadding + iconSide + iconSpacing + metrics.horizontalAdvance(label(*m_item)) + horizontalPadding;
    const qreal height = verticalPadding + qMax(iconSide, metrics.height()) + verticalPadding;
    // Rounded up, so fractional metrics never clip the label.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QPainterPath ContextChipView::plate() const
{
    return roundedRect(QRectF(rect()), cornerRadius);
}

QRectF ContextChipView::badgeRect() const
{
    // A 16 px square placed 8 px from the right edge and centred vertically; a 76×27 chip puts it
    // at x 52, y 5.5.
    return {width() - badgeTrailing - badgeSide, (height() - badgeSide) / 2.0, badgeSide, badgeSide};
}

void ContextChipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (m_selected) {
        painter.fillPath(plate(), KitColor::gray(0.05));
        // The shadow image is sized to the chip at the device pixel ratio.
        painter.drawImage(QPointF(0, 0), m_innerShadow.shadowImage(QSizeF(size()), devicePixelRatioF()));
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QRectF icon(horizontalPadding, (height() - iconSide) / 2.0, iconSide, iconSide);
    // The item's own image wins over any symbol.
    if (!m_item->nsImage().isNull()) {
        // An application icon, fitted into the square without distortion.
        QSizeF fitted = QSizeF(m_item->nsImage().size()).scaled(icon.size(), Qt::KeepAspectRatio);
        // Centred in the icon square; a 32×16 image is drawn at 12×6, 3 px below the square's top.
        const QRectF target(icon.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, m_item->nsImage());
    } else {
        const QPixmap symbol = SystemSymbol::pixmap(symbolName(*m_item), QSize(int(iconSide), int(iconSide)),
                                                    shortcutColor(), devicePixelRatioF());
        // A symbol that yields a null pixmap draws no icon, but the label still appears.
        if (!symbol.isNull())
            painter.drawPixmap(icon.topLeft(), symbol);
    }

    painter.setFont(font);
    painter.setPen(shortcutColor());
    const qreal textX = icon.right() + iconSpacing;
    // The baseline is chosen so that the text's line box is centred vertically.
    painter.drawText(QPointF(textX, (height() - metrics.height()) / 2.0 + metrics.ascent()), label(*m_item));

    // The badge is drawn only while it is shown or animating.
    if (m_badgeProgress > 0)
        paintBadge(painter);
}

void ContextChipView::paintBadge(QPainter& painter)
{
    const QRectF square = badgeRect();
    painter.save();
    // Opacity and scale follow the progress together; the scale floor avoids a zero scale, which
    // would make the transform singular.
    painter.setOpacity(qBound(0.0, m_badgeProgress, 1.0));
    // Moving to the square's centre makes the badge grow from its middle.
    painter.translate(square.center());
    painter.scale(qMax(0.00001, m_badgeProgress), qMax(0.00001, m_badgeProgress));
    const QRectF local(-badgeSide / 2, -badgeSide / 2, badgeSide, badgeSide);

    // The soft shadow around the square, drawn first on an image of its own to blur it.
    const qreal ratio = devicePixelRatioF();
    // The margin is three blur radii (6 px), so the blur has room; the image is 28×28 logical
    // pixels at the device ratio.
    const qreal margin = badgeShadowRadius * 3;
    QImage shadow((QSizeF(badgeSide + 2 * margin, badgeSide + 2 * margin) * ratio).toSize(),
                  QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(ratio);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedRect(QRectF(margin, margin, badgeSide, badgeSide), 4), KitColor::black(0.33));
    }
    shadow = ImageBlur::blurred(shadow, badgeShadowRadius);
    // The ratio is set again on the blurred result, so it is drawn at its logical size.
    shadow.setDevicePixelRatio(ratio);
    // Shifted by the margin, so the shadow's square lines up with the badge.
    painter.drawImage(local.topLeft() - QPointF(margin, margin), shadow);

    painter.fillPath(roundedRect(local, 4), AppTheme::shared().selected().colors().bgShortcutSolid());
    painter.setFont(labelFont());
    painter.setPen(shortcutColor());
    painter.drawText(local, Qt::AlignCenter, badgeText());
    painter.restore();
}

void ContextChipView::mousePressEvent(QMouseEvent* event)
{
    // A press counts only with the left button inside the rounded plate, so clicks in the cut-off
    // corners are ignored.
    m_pressed = event->button() == Qt::LeftButton && plate().contains(event->position());
    event->accept();
}

void ContextChipView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the release inside the plate as well; dragging out before release cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && plate().contains(event->position());
    m_pressed = false;
    // Accepted, so the press and release are not passed on to the parent.
    event->accept();
    if (click)
        Q_EMIT clicked(m_index);
}
