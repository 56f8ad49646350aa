#include "launcher/LauncherContextView.h"

#include "context/ContextManager.h"
#include "core/Log.h"
#include "launcher/ContextChipView.h"
#include "launcher/KeyCodeToNumber.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/NavigationStateManager.h"
#include "launcher/SelectedTextView.h"
#include "launcher/WindowPreviewView.h"
#include "platform/Platform.h"
#include "ui/PageTabView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {

ContextManager* testContextManager = nullptr;

QWidget* makePreview(const ContextItemPtr& item)
{
    switch (item->type()) {
    case ContextType::none: {
        auto* nothing = new QWidget;
        nothing->setObjectName(QStringLiteral("noContext"));
        nothing->setFixedHeight(0);
        return nothing;
    }
    case ContextType::window:
        return new WindowPreviewView(item);
    case ContextType::selectedText:
    case ContextType::clipboard:
    case ContextType::webpage:
        break;
    }
    return new SelectedTextView(item);
}

} // namespace

LauncherContextView::LauncherContextView(LauncherPanelManager& manager, Binding<ContextItemPtr> selectedContext,
                                         QWidget* parent)
    : QWidget(parent)
    , m_launcherPanelManager(manager)
    , m_selectedContext(std::move(selectedContext))
    , m_wasPresent(manager.isPresent())
    , m_strip(new QScrollArea)
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_previewArea(new PageTabView)
{
    setObjectName(QStringLiteral("LauncherContextView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_rowLayout->addStretch();
    m_row->setObjectName(QStringLiteral("contextChips"));
    m_strip->setObjectName(QStringLiteral("contextStrip"));
    m_strip->setWidget(m_row);
    m_strip->setWidgetResizable(true);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    m_strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_strip);

    layout->addSpacing(12);
    m_previewArea->setObjectName(QStringLiteral("contextPreview"));
    layout->addWidget(m_previewArea);

    connect(&m_launcherPanelManager, &LauncherPanelManager::isPresentChanged, this,
            &LauncherContextView::presentChanged);
    connect(&m_launcherPanelManager.naviState(), &NavigationStateManager::currentPageChanged, this,
            &LauncherContextView::updateViewEventMonitor);
    rebuildChips();
}

LauncherContextView::~LauncherContextView()
{
    if (m_viewEventMonitorInstalled)
        qApp->removeEventFilter(this);
}

void LauncherContextView::useContextManagerForTesting(ContextManager* manager)
{
    testContextManager = manager;
}

ContextManager& LauncherContextView::contextManager() const
{
    // The first read creates the process-wide manager: nothing is collected before the
    // strip is first shown.
    return testContextManager ? *testContextManager : ContextManager::shared();
}

QWidget* LauncherContextView::preview() const
{
    return qobject_cast<ContextPreviewCard*>(m_previewArea->currentPage());
}

void LauncherContextView::load()
{
    ContextManager& manager = contextManager();
    // The window item's text is read in the background; it comes in while the panel is shown.
    if (m_followedManager != &manager) {
        if (m_followedManager)
            disconnect(m_followedManager, nullptr, this, nullptr);
        m_followedManager = &manager;
        connect(&manager, &ContextManager::windowContextChanged, this, &LauncherContextView::windowContextChanged);
        connect(&manager, &ContextManager::selectedTextItemChanged, this, &LauncherContextView::selectedTextChanged);
        connect(&manager, &ContextManager::clipboardTextAtSubscriptionArrived, this,
                &LauncherContextView::clipboardTextArrived);
    }
    m_userChose = false;
    m_loading = true;
    QList<ContextItemPtr> items = manager.contextItems();
    m_loading = false;
    const int index = preferredIndex(items);
    showItems(std::move(items), index);
}

int LauncherContextView::preferredIndex(const QList<ContextItemPtr>& items) const
{
    if (const std::optional<ContextType> last = contextManager().lastActivatedContextType()) {
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i)->type() == *last)
                return i;
        }
    }
    return 0;
}

void LauncherContextView::showItems(QList<ContextItemPtr> items, int index)
{
    m_contextItems = std::move(items);
    m_selectedIndex = index;
    QStringList kinds;
    for (const ContextItemPtr& item : std::as_const(m_contextItems))
        kinds << ContextTypeInfo::rawValue(item->type());
    QLOG_DEBUG(QStringLiteral("The launcher's context strip offers %1 first (of %2)")
                   .arg(index >= 0 && index < kinds.size() ? kinds.at(index) : QString(),
                        kinds.join(QStringLiteral(", "))));
    rebuildChips();
    // Cleared first, so the pages are built once, for the new list and choice.
    m_previewArea->setPages(0, {});
    if (m_contextItems.isEmpty())
        return;
    m_previewArea->setSelectionIndex(index);
    m_previewArea->setData<ContextItemPtr>(m_contextItems, makePreview);
    onSelectedIndexChange();
}

