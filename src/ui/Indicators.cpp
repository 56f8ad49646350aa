/*
 * Small status widgets: an error banner, status capsules with an error or spinning icon, and
 * pulsing-dot loaders. Each animated widget owns an endlessly looping QVariantAnimation whose
 * value it stores in a field, and paintEvent reads only that field. The animation starts at the
 * first show, pauses on hide and resumes on later shows, so hidden indicators use no frames.
 */
#include "ui/AppearanceChange.h"
#include "ui/Indicators.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// The plain button of the error banner: red text on a white 0.7 plate, radius 8.
class BannerButtonStyle final : public ButtonStyle {
public:
    void paintBackground(QPainter& painter, const QRectF& rect, const State&) const override
    {
        painter.fillPath(roundedRect(rect, 8), KitColor::white(0.7));
    }
    // The same red foreground for every state, so hover and press bring no change of text colour.
    std::optional<QColor> foreground(const State&) const override { return KitColor::red(); }
    QMargins padding() const override { return {10, 5, 10, 5}; }
};

// Takes the font by value, so the caller's font is left as it was.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

// ---- ErrorView

ErrorView::ErrorView(const QString& errorMessage, std::optional<QString> actionText, std::function<void()> action,
                     QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    auto* icon = new QLabel;
    // The pixmap is built inside a callback handed to AppearanceChange rather than set once.
    AppearanceChange::follow(icon, [icon] {
        icon->setPixmap(SystemSymbol::pixmap(QStringLiteral("exclamationmark.circle"), {16, 16}, KitColor::red()));
    });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_message = new QLabel;
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(errorMessage);
    m_message->setWordWrap(true);
    AppearanceChange::setColor(m_message, QPalette::WindowText, [] { return KitColor::red(); });
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    // Without both a text and an action, no button is made and m_button stays null.
    if (actionText && action) {
        auto* button = new StyledButton(*actionText, std::make_shared<BannerButtonStyle>());
        // The lambda keeps its own copy of the action, so it outlives the constructor's argument.
        connect(button, &QAbstractButton::clicked, this, [action] { action(); });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_button = button;
    }
    setMinimumHeight(40);
}

QAbstractButton* ErrorView::actionButton() const
{
    return m_button;
}

void ErrorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset half a pixel so the one-pixel outline falls on pixel centres and is not cut at the
    // widget's edges.
    const QPainterPath path = roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10);
    painter.fillPath(path, KitColor::red(0.1));
    painter.setPen(QPen(KitColor::red(0.3), 1));
    painter.drawPath(path);
}

// ---- ErrorIcon

ErrorIcon::ErrorIcon(QWidget* parent)
    : QLabel(parent)
{
    setFont(sized(font(), 12, QFont::DemiBold));
    AppearanceChange::follow(this, [this] {
        // The colour is read from the application palette each time the callback runs.
        setPixmap(SystemSymbol::pixmap(QStringLiteral("xmark.circle"), {12, 12},
                                       QApplication::palette().color(QPalette::WindowText)));
    });
}

// ---- RotatingIcon

RotatingIcon::RotatingIcon(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFont(sized(font(), 12, QFont::DemiBold));
    // One turn of 360 degrees per 1000 ms at constant speed; a loop count of -1 repeats without
    // end.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(1000);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void RotatingIcon::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_animate marks the first show, which starts the spin; later shows only resume a paused one.
    if (!m_animate) {
        m_animate = true;
        m_animation->start();
    } else if (m_animation->state() == QAbstractAnimation::Paused) {
        m_animation->resume();
    }
}

void RotatingIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing turns while nobody sees it.
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void RotatingIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = std::min(width(), height());
    // A square of the smaller side, rendered at the widget's pixel ratio so it stays sharp on
    // dense screens.
    const QPixmap image = ImageAsset::pixmap(QStringLiteral("refresh-cw"), {side, side}, devicePixelRatioF());
    // Rotation about the widget's centre: move the origin there, turn, then draw the image centred
    // on the origin.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), image);
}

