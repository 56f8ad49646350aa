/*
 * Draws action buttons: a row of key caps, optionally led or followed by a small title, over one
 * of two background styles. buildLabel assembles the content before the StyledButton base exists.
 * The constructor then finds the caps and the title group among the content's direct children by
 * type and object name. Caps paint their own plate, while the styles paint the plate behind the
 * whole label from its pressed and hovered state.
 */
#include "ui/AppearanceChange.h"
#include "ui/ActionButton.h"

#include "ui/AppTheme.h"
#include "ui/SystemSymbol.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// The application's default font, with which caps both measure and draw their text.
QFont capFont()
{
    return QFont();
}

} // namespace

// ---- KeyCap

KeyCap::KeyCap(const KeyType& key, QWidget* parent)
    : QWidget(parent)
    , m_key(key)
{
    setFont(capFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const
{
    if (m_key.kind == KeyType::Kind::image)
        return {20, 20};
    const int textWidth = fontMetrics().horizontalAdvance(m_key.value);
    // A single UTF-16 unit gets no padding; a text advancing 26 pixels gives a cap 26 + 8 = 34
    // wide, and a one-unit text stays 20.
    const int padding = m_key.value.size() == 1 ? 0 : 8;
    return {std::max(textWidth, 20) + padding, 20};
}

QColor KeyCap::foregroundColor()
{
    return QColor(104, 110, 125);
}

QColor KeyCap::backgroundColor() const
{
    if (m_key.kind == KeyType::Kind::image)
        return KitColor::gray(0.2);
    return QColor::fromRgbF(142 / 255.0, 142 / 255.0, 147 / 255.0, 0.2);
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(rect()), 4), backgroundColor());
    if (m_key.kind == KeyType::Kind::text) {
        painter.setPen(foregroundColor());
        painter.drawText(rect(), Qt::AlignCenter, m_key.value);
    } else {
        // The symbol at its own size, not fitted to the cap, centred; an unknown symbol draws
        // nothing.
        const QSize size = SystemSymbol::ownSize(m_key.value);
        // An empty own size means an unknown symbol, and then no pixmap is requested at all.
        const QPixmap symbol = size.isEmpty()
            ? QPixmap()
            : SystemSymbol::pixmap(m_key.value, size, foregroundColor(), devicePixelRatioF());
        if (!symbol.isNull()) {
            // Rendered at the device pixel ratio but placed by its device-independent size, so it
            // is centred in logical pixels.
            const QSizeF size = symbol.deviceIndependentSize();
            painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
        }
    }
}

// ---- Styles

QColor actionButtonFill(bool asLabel, const ButtonStyle::State& state)
{
    // A label never shows a hover or press fill, and pressed is checked before hovered.
    if (asLabel)
        return Qt::transparent;
    if (state.pressed)
        return KitColor::gray(0.3);
    if (state.hovered)
        return KitColor::gray(0.1);
    return Qt::transparent;
}

void ActionButtonStyle::paintBackground(QPainter& painter, const QRectF& rect, const State& state) const
{
    painter.fillPath(roundedRect(rect, 6), actionButtonFill(m_asLabel, state));
}

void CapsuleActionButtonStyle::paintBackground(QPainter& painter, const QRectF& rect, const State& state) const
{
    // Inset by half a pixel so the 1-wide outline stays inside the rect: a rect from 0 to 100
    // gives a path from 0.5 to 99.5, and the stroke covers 0 to 100.
    const QPainterPath shape = capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    QPen outline(KitColor::gray(0.2), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.strokePath(shape, outline);
    painter.fillPath(shape, actionButtonFill(m_asLabel, state));
}

void applyConditionalHelp(QWidget* view, const std::optional<QString>& helpText)
{
    if (helpText)
        view->setToolTip(*helpText);
}

// ---- ActionButton

QWidget* ActionButton::buildLabel(const Options& options)
{
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    // Without a title nothing is added, so the leading image never shows on its own.
    auto addTitle = [&] {
        if (!options.title)
            return;
        auto* group = new QWidget;
        auto* groupRow = new QHBoxLayout(group);
        groupRow->setContentsMargins(0, 0, 0, 0);
        groupRow->setSpacing(4);
        if (!options.leadingImage.isNull()) {
            auto* image = new QLabel;
            image->setPixmap(options.leadingImage.pixmap(16, 16));
            image->setFixedSize(16, 16);
            groupRow->addWidget(image);
        }
        auto* title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setText(*options.title);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        title->setFont(font);
        // The colour is re-read on each appearance or palette change instead of being fixed when
        // the label is built.
        AppearanceChange::setColor(title, QPalette::WindowText, [] { return KitColor::secondary(); });
        groupRow->addWidget(title);
        // The constructor finds the group by this name.
        group->setObjectName(QStringLiteral("titleGroup"));
        row->addWidget(group);
    };

    if (options.textOn == TextOn::left)
        addTitle();
    for (const KeyType& key : options.keys) {
        auto* cap = new KeyCap(key);
        row->addWidget(cap);
    }
    if (options.textOn == TextOn::right)
        addTitle();
    return label;
}

ActionButton::ActionButton(Options options, std::shared_ptr<ButtonStyle> style, QWidget* parent)
    : StyledButton(buildLabel(options), std::move(style), parent)
    , m_options(std::move(options))
{
    // The row layout makes the caps and the title group direct children of the built label, so
    // this search finds them but not widgets inside the group.
    m_caps = m_content->findChildren<KeyCap*>(Qt::FindDirectChildrenOnly);
    m_titleGroup = m_content->findChild<QWidget*>(QStringLiteral("titleGroup"), Qt::FindDirectChildrenOnly);
    applyConditionalHelp(this, m_options.helpText);
    setFocusPolicy(Qt::NoFocus);
    if (m_options.shortcut)
        setShortcut(*m_options.shortcut);
    // The action is optional, and a click without one does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_options.action)
            m_options.action();
    });
}
