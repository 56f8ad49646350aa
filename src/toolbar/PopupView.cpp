/*
 * Draws a compact drop-down button, or hosts a caller-built label in its place, and on click opens
 * a PopoverWindow holding a padded FlexibleListView of the sections. The pop-up and its list exist
 * only while open: a non-null m_popover is the open state, and both are made in
 * setShowingPopover(true) and released in setShowingPopover(false). Dismissal and a confirmed item
 * both end there; a confirmed item first updates m_title and the label.
 */
#include "toolbar/PopupView.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kPaddingH = 10;
constexpr int kPaddingV = 5;
constexpr int kMaxHeight = 30;
constexpr qreal kCorner = 5;
constexpr int kChevronWidth = 9;
constexpr int kSpacing = 8;
constexpr int kListPadding = 12;

// Draws an open V as wide as the box and half its height: in a 9-point box the ends sit 2.25 above
// the centre and the point 2.25 below it.
void drawChevronDown(QPainter& painter, const QRectF& box, const QColor& color)
{
    QPainterPath path;
    path.moveTo(box.left(), box.center().y() - box.height() / 4);
    path.lineTo(box.center().x(), box.center().y() + box.height() / 4);
    path.lineTo(box.right(), box.center().y() - box.height() / 4);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
} // namespace

PopupView::PopupView(qreal popoverWidth, qreal popoverHeight, Position position, QString placeholder,
                     QList<ListSection> sections, FlexibleListView::SelectedItem selectedItem,
                     std::function<void(const ListItem&)> onSubmit, FlexibleListView::ItemViewBuilder itemViewBuilder,
                     ButtonBuilder buttonBuilder, QWidget* parent)
    : QAbstractButton(parent)
    , m_popoverWidth(popoverWidth)
    , m_popoverHeight(popoverHeight)
    , m_position(position)
    , m_placeholder(std::move(placeholder))
    , m_sections(std::move(sections))
    , m_selectedItem(std::move(selectedItem))
    , m_onSubmit(std::move(onSubmit))
    , m_itemViewBuilder(std::move(itemViewBuilder))
    , m_buttonBuilder(std::move(buttonBuilder))
{
    const std::optional<ListItem> current = m_selectedItem.value();
    m_title = current ? current->title : m_placeholder;
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildLabel();
    connect(this, &QAbstractButton::clicked, this, [this] { setShowingPopover(true); });
}

PopupView::~PopupView()
{
    // The popover is a top-level window with no parent, so it does not go with the button; if it
    // is already gone the QPointer is null and this deletes nothing.
    delete m_popover;
}

void PopupView::rebuildLabel()
{
    if (!m_buttonBuilder)
        return;
    if (m_customLabel)
        m_customLabel->deleteLater();
    m_customLabel = m_buttonBuilder(m_title);
    if (m_customLabel) {
        // The whole button takes the clicks, whatever the label is made of: what the label holds
        // lets the pointer through, and the label passes the presses on to the button. The label
        // itself still sees the pointer come and go, for a hover look of its own.
        for (QWidget* part : m_customLabel->findChildren<QWidget*>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(m_customLabel);
    }
    updateGeometry();
}

void PopupView::setSections(QList<ListSection> sections)
{
    m_sections = std::move(sections);
    // An open list gets the new sections at once; a closed one picks them up from m_sections at
    // the next opening.
    if (m_list)
        m_list->setSections(m_sections, std::nullopt);
}

void PopupView::setShowingPopover(bool showing)
{
    // Repeated requests do nothing, so a dismissal reported twice, or a close after submit has
    // already closed, emits no second signal.
    if (showing == isShowingPopover())
        return;
    if (showing) {
        auto* frame = new QWidget;
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
        m_list = new FlexibleListView(m_sections, std::nullopt, true, m_selectedItem,
                                      [this](const ListItem& item) { submit(item); }, m_itemViewBuilder);
        frameLayout->addWidget(m_list);
        // The frame, not the list, is the content: its 12-point margins pad the list inside the
        // box, and the popover reparents it.
        m_popover = new PopoverWindow(this, m_position == Position::top ? Qt::TopEdge : Qt::BottomEdge, frame,
                                      popoverSize());
        connect(m_popover, &PopoverWindow::dismissed, this, [this] { setShowingPopover(false); });
        m_popover->present();
    } else {
        // Hidden now but deleted later: this often runs from inside the popover's own dismissed
        // signal or the list's submit callback, and both objects must outlive those calls.
        m_popover->hide();
        m_popover->deleteLater();
        // Cleared by hand because the QPointers only turn null once deletion happens, and
        // isShowingPopover reads m_popover.
        m_popover = nullptr;
        m_list = nullptr;
    }
    Q_EMIT showingPopoverChanged(showing);
}

void PopupView::submit(const ListItem& item)
{
    // The list has already written the item into the selection.
    m_title = item.title;
    rebuildLabel();
    update();
    // Closing comes before the callback and signal, so listeners see isShowingPopover() false and
    // get showingPopoverChanged(false) before submitted.
    setShowingPopover(false);
    if (m_onSubmit)
        m_onSubmit(item);
    Q_EMIT submitted(item);
}

QSize PopupView::sizeHint() const
{
    if (m_customLabel)
        return m_customLabel->sizeHint();
    const QFontMetrics metrics(font());
    // A title 60 wide gives 60 + 8 + 9 + 2 × 10 = 97; a 16-high font gives min(30, 16 + 10) = 26.
    const int width = metrics.horizontalAdvance(m_title) + kSpacing + kChevronWidth + 2 * kPaddingH;
    const int height = qMin(kMaxHeight, metrics.height() + 2 * kPaddingV);
    return {width, height};
}

QSize PopupView::minimumSizeHint() const
{
    if (m_customLabel)
        return m_customLabel->minimumSizeHint();
    return {2 * kPaddingH + kChevronWidth, sizeHint().height()};
}

void PopupView::paintEvent(QPaintEvent*)
{
    if (m_customLabel)
        return; // a custom label replaces the whole default look
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawn band is at most 30 high, anchored at the top, even when the layout makes the
    // button taller.
    const QRectF box(0, 0, width(), qMin(height(), kMaxHeight));
    const QColor secondary = KitColor::secondary();

    const QRectF inner = box.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    const QRectF chevron(inner.right() - kChevronWidth, inner.center().y() - kChevronWidth / 2.0, kChevronWidth,
                         kChevronWidth);
    // The text gets what the chevron and its gap leave: a 97-wide button has 77 inside, so 77 − 9
    // − 8 = 60 for the text.
    const QRectF text(inner.left(), inner.top(), inner.width() - kChevronWidth - kSpacing, inner.height());
    painter.setPen(secondary);
    painter.setFont(font());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_title, Qt::ElideRight, int(text.width())));
    drawChevronDown(painter, chevron, secondary);

    // The outline darkens or lightens what lies beneath it rather than painting a fixed grey.
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.setPen(QPen(KitColor::black(0.8), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCorner));
}
