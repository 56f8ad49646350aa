/*
 * Builds one toolbar button from its Options: a flat icon button and, when there are sub-menu
 * items, a chevron that opens a pop-up list. Icons are drawn once per name, size, colour and pixel
 * ratio into a process-wide cache, and redrawn when the appearance changes. A single event filter
 * watches the button, icon, chevron and open pop-up for Enter and Leave, driving the highlight,
 * the delayed tooltip and the pop-up hover binding. expand() creates the pop-up, its list and a
 * global mouse monitor; collapse() and closePopover() tear all three down, and must run before an
 * action.
 */
#include "toolbar/ToolbarButton.h"

#include "platform/Platform.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/FlexibleListView.h"
#include "toolbar/PopoverWindow.h"
#include "toolbar/SimpleMenuGroup.h"
#include "toolbar/SimpleMenuItemView.h"
#include "toolbar/TooltipWindowManager.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/SystemSymbol.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by every button, in milliseconds; changed only by setTooltipDelayForTesting.
int tooltipDelayMs = 1000;

const QString flatButtonStyle = QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }");

// Drawing an icon from its SVG costs more than showing the whole toolbar; each is drawn once
// per name, size, colour and pixel ratio.
QPixmap cachedIcon(const QString& key, const std::function<QPixmap()>& draw)
{
    // Never emptied. Because the colour is part of the key, an appearance change adds new entries
    // rather than replacing the old ones.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(key);
    // `draw` runs only on a miss, so a repeated key costs a single hash lookup.
    if (it == cache.end())
        it = cache.insert(key, draw());
    return *it;
}

QString iconKey(const QString& name, QSize size, const QColor& color, qreal ratio)
{
    // Example: "list" at 18 × 18 with ratio 2 gives the key "list|18x18|#AARRGGBB|2", with the
    // colour written in hex including alpha.
    return QStringLiteral("%1|%2x%3|%4|%5").arg(name).arg(size.width()).arg(size.height()).arg(color.name(QColor::HexArgb)).arg(ratio);
}

} // namespace

void ToolbarButton::setTooltipDelayForTesting(int ms)
{
    tooltipDelayMs = ms;
}

QSize ToolbarButton::popoverSize(qsizetype itemCount)
{
    // Example: 18 items give 18 × 25 = 450, which is lowered to 280, so the size is 160 × 280. Two
    // items give 50, which is raised to 80.
    const qsizetype height = std::min<qsizetype>(std::max<qsizetype>(popoverMinHeight, itemCount * popoverRowHeight),
                                                 popoverMaxHeight);
    return {popoverWidth, int(height)};
}

