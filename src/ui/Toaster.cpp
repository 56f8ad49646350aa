/*
 * Toaster holds a toast's content and its presenting flag, and emits objectWillChange before each
 * setter writes. ToastPresenter is a hidden child widget of its host that, once bound (forToaster
 * binds it to a Toaster), runs sync on each isPresentingChanged. When the flag reads true, sync
 * builds the toast from the content callback at that moment, lays out icon, title and subtitle,
 * places it over the host and starts a single-shot timer. The timer or a left click calls dismiss,
 * which hides the toast, writes false back through the binding and then runs the completion. A
 * host resize re-places a visible toast.
 */
#include "ui/Toaster.h"

#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/ButtonStyles.h"
#include "ui/LineLimitedLabel.h"
#include "ui/SystemSymbol.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The room a toast leaves between itself and its host's edges.
constexpr int hostMargin = 12;
// Used as a label's line limit, it means no limit; place resets both labels to it before trimming
// again.
constexpr int allLines = std::numeric_limits<int>::max();

} // namespace

Toaster::Toaster(QObject* parent)
    : QObject(parent)
{
}

void Toaster::setIsPresenting(bool value)
{
    // isPresentingChanged is emitted even when the value equals the current flag, so every set
    // reaches the presenter's sync.
    Q_EMIT objectWillChange();
    m_isPresenting = value;
    Q_EMIT isPresentingChanged(value);
}

void Toaster::setDisplayMode(const ToastDisplayMode& mode)
{
    Q_EMIT objectWillChange();
    m_content.displayMode = mode;
}

void Toaster::setType(const ToastType& type)
{
    Q_EMIT objectWillChange();
    m_content.type = type;
}

void Toaster::setTitle(const std::optional<QString>& title)
{
    Q_EMIT objectWillChange();
    m_content.title = title;
}

void Toaster::setSubTitle(const std::optional<QString>& subTitle)
{
    Q_EMIT objectWillChange();
    m_content.subTitle = subTitle;
}

void Toaster::setStyle(const std::optional<ToastStyle>& style)
{
    Q_EMIT objectWillChange();
    m_content.style = style;
}