void LauncherContextView::onSelectedIndexChange()
{
    if (m_contextItems.isEmpty())
        return;
    if (m_selectedIndex < 0 || m_selectedIndex >= m_contextItems.size())
        m_selectedIndex = 0;
    for (ContextChipView* chip : std::as_const(m_chips))
        chip->setSelected(chip->index() == m_selectedIndex);
    m_previewArea->setSelectionIndex(m_selectedIndex);
    // A window item coming in beside the chosen one leaves the Home page's context as it was.
    if (m_selectedContext.value() != m_contextItems.at(m_selectedIndex) || !m_keepsSameChoice)
        m_selectedContext.setValue(m_contextItems.at(m_selectedIndex));
}

bool LauncherContextView::followsManager() const
{
    // Between showings the strip keeps its snapshot; the next showing takes a new one.
    return !m_loading && !m_needsLoad && m_launcherPanelManager.isPresent() && !m_contextItems.isEmpty();
}

void LauncherContextView::windowContextChanged()
{
    if (!followsManager())
        return;
    ContextManager& manager = contextManager();
    QList<ContextItemPtr> items = m_contextItems;
    const bool hadWindow = items.constLast()->type() == ContextType::window;
    ContextItemPtr replaced;
    if (hadWindow)
        replaced = items.takeLast();
    ContextItemPtr window = manager.windowContext();
    if (!window && !hadWindow)
        return;
    if (window) {
        if (!window->analysisResult())
            manager.anaylize(window);
        items.append(std::move(window));
    }
    replaceItems(std::move(items), replaced);
}

void LauncherContextView::selectedTextChanged()
{
    // A selection read that answers once the panel is up (the hot key pressed right after the
    // keys that selected) is the selection the panel was called for.
    if (followsManager())
        putInPlace(contextManager().selectedTextContext());
}

void LauncherContextView::clipboardTextArrived()
{
    // The text was on the clipboard before the panel was shown: it belongs to this showing.
    if (followsManager())
        putInPlace(contextManager().clipboardTextContext());
}

void LauncherContextView::putInPlace(const ContextItemPtr& item)
{
    if (!item)
        return;
    QList<ContextItemPtr> items = m_contextItems;
    ContextItemPtr replaced;
    const auto shown = std::find_if(items.begin(), items.end(), [&item](const ContextItemPtr& other) {
        return other->type() == item->type();
    });
    if (shown != items.end()) {
        if (*shown == item)
            return;
        replaced = std::exchange(*shown, item);
    } else {
        // The manager lists the kinds in their order: none, selection, clipboard, window.
        const auto after = std::find_if(items.begin(), items.end(), [&item](const ContextItemPtr& other) {
            return other->type() > item->type();
        });
        items.insert(after, item);
    }
    if (!item->analysisResult())
        contextManager().anaylize(item);
    replaceItems(std::move(items), replaced);
}

void LauncherContextView::replaceItems(QList<ContextItemPtr> items, const ContextItemPtr& replaced)
{
    // Until the user has chosen, the choice follows the kind touched last, as at the showing;
    // after that it stays on the item the user put it on (on the new item of the replaced one).
    int index = preferredIndex(items);
    if (m_userChose && m_selectedIndex >= 0 && m_selectedIndex < m_contextItems.size()) {
        const ContextItemPtr chosen = m_contextItems.at(m_selectedIndex);
        index = int(items.indexOf(chosen));
        if (index < 0 && chosen == replaced) {
            const auto same = std::find_if(items.cbegin(), items.cend(), [&chosen](const ContextItemPtr& item) {
                return item->type() == chosen->type();
            });
            index = same == items.cend() ? 0 : int(same - items.cbegin());
        }
    }
    if (index < 0 || index >= items.size())
        index = 0;
    m_keepsSameChoice = true;
    showItems(std::move(items), index);
    m_keepsSameChoice = false;
}

void LauncherContextView::setSelectedIndex(int index)
{
    m_userChose = true;
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    onSelectedIndexChange();
}