ToolbarButton::ToolbarButton(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(cellHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Read once: whether there are sub-menus decides the layout here and is not rebuilt later.
    const bool withSubMenus = hasSubMenus();
    m_iconButton = new QToolButton(this);
    m_iconButton->setFocusPolicy(Qt::NoFocus);
    // With a chevron, the icon cell is 28 wide with 4 points of left padding. Adding 1 + 10 + 1
    // points for the chevron and its spacing gives 40 in all. Without one, the cell is 36.
    m_iconButton->setStyleSheet(flatButtonStyle + QStringLiteral(" QToolButton { padding-left: %1px; }")
                                                      .arg(withSubMenus ? 4 : 0));
    m_iconButton->setFixedSize(withSubMenus ? 28 : 36, cellHeight);
    // The icons are drawn for the application's pixel ratio as read here.
    const qreal ratio = qApp->devicePixelRatio();
    // The icons are drawn in the text colour of the appearance, again after each change.
    AppearanceChange::follow(this, [this, ratio] {
        // A system symbol takes precedence over an image; with neither, no icon is set.
        if (m_options.systemName) {
            const QString name = *m_options.systemName;
            const QColor color = KitColor::primary();
            // The drawing lambda captures by reference, which holds because cachedIcon calls it
            // before returning.
            m_iconButton->setIcon(cachedIcon(iconKey(name, QSize(16, 16), color, ratio), [&] {
                return SystemSymbol::pixmap(name, QSize(16, 16), color, ratio);
            }));
            m_iconButton->setIconSize(QSize(16, 16));
        } else if (m_options.imageName) {
            const QString name = *m_options.imageName;
            const QColor color = KitColor::primary();
            m_iconButton->setIcon(cachedIcon(iconKey(name, QSize(18, 18), color, ratio), [&] {
                QPixmap image = ImageAsset::pixmap(name, QSize(18, 18), ratio);
                // The row's line images are monochrome templates drawn in the text colour; the
                // application icon keeps its own colours.
                if (!name.startsWith(QLatin1String("AppIcon")) && !image.isNull()) {
                    QPainter painter(&image);
                    // SourceIn keeps each pixel's alpha and replaces its colour, so the template's
                    // shape is drawn in `color`.
                    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                    painter.fillRect(image.rect(), color);
                }
                return image;
            }));
            m_iconButton->setIconSize(QSize(18, 18));
        }
    });
    // The button and its icon are filtered here; the chevron and the pop-up are added when they
    // are created.
    installEventFilter(this);
    m_iconButton->installEventFilter(this);
    connect(m_iconButton, &QToolButton::clicked, this, [this] {
        // A button with no action does nothing when clicked.
        if (m_options.action)
            m_options.action();
    });
    row->addWidget(m_iconButton);

    if (withSubMenus) {
        m_chevronButton = new QToolButton(this);
        m_chevronButton->setFocusPolicy(Qt::NoFocus);
        m_chevronButton->setAttribute(Qt::WA_Hover);
        m_chevronButton->setStyleSheet(flatButtonStyle
                                       + QStringLiteral(" QToolButton:hover { background: %1; }")
                                             .arg(KitColor::gray(0.2).name(QColor::HexArgb)));
        // The chevron is 10 × 30, slightly shorter than the 32-point cell.
        m_chevronButton->setFixedSize(10, 30);
        const QColor gray = KitColor::gray(0.8);
        // The chevron is drawn once, in a fixed gray, outside the appearance follow.
        m_chevronButton->setIcon(cachedIcon(iconKey(QStringLiteral("chevron.down"), QSize(8, 8), gray, ratio), [&] {
            return SystemSymbol::pixmap(QStringLiteral("chevron.down"), QSize(8, 8), gray, ratio);
        }));
        m_chevronButton->setIconSize(QSize(8, 8));
        m_chevronButton->installEventFilter(this);
        connect(m_chevronButton, &QToolButton::clicked, this, &ToolbarButton::expand);
        row->addSpacing(1);
        row->addWidget(m_chevronButton);
        row->addSpacing(1);
    }

    // Single shot, so each entry onto the icon restarts the full delay instead of queuing another
    // showing.
    m_showsHelpTask.setSingleShot(true);
    // The tooltip text is read when the timer fires, so a setTooltip made during the delay is
    // shown.
    connect(&m_showsHelpTask, &QTimer::timeout, this, [this] { TooltipWindowManager::shared().show(m_options.tooltip); });
    // Asked for before a window came to the front, a tooltip would stand above that window.
    connect(&TooltipWindowManager::shared(), &TooltipWindowManager::dismissed, &m_showsHelpTask, &QTimer::stop);
}

ToolbarButton::~ToolbarButton()
{
    // The owner's hover binding may already be gone: close without telling it.
    closePopover(false);
}

bool ToolbarButton::hasSubMenus() const
{
    // An empty list counts as having no sub-menus, so neither a chevron nor a pop-up is made.
    return m_options.subMenus && !m_options.subMenus->isEmpty();
}

void ToolbarButton::setTooltip(const QString& tooltip)
{
    // Only stored. A tooltip already on screen keeps its text until it is next shown.
    m_options.tooltip = tooltip;
}

void ToolbarButton::setIsHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    // Repaints only on a change in hover state.
    m_isHovered = hovered;
    update();
}

void ToolbarButton::iconHovered(bool entered)
{
    m_isIconHovered = entered;
    if (entered) {
        // Stopping before starting restarts the delay from zero on every entry.
        m_showsHelpTask.stop();
        m_showsHelpTask.start(tooltipDelayMs);
        return;
    }
    // Leaving hides the shared tooltip window, whoever showed it, and cancels a showing that is
    // still waiting.
    if (PlainFloatingPanel* window = TooltipWindowManager::shared().window())
        window->orderOut();
    m_showsHelpTask.stop();
}

bool ToolbarButton::eventFilter(QObject* watched, QEvent* event)
{
    const bool enter = event->type() == QEvent::Enter;
    const bool leave = event->type() == QEvent::Leave;
    if (watched == this && (enter || leave))
        setIsHovered(enter);
    if (watched == m_iconButton && (enter || leave))
        iconHovered(enter);
    if (watched == m_chevronButton && (enter || leave)) {
        m_isExpandingButtonHovered = enter;
        update();
    }
    // m_popover becomes null once the pop-up is deleted, so a late event from a closed list is
    // ignored.
    if (m_popover && watched == m_popover && (enter || leave))
        setPopoverHovered(enter);
    // Every event goes on to QWidget, so this filter never consumes an event.
    return QWidget::eventFilter(watched, event);
}