ToastPresenter::ToastPresenter(QWidget* host, int durationMs, bool tapToDismiss, std::function<ToastContent()> content,
                               std::function<void()> completion)
    : QWidget(host)
    , m_host(host)
    , m_durationMs(durationMs)
    , m_tapToDismiss(tapToDismiss)
    , m_content(std::move(content))
    , m_completion(std::move(completion))
    , m_icon(new QLabel)
    // Titles and subtitles may carry server messages: plain text, never markup. A word longer
    // than the toast's width (an address in a network error) is broken inside the toast.
    , m_title(new LineLimitedLabel(QString(), font(), {}, allLines))
    , m_subTitle(new LineLimitedLabel(QString(), font(), {}, allLines))
{
    // Starts hidden: only present shows the widget.
    hide();
    m_timer.setSingleShot(true);
    // Single-shot, so each present leads to at most one timed dismiss.
    connect(&m_timer, &QTimer::timeout, this, &ToastPresenter::dismiss);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(6);
    for (LineLimitedLabel* label : {m_title, m_subTitle})
        label->setAlignment(Qt::AlignHCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setTextFormat(Qt::PlainText);
    column->addWidget(m_icon);
    column->addWidget(m_title);
    column->addWidget(m_subTitle);
    // Lets eventFilter see the host's resizes.
    if (host)
        host->installEventFilter(this);
}

ToastPresenter* ToastPresenter::forToaster(QWidget* host, Toaster* toaster, int durationMs)
{
    // The content lambda holds a raw toaster pointer and is read at each present, so setters
    // called while no toast is shown take effect at the next one.
    auto* presenter = new ToastPresenter(host, durationMs, true, [toaster] { return toaster->content(); });
    presenter->setBinding({[toaster] { return toaster->isPresenting(); },
                           [toaster](bool value) { toaster->setIsPresenting(value); }});
    // This also fires for the false that dismiss writes back.
    connect(toaster, &Toaster::isPresentingChanged, presenter, [presenter] { presenter->sync(); });
    return presenter;
}

void ToastPresenter::sync()
{
    // With no isPresented callback bound, wanted is false and sync can only hide.
    const bool wanted = m_binding.isPresented && m_binding.isPresented();
    // m_dismissing is true only while dismiss writes false back, so a flag still reading true then
    // does not reshow the toast. Presenting an already visible toast re-reads the content and
    // restarts the timer.
    if (wanted && !m_dismissing)
        present();
    else if (!wanted && isVisible()) {
        m_timer.stop();
        hide();
    }
}

void ToastPresenter::present()
{
    // A snapshot: place and paintEvent read m_shown, so later model changes do not alter the toast
    // on screen.
    m_shown = m_content ? m_content() : ToastContent();
    const ToastType& type = m_shown.type;
    QPixmap icon;
    // A regular toast leaves the pixmap null, which hides the icon row below; loading uses a
    // smaller 24-pixel image.
    switch (type.kind) {
    case ToastType::Kind::complete:
        icon = SystemSymbol::pixmap(QStringLiteral("checkmark"), {28, 28}, type.color, devicePixelRatioF());
        break;
    case ToastType::Kind::error:
        icon = SystemSymbol::pixmap(QStringLiteral("xmark.circle"), {28, 28}, type.color, devicePixelRatioF());
        break;
    case ToastType::Kind::systemImage:
        icon = SystemSymbol::pixmap(type.name, {28, 28}, type.color, devicePixelRatioF());
        break;
    case ToastType::Kind::image:
        icon = ImageAsset::pixmap(type.name, {28, 28}, devicePixelRatioF());
        break;
    case ToastType::Kind::loading:
        icon = ImageAsset::pixmap(QStringLiteral("refresh-cw"), {24, 24}, devicePixelRatioF());
        break;
    case ToastType::Kind::regular:
        break;
    }
    m_icon->setPixmap(icon);
    m_icon->setVisible(!icon.isNull());
    m_title->setText(m_shown.title.value_or(QString()));
    // An absent title hides the label; a present but empty string still shows an empty one.
    m_title->setVisible(m_shown.title.has_value());
    m_subTitle->setText(m_shown.subTitle.value_or(QString()));
    m_subTitle->setVisible(m_shown.subTitle.has_value());
    const ToastStyle style = m_shown.style.value_or(ToastStyle());
    AppearanceChange::setColor(m_title, QPalette::WindowText,
                               [color = style.titleColor] { return color.value_or(KitColor::primary()); });
    AppearanceChange::setColor(m_subTitle, QPalette::WindowText,
                               [color = style.subTitleColor] { return color.value_or(KitColor::secondary()); });
    if (style.titleFont)
        m_title->setFont(*style.titleFont);
    if (style.subTitleFont)
        m_subTitle->setFont(*style.subTitleFont);
    // Geometry is set before show, so the toast never appears at a stale size or place.
    place();
    show();
    raise();
    // start restarts a running timer, so a re-present counts the full duration again.
    m_timer.start(m_durationMs);
}

void ToastPresenter::place()
{
    if (!m_host)
        return;
    // For example a 400-wide host gives a maxWidth of 260; a 100-wide host gives 120, wider than
    // the host.
    const int maxWidth = std::max(120, std::min(260, m_host->width() - 40));
    // A size hint of 90 with maxWidth 260 is raised to 140.
    const int width = std::clamp(sizeHint().width(), std::min(140, maxWidth), maxWidth);
    // Wrapped text is as tall as the width it is given: the toast takes the height of its text
    // at its own width (the size hint lays the text out wider).
    const auto heightAtWidth = [this, width] { return hasHeightForWidth() ? heightForWidth(width) : sizeHint().height(); };
    // A text taller than the host can hold gives up its last lines, the last one shown ending in
    // an ellipsis, the subtitle's first: the toast never runs past the host's edges.
    const int maxHeight = std::max(0, m_host->height() - 2 * hostMargin);
    const QMargins margins = layout()->contentsMargins();
    const int textWidth = width - margins.left() - margins.right();
    m_title->setMaxLines(allLines);
    m_subTitle->setMaxLines(allLines);
    int height = heightAtWidth();
    // The subtitle gives up lines first; the title is trimmed only if the toast is still too tall.
    for (LineLimitedLabel* label : {m_subTitle, m_title}) {
        if (height <= maxHeight || !label->isVisibleTo(this))
            continue;
        const int lineHeight = std::max(1, label->fontMetrics().lineSpacing());
        // Rounds up: height 300, maxHeight 236, line spacing 16 gives (64 + 15) / 16 = 4 lines to
        // drop.
        const int excessLines = (height - maxHeight + lineHeight - 1) / lineHeight;
        label->setMaxLines(int(label->lines(textWidth).size()) - excessLines);
        height = heightAtWidth();
        // The first cut is an estimate; lines go one at a time after it, never below one.
        while (height > maxHeight && label->maxLines() > 1) {
            label->setMaxLines(label->maxLines() - 1);
            height = heightAtWidth();
        }
    }
    // If even one line per label does not fit, the toast is cut to maxHeight.
    height = std::min(height, maxHeight);
    // For a host 500 high and a toast 100 high: alert y = 200, hud 12, banner 388.
    int y = (m_host->height() - height) / 2; // alert: centred
    if (m_shown.displayMode.kind == ToastDisplayMode::Kind::hud)
        y = hostMargin;
    else if (m_shown.displayMode.kind == ToastDisplayMode::Kind::banner)
        y = m_host->height() - height - hostMargin;
    setGeometry((m_host->width() - width) / 2, y, width, height);
}

void ToastPresenter::dismiss()
{
    // A second call, such as a click after the timer fired, returns here, so the completion runs
    // once per shown toast.
    if (!isVisible() && !m_timer.isActive())
        return;
    m_timer.stop();
    hide();
    m_dismissing = true;
    if (m_binding.setPresented)
        m_binding.setPresented(false);
    m_dismissing = false;
    // The completion runs after the binding was written false.
    if (m_completion)
        m_completion();
}

QString ToastPresenter::titleText() const
{
    // isVisibleTo reflects what present chose even while the presenter itself is hidden.
    return m_title->isVisibleTo(this) ? m_title->text() : QString();
}

QString ToastPresenter::subTitleText() const
{
    return m_subTitle->isVisibleTo(this) ? m_subTitle->text() : QString();
}

void ToastPresenter::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, or a presenter without tap-to-dismiss, go on to QWidget.
    if (m_tapToDismiss && event->button() == Qt::LeftButton) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToastPresenter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ToastStyle style = m_shown.style.value_or(ToastStyle());
    const QColor background = style.backgroundColor.value_or(
        Appearances::current() == Appearance::dark ? QColor(44, 44, 48, 242) : QColor(255, 255, 255, 242));
    painter.setPen(QPen(KitColor::gray(0.3), 1));
    painter.setBrush(background);
    // The half-pixel inset keeps the one-pixel antialiased border inside the widget.
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12));
}

bool ToastPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // Only a visible toast is re-placed; a hidden one is placed at its next present. The event is
    // passed on, not consumed.
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}