// ---- Status capsules

StatusCapsule::StatusCapsule(QWidget* icon, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_text(new QLabel)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    // The icon is held at 12 × 12 whatever its own size hint.
    icon->setFixedSize(12, 12);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(text);
    m_text->setFont(sized(m_text->font(), 12));
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    // 32 = 8 + 8 of margins and 16 for the icon and text row.
    setFixedHeight(32);
    // Fixed at its ideal size: a long text widens the capsule.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured once here from the layout holding the given text; later changes through textLabel()
    // do not resize the capsule.
    setFixedWidth(sizeHint().width());
}

ErrorDialog::ErrorDialog(const QString& text, QWidget* parent)
    : StatusCapsule(new ErrorIcon, text, parent)
{
}

LoadingDialog::LoadingDialog(const QString& text, QWidget* parent)
    : StatusCapsule(new RotatingIcon, text, parent)
{
}

// ---- SingleDotLoadingIndicator

SingleDotLoadingIndicator::SingleDotLoadingIndicator(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(16, 16);
    // 0.6 s each way, ease in and out, for ever.
    m_animation->setDuration(1200);
    m_animation->setStartValue(0.0);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
}

void SingleDotLoadingIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The same start-once, resume-if-paused rule as RotatingIcon.
    if (!m_isAnimating) {
        m_isAnimating = true;
        m_animation->start();
    } else if (m_animation->state() == QAbstractAnimation::Paused) {
        m_animation->resume();
    }
}

void SingleDotLoadingIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing pulses while nobody sees it.
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void SingleDotLoadingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Progress 0 draws an 11.2-point dot at half opacity and progress 1 a 16-point dot fully
    // opaque; 0.5 gives 13.6 points at 0.75.
    const qreal scale = 0.7 + 0.3 * m_progress;
    painter.setOpacity(0.5 + 0.5 * m_progress);
    const qreal side = 16 * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColor::black());
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

// ---- DotView / DotsIndicatorView

DotView::DotView(double delay, qreal size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_delay(delay)
    , m_size(size)
    , m_color(color)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(1200);
    // The scale runs 0.5 → 1 → 0.5 every 1.2 s, so the dot never shrinks below half its size.
    m_animation->setStartValue(0.5);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.5);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
}

QSize DotView::sizeHint() const
{
    // Rounded up so a fractional size still fits: 7.5 gives 8 × 8.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void DotView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the first show only a paused pulse is resumed; the start delay is waited for just
    // once.
    if (m_started) {
        if (m_animation->state() == QAbstractAnimation::Paused)
            m_animation->resume();
        return;
    }
    m_started = true;
    // The timer is tied to m_animation, so it is dropped if the dot is destroyed first; a delay of
    // 0.2 s waits 200 ms.
    QTimer::singleShot(int(m_delay * 1000), m_animation, [this] {
        m_animation->start();
        // A dot hidden during the delay got no pause from hideEvent, since its animation was still
        // stopped, so it is paused here for the next show to resume.
        if (!isVisible())
            m_animation->pause();
    });
}

void DotView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing pulses while nobody sees it.
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void DotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // The scaled diameter, centred in the widget: size 8 at scale 0.5 gives a 4-point dot.
    const qreal side = m_size * m_scale;
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

DotsIndicatorView::DotsIndicatorView(qreal dotSize, const QColor& color, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // Stretches above and below the row, and on either side of it, centre the dots in any space.
    column->addStretch();
    auto* row = new QHBoxLayout;
    row->addStretch();
    // With the values below, the dots start at 0, 0.2 and 0.4 s, so the pulse runs from left to
    // right.
    const double delays[] = {0, dotDelayValue(), dotDelayValue() * dotDelayMultiplyer()};
    for (double delay : delays) {
        auto* dot = new DotView(delay, dotSize, color);
        m_dots << dot;
        row->addWidget(dot);
    }
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
}