void ToolbarButton::setPopoverHovered(bool hovered)
{
    // Without a binding, pop-up hover is not reported anywhere.
    if (m_options.isHoveringOnPopover)
        m_options.isHoveringOnPopover->setValue(hovered);
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    // The highlight is drawn while either the tracked flag or Qt's own under-mouse state says the
    // pointer is here.
    if (!m_isHovered && !underMouse())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), KitColor::gray(0.2));
}

void ToolbarButton::hideEvent(QHideEvent* event)
{
    // The toolbar went away: its list goes with it, and so does this button's tooltip,
    // shown or still waiting; the pointer will never leave the icon now.
    collapse();
    if (m_isIconHovered)
        iconHovered(false);
    QWidget::hideEvent(event);
}

void ToolbarButton::expand()
{
    // A second click while the list is open changes nothing, and a button without items never
    // opens one.
    if (m_expanding || !hasSubMenus())
        return;
    // Set first, so closePopover knows there is something to tear down.
    m_expanding = true;

    SimpleMenuGroup group{QString(), {}};
    // One untitled group, with one item per title in the given order.
    for (const QString& title : *m_options.subMenus)
        group.items << SimpleMenuItem{title};
    auto* frame = new QWidget;
    const QSize size = popoverSize(group.items.size());
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(6, 6, 6, 6);
    // The list's selection is the caller's stored choice: moving it stores the choice at once.
    const FlexibleListView::SelectedItem selection{
        [this]() -> std::optional<ListItem> {
            // Without a binding, no item shows as selected.
            const std::optional<QString> title =
                m_options.selectedMenuItem ? m_options.selectedMenuItem->value() : std::nullopt;
            if (!title)
                return std::nullopt;
            return SimpleMenuItem{*title}.listItem();
        },
        [this](const std::optional<ListItem>& item) {
            // Deselecting writes none. With ToolView's language bindings, that removes the stored
            // key.
            if (m_options.selectedMenuItem)
                m_options.selectedMenuItem->setValue(item ? std::optional<QString>(item->title) : std::nullopt);
        }};
    auto* list = new FlexibleListView(
        QList<ListSection>{group.listSection()}, std::nullopt, false, selection,
        [this](const ListItem&) { submitChoice(); },
        [](const ListItem& item, bool selected, bool) -> QWidget* {
            return new SimpleMenuItemView(SimpleMenuItemView::Size::small, SimpleMenuItem{item.title}, selected);
        },
        frame);
    column->addWidget(list);

    // m_chevronButton exists here, because hasSubMenus() was true and the chevron is built exactly
    // then.
    auto* popover = new PopoverWindow(m_chevronButton, Qt::TopEdge, frame, size);
    popover->setAttribute(Qt::WA_Hover);
    // Filtered so that entering or leaving the list updates the isHoveringOnPopover binding.
    popover->installEventFilter(this);
    // A pop-up that dismisses itself goes through the same teardown as collapse().
    connect(popover, &PopoverWindow::dismissed, this, &ToolbarButton::collapse);
    m_popover = popover;
    // A click in another application closes the list too.
    m_outsideClickMonitor = platform::current().eventMonitors().addGlobalMonitor(
        platform::eventMask(platform::EventType::leftMouseDown) | platform::eventMask(platform::EventType::rightMouseDown),
        [this](const platform::Event&) { collapse(); });
    popover->present();
}

void ToolbarButton::collapse()
{
    closePopover(true);
}

void ToolbarButton::closePopover(bool notify)
{
    // A second call, or a call with no list open, does nothing, which makes collapse() safe to
    // repeat.
    if (!m_expanding)
        return;
    m_expanding = false;
    if (m_outsideClickMonitor) {
        // The monitor is removed first, so a click arriving during teardown cannot call collapse
        // again.
        platform::current().eventMonitors().removeMonitor(*m_outsideClickMonitor);
        m_outsideClickMonitor.reset();
    }
    // The destructor passes false; every other close clears the owner's pop-up hover flag.
    if (notify)
        setPopoverHovered(false);
    if (m_popover) {
        m_popover->hide();
        // Deleted later, because the pop-up's own dismissed signal may be what called this.
        m_popover->deleteLater();
        m_popover = nullptr;
    }
}

void ToolbarButton::submit(const QString& item)
{
    // Without a binding, the action still runs, but with no stored choice to read.
    if (m_options.selectedMenuItem)
        m_options.selectedMenuItem->setValue(item);
    submitChoice();
}

void ToolbarButton::submitChoice()
{
    // The action reads the stored choice; the confirmed item is not passed on.
    collapse();
    // The list is closed before the action runs, so an action that hides or rebuilds the toolbar
    // finds no list left open.
    if (m_options.action)
        m_options.action();
}
