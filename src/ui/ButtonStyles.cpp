/*
 * Gives button styles their defaults: no overlay, the inherited label colour, padding around the
 * label for the size, and the whole rectangle as the hit area. Three styles then choose plate and
 * wash colours from the button's state. `StyledButton` draws in a fixed order on each paint: style
 * background, then its own text and icon (a content widget draws itself as a child), then the
 * style overlay over everything. Its state comes from `isEnabled`, `isDown` and the hover flag
 * kept by enter and leave events. Its size hint runs the label size through the style's `sizeFor`,
 * and its clicks are tested against the style's `hitShape`.
 */
#include "ui/ButtonStyles.h"

#include "ui/AppTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>

ButtonStyle::~ButtonStyle() = default;

void ButtonStyle::paintOverlay(QPainter&, const QRectF&, const State&) const {}

std::optional<QColor> ButtonStyle::foreground(const State&) const
{
    return std::nullopt;
}

QSize ButtonStyle::sizeFor(const QSize& label) const
{
    // Example: a 100 × 20 label with 12 on the left and right and 6 on the top and bottom gives
    // 124 × 32.
    const QMargins p = padding();
    return label + QSize(p.left() + p.right(), p.top() + p.bottom());
}

QPainterPath ButtonStyle::hitShape(const QRectF& rect) const
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    // Half the shorter side makes the ends fully round. Example: a 120 × 32 rectangle gives a
    // radius of 16.
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    return roundedRect(rect, radius);
}

// ---- MainButtonStyle

QColor MainButtonStyle::overlayColor(const State& state)
{
    // Checked first, so a disabled button keeps the strongest wash even while it is pressed or
    // hovered; pressed in turn wins over hovered.
    if (!state.enabled)
        return KitColor::white(0.5);
    if (state.pressed)
        return KitColor::white(0.3);
    if (state.hovered)
        return KitColor::white(0.1);
    return Qt::transparent;
}

void MainButtonStyle::paintBackground(QPainter& painter, const QRectF& rect, const State&) const
{
    painter.fillPath(roundedRect(rect, 8), NamedColor::themeColor());
}

void MainButtonStyle::paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const
{
    // The overlay is painted after the label, so the white wash lightens the label as well as the
    // plate.
    painter.fillPath(roundedRect(rect, 8), overlayColor(state));
}

std::optional<QColor> MainButtonStyle::foreground(const State&) const
{
    return KitColor::white();
}

// ---- SimpleButtonStyle

QColor SimpleButtonStyle::overlayColor(const State& state)
{
    if (state.pressed)
        return KitColor::white(0.2);
    if (state.hovered)
        return KitColor::white(0.1);
    return Qt::transparent;
}

void SimpleButtonStyle::paintBackground(QPainter& painter, const QRectF& rect, const State&) const
{
    painter.fillPath(roundedRect(rect, 6), KitColor::gray(0.2));
}

void SimpleButtonStyle::paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const
{
    painter.fillPath(roundedRect(rect, 8), overlayColor(state));
}

// ---- BorderlessButtonStyle

QColor BorderlessButtonStyle::plateColor(const State& state)
{
    if (state.pressed)
        return KitColor::gray(0.3);
    if (state.hovered)
        return KitColor::gray(0.1);
    return Qt::transparent;
}

void BorderlessButtonStyle::paintBackground(QPainter& painter, const QRectF& rect, const State& state) const
{
    painter.fillPath(roundedRect(rect, 6), plateColor(state));
}

QSize BorderlessButtonStyle::sizeFor(const QSize& label) const
{
    // Padding is ignored here. Example: a 16-wide label gives 28 × 28, and a 40-wide label gives
    // 40 × 28.
    return {std::max(28, label.width()), 28};
}

// ---- StyledButton

StyledButton::StyledButton(const QString& text, std::shared_ptr<ButtonStyle> style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
{
    setText(text);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // A style that fills the offered space may grow in both directions; any other style stays at
    // its size hint.
    setSizePolicy(m_style->fillsOfferedSpace() ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                  m_style->fillsOfferedSpace() ? QSizePolicy::Preferred : QSizePolicy::Fixed);
}

StyledButton::StyledButton(QWidget* content, std::shared_ptr<ButtonStyle> style, QWidget* parent)
    : StyledButton(QString(), std::move(style), parent)
{
    m_content = content;
    auto* layout = new QHBoxLayout(this);
    // The style's padding becomes the layout margins, matching how a text label is padded.
    layout->setContentsMargins(m_style->padding());
    layout->setSpacing(0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    // Clicks and hover pass through the content to the button, so pressing and hovering still
    // work.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
}

ButtonStyle::State StyledButton::state() const
{
    return {isEnabled(), isDown(), m_hovered};
}

void StyledButton::setLabelFont(const QFont& font)
{
    setFont(font);
    updateGeometry();
}

QSize StyledButton::labelSize() const
{
    if (m_content)
        return m_content->sizeHint();
    const QFontMetrics metrics(font());
    QSize size(metrics.horizontalAdvance(text()), metrics.height());
    if (!icon().isNull()) {
        // The 6-unit gap between icon and text is added only when there is text. Example: 50-wide
        // text with a 16-wide icon gives 72.
        size.rwidth() += iconSize().width() + (text().isEmpty() ? 0 : 6);
        size.setHeight(std::max(size.height(), iconSize().height()));
    }
    return size;
}

QSize StyledButton::sizeHint() const
{
    return m_style->sizeFor(labelSize());
}

QSize StyledButton::minimumSizeHint() const
{
    // A filling style lets layouts shrink it to nothing; other styles cannot shrink below their
    // hint.
    return m_style->fillsOfferedSpace() ? QSize(0, 0) : sizeHint();
}

void StyledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const ButtonStyle::State current = state();
    m_style->paintBackground(painter, area, current);

    if (!m_content) {
        // Without a style colour, the palette's button text colour is read on each paint.
        const QColor color = m_style->foreground(current).value_or(palette().color(QPalette::ButtonText));
        painter.setPen(color);
        painter.setFont(font());
        const QRect inner = rect().marginsRemoved(m_style->padding());
        const QSize label = labelSize();
        QRect box(QPoint(0, 0), label);
        // The label block is centred in the padded area; the icon is drawn at its left edge,
        // vertically centred.
        box.moveCenter(inner.center());
        int x = box.left();
        if (!icon().isNull()) {
            const QRect iconRect(x, inner.center().y() - iconSize().height() / 2, iconSize().width(), iconSize().height());
            icon().paint(&painter, iconRect);
            x += iconSize().width() + (text().isEmpty() ? 0 : 6);
        }
        // The text fills what is left of the block after the icon, from `x` to the block's right
        // edge.
        painter.drawText(QRect(x, inner.top(), box.right() - x + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
    m_style->paintOverlay(painter, area, current);
}

void StyledButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent* event)
{
    // The label size depends on the font, so the layout must ask for the size again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

bool StyledButton::hitButton(const QPoint& pos) const
{
    // Both clicks and hover follow the style's shape; the base shape is the whole rectangle.
    return m_style->hitShape(QRectF(rect())).contains(QPointF(pos));
}