void LauncherContextView::rebuildChips()
{
    for (ContextChipView* chip : std::as_const(m_chips)) {
        m_rowLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    int height = 0;
    for (int i = 0; i < m_contextItems.size(); ++i) {
        auto* chip = new ContextChipView(i, m_contextItems.at(i));
        chip->setSelected(i == m_selectedIndex);
        chip->setBadgeShown(m_isOptionKeyPressed);
        connect(chip, &ContextChipView::clicked, this, &LauncherContextView::setSelectedIndex);
        m_rowLayout->insertWidget(i, chip, 0, Qt::AlignVCenter);
        m_chips << chip;
        height = qMax(height, chip->sizeHint().height());
    }
    if (height == 0) {
        // No chips yet: the strip keeps the height a chip would have.
        height = ContextChipView(0, ContextItem::none()).sizeHint().height();
    }
    m_strip->setFixedHeight(height);
}

void LauncherContextView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_needsLoad) {
        m_needsLoad = false;
        load();
    }
    updateViewEventMonitor();
}

void LauncherContextView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateViewEventMonitor();
}

void LauncherContextView::presentChanged()
{
    const bool present = m_launcherPanelManager.isPresent();
    if (present != m_wasPresent) {
        m_wasPresent = present;
        if (!present) {
            // The next showing of the panel takes a new snapshot.
            m_needsLoad = true;
        } else if (m_needsLoad && isVisible()) {
            m_needsLoad = false;
            load();
        }
    }
    updateViewEventMonitor();
}

void LauncherContextView::updateViewEventMonitor()
{
    const bool wanted = isVisible() && m_launcherPanelManager.isPresent()
        && m_launcherPanelManager.naviState().currentPage() == Page::ID::Home;
    if (wanted)
        installViewEventMonitor();
    else
        removeViewEventMonitor();
}

void LauncherContextView::installViewEventMonitor()
{
    if (m_viewEventMonitorInstalled)
        return;
    qApp->installEventFilter(this);
    m_viewEventMonitorInstalled = true;
}

void LauncherContextView::removeViewEventMonitor()
{
    if (!m_viewEventMonitorInstalled)
        return;
    qApp->removeEventFilter(this);
    m_viewEventMonitorInstalled = false;
    // The release of Alt would go unseen from here on.
    setOptionKeyPressed(false);
}

void LauncherContextView::setOptionKeyPressed(bool pressed)
{
    if (pressed == m_isOptionKeyPressed)
        return;
    m_isOptionKeyPressed = pressed;
    for (ContextChipView* chip : std::as_const(m_chips))
        chip->setBadgeShown(pressed);
}

bool LauncherContextView::eventFilter(QObject* watched, QEvent* event)
{
    // An application-wide watch: keys reach it whichever widget has the focus. A key that is
    // passed on comes by again as it propagates to the parents; only handled keys act.
    if (!watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt) {
            setOptionKeyPressed(event->type() == QEvent::KeyPress);
            return false;
        }
        setOptionKeyPressed(key->modifiers().testFlag(Qt::AltModifier));
        if (event->type() == QEvent::KeyPress)
            return handleViewEvent(key);
        return false;
    }
    case QEvent::ShortcutOverride:
        // Keys the strip takes are not given to shortcuts first.
        if (wouldHandle(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

std::optional<int> LauncherContextView::digitOf(const QKeyEvent& event)
{
    // By the key's place in the main row, not by what it types: the French layout types
    // & é " ' ( … there, and Shift turns 1 into !. The keypad's digits are no chip numbers.
    const std::optional<quint16> keyCode = platform::current().eventMonitors().keyCodeOf(event);
    return keyCode ? keyCodeToNumber(*keyCode) : std::nullopt;
}

bool LauncherContextView::wouldHandle(const QKeyEvent* event) const
{
    if (!event->modifiers().testFlag(Qt::AltModifier))
        return false;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        return true;
    const std::optional<int> number = digitOf(*event);
    return number && *number >= 1 && *number <= m_contextItems.size();
}

bool LauncherContextView::handleViewEvent(QKeyEvent* event)
{
    if (!event->modifiers().testFlag(Qt::AltModifier))
        return false;
    const int count = int(m_contextItems.size());
    switch (event->key()) {
    case Qt::Key_Right:
        if (count > 0)
            setSelectedIndex((m_selectedIndex + 1) % count);
        return true;
    case Qt::Key_Left:
        if (count > 0)
            setSelectedIndex(m_selectedIndex == 0 ? count - 1 : m_selectedIndex - 1);
        return true;
    default:
        break;
    }
    const std::optional<int> number = digitOf(*event);
    if (!number || *number < 1 || *number > count)
        return false;
    setSelectedIndex(*number - 1);
    return true;
}
