/*
 * The launcher's Home page: a context chooser, a search field and a grouped list of menu entries,
 * over an action bar kept at the foot of the page. Every change of context or search text runs
 * filterGroups, then flattenMenus, then rebuildList, which reuses row widgets by uuid, then
 * syncListShown, which swaps the list and the empty view. Selection, sub-menu, Ctrl badge and
 * keyboard-navigation state live in this page's members, and syncRows pushes them to every row.
 * Keys reach the page through two local event monitors, installed only while the page is shown and
 * the navigation is on Home; a handler returns nullopt to consume a key. Running an entry builds a
 * Command from the entry, the selected context and the user's default model, and asks the nav
 * callback for a Result or Config page.
 */
#include "launcher/LauncherView.h"

#include "data/LauncherMenus.h"
#include "data/PromptTemplates.h"
#include "launcher/ActionBar.h"
#include "launcher/EmptyInstructionView.h"
#include "launcher/KeyCodeToNumber.h"
#include "launcher/LauncherContextView.h"
#include "launcher/LauncherMenuRow.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/NavigationStateManager.h"
#include "launcher/SearchBar.h"
#include "launcher/TitleTextModifier.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "windows/FloatingPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Passed as a function rather than a colour, so the title modifiers read the selected theme's
// colour each time they ask.
QColor gradientStart()
{
    return AppTheme::shared().selected().colors().textGradientStart();
}

QColor gradientEnd()
{
    return AppTheme::shared().selected().colors().textGradientEnd();
}

// The block at the foot of the page: a divider over the action bar, on the bar's colour.
class ActionBlock : public QWidget {
public:
    // The one-pixel spacing above the bar leaves the row where paintEvent draws the divider.
    explicit ActionBlock(ActionBar* bar)
    {
        setObjectName(QStringLiteral("ActionBlock"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addSpacing(1);
        column->addWidget(bar);
    }
    // The bar's own height plus that one divider row.
    static constexpr int blockHeight = ActionBar::barHeight + 1;

protected:
    // The whole block is filled with the bar colour first, then the top row is painted over with
    // the divider colour; the other order would hide the divider.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Colors& colors = AppTheme::shared().selected().colors();
        painter.fillRect(rect(), colors.bgActionBar());
        painter.fillRect(QRect(0, 0, width(), 1), colors.divider());
    }
};

// The case name of a context kind, as the free-instruction templates are named after it.
QString caseName(ContextType type)
{
    // runInstruction looks up its template as '_' plus this name, for example
    // ContextType::clipboard gives "_clipboard".
    switch (type) {
    case ContextType::none:
        return QStringLiteral("none");
    case ContextType::selectedText:
        return QStringLiteral("selectedText");
    case ContextType::clipboard:
        return QStringLiteral("clipboard");
    case ContextType::window:
        return QStringLiteral("window");
    case ContextType::webpage:
        return QStringLiteral("webpage");
    }
    return {};
}

bool isArrow(platform::SpecialKey key)
{
    using platform::SpecialKey;
    return key == SpecialKey::upArrow || key == SpecialKey::downArrow || key == SpecialKey::leftArrow
        || key == SpecialKey::rightArrow;
}

// An absent list and an empty one both count as no sub-menus.
bool hasSubMenus(const LauncherMenu& menu)
{
    return menu.subMenus && !menu.subMenus->isEmpty();
}

} // namespace

// Uses the given menus when there are any, else the shared ones; the page starts with every group,
// unfiltered.
LauncherView::LauncherView(Nav nav, LauncherPanelManager& launcherPanelManager, LauncherMenus* launcherMenus,
                           QWidget* parent)
    : QWidget(parent)
    , m_naviState(launcherPanelManager.naviState())
    , m_launcherPanelManager(launcherPanelManager)
    , m_nav(std::move(nav))
    , m_launcherMenus(launcherMenus ? *launcherMenus : LauncherMenus::shared())
{
    setObjectName(QStringLiteral("HomePage"));
    m_groups = m_launcherMenus.groups();
    m_menus = flattenMenus(m_groups);

    // The sub-menu of a selected entry opens only once the selection has rested for
    // subMenuDelayMs; onSelectedItemChange restarts this timer.
    m_subMenuDelayTask.setSingleShot(true);
    m_subMenuDelayTask.setInterval(subMenuDelayMs);
    connect(&m_subMenuDelayTask, &QTimer::timeout, this, [this] { setIsShowingSubMenu(true); });
    // Keyboard navigation stays flagged until keyboardNavigationDebounceMs after the last arrow
    // press, and onItemHover ignores hovering meanwhile, so a row that scrolls under a still
    // pointer does not take the selection.
    m_debounceTask.setSingleShot(true);
    m_debounceTask.setInterval(keyboardNavigationDebounceMs);
    connect(&m_debounceTask, &QTimer::timeout, this, [this] { setIsKeyboardNavigating(false); });

    auto* page = new QVBoxLayout(this);
    // Only a top margin; the column itself keeps the bottom clear for the action block.
    page->setContentsMargins(0, 20, 0, 0);
    page->setSpacing(0);
    page->addWidget(makeSectionsColumn(), 1);

    // The action bar reads and writes this page's pop-over state, and the default model, which
    // lives in the app settings, through these bindings.
    m_actionBar = new ActionBar(
        {}, Binding<bool>{[this] { return m_isShowingModelsPopover; }, [this](const bool& v) { setIsShowingModelsPopover(v); }},
        Binding<std::optional<AIModel>>{[this] { return defaultModel(); },
                                        [this](const std::optional<AIModel>& model) { setDefaultModel(model); }});
    // The block is not in the layout: it is parented directly and placed by placeActionBar over
    // the bottom of the column, whose bottom margin of ActionBar::barHeight keeps the list clear
    // of it.
    m_actionBlock = new ActionBlock(m_actionBar);
    m_actionBlock->setParent(this);
    m_actionBlock->setFixedHeight(ActionBlock::blockHeight);
    placeActionBar();

    // On each page change: Ctrl state and search are cleared when leaving for Config or Result,
    // the search field is focused on Home, and the key monitors follow whether Home is current.
    connect(&m_naviState, &NavigationStateManager::currentPageChanged, this, [this] {
        onCurrentPageChange();
        onSearchBarPageChange();
        updateListEventMonitor();
    });
    // Builds the first rows. syncListShown installs nothing yet, because m_pageShown is still
    // false until the first showEvent.
    rebuildList();
    syncListShown();
}

LauncherView::~LauncherView()
{
    // The search field goes first, while this page is still whole: its focus leaves as it is
    // destroyed, and its bindings write into this page.
    delete m_searchBar;
    m_searchBar = nullptr;
    // Stops the selected context's classification from calling filterMenus while the page is being
    // taken apart.
    disconnect(m_analysisConnection);
    // Monitors of a page that goes away with the panel.
    if (m_viewEventMonitor)
        platform::current().eventMonitors().removeMonitor(*m_viewEventMonitor);
    // Each monitor's handler also holds a QPointer to this page and passes events on unchanged
    // once the page is gone.
    if (m_listEventMonitor)
        platform::current().eventMonitors().removeMonitor(*m_listEventMonitor);
}

// Two sections, each under a gradient title: the context chooser, and the instructions made of the
// search field with either the list or the empty view under it.
QWidget* LauncherView::makeSectionsColumn()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 0, 12, ActionBar::barHeight);
    layout->setSpacing(20);

    auto* context = new QWidget;
    auto* contextLayout = new QVBoxLayout(context);
    contextLayout->setContentsMargins(12, 0, 12, 0);
    contextLayout->setSpacing(12);
    contextLayout->addWidget(new TitleTextModifier(QStringLiteral("Context"), gradientStart, gradientEnd));
    // The chooser writes its choice through setSelectedContext, so each new choice refilters the
    // list.
    m_contextView = new LauncherContextView(
        m_launcherPanelManager,
        Binding<ContextItemPtr>{[this] { return m_selectedContext; },
                                [this](const ContextItemPtr& item) { setSelectedContext(item); }});
    contextLayout->addWidget(m_contextView);
    layout->addWidget(context);

    m_instructions = new QWidget;
    m_instructionsLayout = new QVBoxLayout(m_instructions);
    m_instructionsLayout->setContentsMargins(0, 0, 0, 0);
    m_instructionsLayout->setSpacing(0);
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->addWidget(new TitleTextModifier(QStringLiteral("Instructions"), gradientStart, gradientEnd));
    titleRow->addStretch(1);
    m_instructionsLayout->addWidget(title);

    // Text edits go through setSearchText and refilter the list; the focus flag is written
    // straight into the member, with no side effects.
    m_searchBar = new SearchBar(Binding<QString>{[this] { return m_searchText; },
                                                 [this](const QString& text) { setSearchText(text); }},
                                Binding<bool>{[this] { return m_isSearchBarFocused; },
                                              [this](const bool& focused) { m_isSearchBarFocused = focused; }});
    // The field is focused after a short delay each time it is shown.
    connect(m_searchBar, &SearchBar::shown, this, &LauncherView::scheduleSearchBarFocus);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 4);
    searchRow->addWidget(m_searchBar);
    m_instructionsLayout->addLayout(searchRow);

    // The empty view and the list share the remaining height; syncListShown shows exactly one of
    // them.
    m_emptyView = new EmptyInstructionView;
    m_instructionsLayout->addWidget(m_emptyView, 1);

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("MenuList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    // The scroll area never takes keyboard focus, so clicks in it leave focus where it was.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // A thin bar over the rows' right edge, like the desktop's overlay scroll bars.
    m_list->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(142, 142, 147, 0.45); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_listContent = new QWidget;
    m_listContent->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_list->setWidget(m_listContent);
    // The scroll area fills its widget's background when it takes it; the rows sit on the page.
    m_listContent->setAutoFillBackground(false);
    m_instructionsLayout->addWidget(m_list, 1);
    QScrollBar* bar = m_list->verticalScrollBar();
    // Scrolling and changes of the content's height both change which rows are wholly in sight,
    // which the Ctrl badges depend on.
    connect(bar, &QScrollBar::valueChanged, this, &LauncherView::updateVisibleItems);
    connect(bar, &QScrollBar::rangeChanged, this, &LauncherView::updateVisibleItems);

    layout->addWidget(m_instructions, 1);
    return column;
}

void LauncherView::placeActionBar()
{
    // Pinned to the bottom edge at the full width, and raised so the column never draws over it;
    // resizeEvent calls this again.
    m_actionBlock->setGeometry(0, height() - ActionBlock::blockHeight, width(), ActionBlock::blockHeight);
    m_actionBlock->raise();
}

void LauncherView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeActionBar();
    // Deferred one turn of the event loop so the rows have their new geometry before they are
    // measured.
    QTimer::singleShot(0, this, &LauncherView::updateVisibleItems);
}

// ---- filtering ------------------------------------------------------------------------------

QList<LauncherMenu> LauncherView::flattenMenus(const QList<LauncherMenuGroup>& groups)
{
    // Groups in order, then the items of each group in order: moveSelection, badgeNumber and
    // shortcutItem all count in this order.
    QList<LauncherMenu> menus;
    for (const LauncherMenuGroup& group : groups)
        menus.append(group.items);
    return menus;
}

// Case-insensitive subsequence match: each query character must appear in the title after the
// previous one. For "sm" and "Summarize": 'S' matches at 0, 'm' at 2, so position reaches 2 and
// the result is true. An empty query matches every title.
bool LauncherView::fuzzyMatch(const QString& query, const QString& title)
{
    qsizetype position = 0;
    for (qsizetype i = 0; i < title.size() && position < query.size(); ++i) {
        if (title.at(i).toLower() == query.at(position).toLower())
            ++position;
    }
    return position == query.size();
}

// generate_code entries are kept by the analysis's canGenerateCode flag; every other entry is kept
// when its availableOnDataTypes lists the raw name of the analysed type.
QList<LauncherMenu> LauncherView::filterItemsByContext(const ContextItemPtr& context, const QList<LauncherMenu>& items)
{
    // The placeholder for no context carries a result of its own, but stands for no choice.
    if (!context || context->id() == ContextItem::none()->id() || !context->analysisResult())
        return items;
    const ContextDataAnalysisResult& analysis = *context->analysisResult();
    const QString typeName = ContextDataTypeInfo::rawValue(analysis.type);
    QList<LauncherMenu> kept;
    for (const LauncherMenu& item : items) {
        // With no analysis yet, every item is kept; the list narrows when the analysis arrives.
        const bool suits = item.templateId == QLatin1String("generate_code") ? analysis.canGenerateCode
                                                                             : item.availableOnDataTypes.contains(typeName);
        if (suits)
            kept.append(item);
    }
    return kept;
}

QList<LauncherMenuGroup> LauncherView::filterGroups(const QList<LauncherMenuGroup>& groups,
                                                    const ContextItemPtr& context, const QString& searchText)
{
    // Copies a group's sequence, title and data types around a new item list.
    auto regroup = [](const LauncherMenuGroup& group, QList<LauncherMenu> items) {
        LauncherMenuGroup made; // a fresh id
        made.seq = group.seq;
        made.title = group.title;
        made.availableOnDataTypes = group.availableOnDataTypes;
        made.items = std::move(items);
        return made;
    };

    QList<LauncherMenuGroup> byContext;
    // A null context keeps every group as it is; otherwise groups left with no items drop out.
    if (context) {
        for (const LauncherMenuGroup& group : groups) {
            QList<LauncherMenu> items = filterItemsByContext(context, group.items);
            if (!items.isEmpty())
                byContext.append(regroup(group, std::move(items)));
        }
    } else {
        byContext = groups;
    }

    const QString lowered = searchText.toLower();
    QList<LauncherMenuGroup> result;
    for (const LauncherMenuGroup& group : std::as_const(byContext)) {
        QList<LauncherMenu> items;
        // A group whose title contains the search text keeps all of its items. With an empty
        // search every title contains it, so every group passes whole.
        if (group.title.toLower().contains(lowered)) {
            items = group.items;
        } else {
            // Otherwise only the items whose titles fuzzily match are kept, and a group with none
            // of them drops out.
            for (const LauncherMenu& item : group.items) {
                if (fuzzyMatch(searchText, item.title))
                    items.append(item);
            }
        }
        if (!items.isEmpty())
            result.append(regroup(group, std::move(items)));
    }
    return result;
}

void LauncherView::filterMenus()
{
    m_groups = filterGroups(m_launcherMenus.groups(), m_selectedContext, m_searchText);
    m_menus = flattenMenus(m_groups);
    // A selection that the new filter removed is replaced, one turn of the event loop later, by
    // the first entry left, or cleared when none is left.
    if (m_selectedItem) {
        const QString id = m_selectedItem->id;
        const bool listed = std::any_of(m_menus.cbegin(), m_menus.cend(), [&id](const LauncherMenu& m) { return m.id == id; });
        if (!listed)
            QTimer::singleShot(0, this, &LauncherView::resetSelectionIfFiltered);
    }
    rebuildList();
    syncListShown();
    // Only when the list is shown with entries; a list rebuilt while hidden keeps its scroll
    // position.
    if (!m_menus.isEmpty() && m_listShown) {
        // Back to the first item, once the new rows have their places; its group's title
        // stays in sight above it.
        QTimer::singleShot(0, this, [this] {
            if (!m_groupTitles.isEmpty())
                scrollToTopOf(m_groupTitles.first());
        });
    }
}

void LauncherView::resetSelectionIfFiltered()
{
    setSelectedItem(m_menus.isEmpty() ? std::nullopt : std::optional<LauncherMenu>(m_menus.first()));
}

// ---- the list -------------------------------------------------------------------------------

void LauncherView::rebuildList()
{
    // Removing the layout items deletes spacers and wrappers but not the row widgets, which are
    // reused below; the old group titles are deleted later.
    while (QLayoutItem* entry = m_listLayout->takeAt(0))
        delete entry;
    for (QLabel* title : std::as_const(m_groupTitles))
        title->deleteLater();
    m_groupTitles.clear();

    // Old rows are looked up by uuid: a row found for an item is taken out of both copies and
    // given the item, and keeps its connections.
    QHash<QUuid, LauncherMenuRow*> previous = m_rows;
    QList<LauncherMenuRow*> unused = m_rowList;
    m_rows.clear();
    m_rowList.clear();

    for (const LauncherMenuGroup& group : std::as_const(m_groups)) {
        auto* title = new QLabel;
        title->setObjectName(QStringLiteral("GroupTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setText(group.title);
        QFont font = title->font();
        font.setPixelSize(11);
        font.setWeight(QFont::Light);
        title->setFont(font);
        title->setContentsMargins(12, 8, 12, 8);
        AppearanceChange::setColor(title, QPalette::WindowText, [] { return KitColor::secondary(); });
        m_listLayout->addWidget(title);
        m_groupTitles.append(title);

        for (const LauncherMenu& item : group.items) {
            const QUuid uuid = item.uuid();
            // Only the first row for a uuid in this rebuild can reuse an old row or enter m_rows;
            // a later item with the same uuid gets a fresh row that is only listed in m_rowList.
            LauncherMenuRow* row = m_rows.contains(uuid) ? nullptr : previous.take(uuid);
            if (row) {
                unused.removeOne(row);
                row->setMenu(item);
            } else {
                row = new LauncherMenuRow(item);
                // The handlers read row->menu() when the signal fires, so a reused row always acts
                // on the entry it shows now.
                connect(row, &LauncherMenuRow::hoverChanged, this,
                        [this, row](bool hovering) { onItemHover(hovering, row->menu()); });
                connect(row, &LauncherMenuRow::clicked, this, [this, row] { handleItemTap(row->menu()); });
                connect(row, &LauncherMenuRow::badgeClicked, this, [this, row] { runShortcutItem(row->menu()); });
                connect(row, &LauncherMenuRow::subMenuChosen, this,
                        [this](const MenuItem& choice) { runSubMenu(choice.title); });
                connect(row, &LauncherMenuRow::subMenuShowingChanged, this, [this, row](bool showing) {
                    // Only the highlighted row's pop-up speaks for the page.
                    if (m_selectedItem && row->menu().id == m_selectedItem->id)
                        setIsShowingSubMenu(showing);
                });
            }
            if (!m_rows.contains(uuid))
                m_rows.insert(uuid, row);
            m_rowList.append(row);
            m_listLayout->addWidget(row);
        }
    }
    // A thin strip under the last row, so it never touches the list's edge.
    m_listLayout->addSpacing(2);
    m_listLayout->addStretch(1);
    // Rows left over are hidden and their sub-menus closed at once, and deleted once control is
    // back in the event loop.
    for (LauncherMenuRow* row : std::as_const(unused)) {
        row->hide();
        row->setSubMenu(false, false);
        row->deleteLater();
    }
    // The new rows take the current selection and Ctrl state; the visible set is measured after
    // layout.
    syncRows();
    QTimer::singleShot(0, this, &LauncherView::updateVisibleItems);
}

LauncherMenuRow* LauncherView::rowFor(const LauncherMenu& menu) const
{
    // Null when no row was built for that uuid.
    return m_rows.value(menu.uuid());
}

// onListAppear and onListDisappear run only on a change of onScreen, so the list monitor is
// installed or removed once per change.
void LauncherView::syncListShown()
{
    const bool hasItems = !m_menus.isEmpty();
    m_list->setVisible(hasItems);
    m_emptyView->setVisible(!hasItems);
    const bool onScreen = m_pageShown && hasItems;
    if (onScreen && !m_listShown)
        onListAppear();
    else if (!onScreen && m_listShown)
        onListDisappear();
}

void LauncherView::onListAppear()
{
    m_listShown = true;
    // Entering the list with no selection selects its first entry.
    if (!m_selectedItem && !m_menus.isEmpty())
        setSelectedItem(m_menus.first());
    installListEventMonitor();
}

void LauncherView::onListDisappear()
{
    m_listShown = false;
    removeListEventMonitor();
}

void LauncherView::syncRows()
{
    for (LauncherMenuRow* row : std::as_const(m_rowList)) {
        const bool selected = m_selectedItem && row->menu().id == m_selectedItem->id;
        // Badges are computed only while Ctrl is held; otherwise every row gets none.
        const std::optional<int> badge = m_isCommandKeyPressed ? badgeNumber(row->menu()) : std::nullopt;
        row->setState(selected, m_isCommandKeyPressed, badge);
        row->setSubMenu(selected && m_isShowingSubMenu, m_handleKeyEventsBySubmenu);
    }
}

void LauncherView::updateVisibleItems()
{
    QSet<QUuid> visible;
    if (m_list->isVisible()) {
        const QWidget* viewport = m_list->viewport();
        // Rows and viewport are compared in global coordinates, and only a row wholly inside the
        // viewport counts, so a half-clipped row gets no badge.
        const QRect frame(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        for (const LauncherMenuRow* row : std::as_const(m_rowList)) {
            const QRect rect(row->mapToGlobal(QPoint(0, 0)), row->size());
            if (frame.contains(rect))
                visible.insert(row->menu().uuid());
        }
    }
    // Rows are resynced only when the set has changed and Ctrl is held, since only the badges
    // depend on it.
    if (visible == m_visibleItems)
        return;
    m_visibleItems = visible;
    if (m_isCommandKeyPressed)
        syncRows();
}

bool LauncherView::isItemVisible(const LauncherMenu& menu) const
{
    return m_visibleItems.contains(menu.uuid());
}

// The 1-based place of the entry among the visible entries, in list order. With entries 4 to 9
// visible, entry 6 gets badge 3. Numbers past 9 can be shown, but shortcutItem accepts only 1 to
// 9.
std::optional<int> LauncherView::badgeNumber(const LauncherMenu& menu) const
{
    const QUuid uuid = menu.uuid();
    int number = 0;
    for (const LauncherMenu& item : m_menus) {
        const QUuid id = item.uuid();
        if (!m_visibleItems.contains(id))
            continue;
        ++number;
        if (id == uuid)
            return number;
    }
    return std::nullopt;
}

// The inverse of badgeNumber: the entry whose badge is number.
std::optional<LauncherMenu> LauncherView::shortcutItem(int number) const
{
    if (number < 1 || number > 9)
        return std::nullopt;
    int visible = 0;
    for (const LauncherMenu& item : m_menus) {
        if (m_visibleItems.contains(item.uuid()) && ++visible == number)
            return item;
    }
    return std::nullopt;
}

void LauncherView::scrollToTopOf(QWidget* widget)
{
    if (!widget)
        return;
    // Settles the layout first so the widget's y is current; the scroll bar clamps the value to
    // its range, so a widget near the end may not reach the top.
    m_listContent->layout()->activate();
    m_list->verticalScrollBar()->setValue(widget->y());
}

// ---- selection and hover --------------------------------------------------------------------

void LauncherView::setSelectedItem(const std::optional<LauncherMenu>& item)
{
    // Equality is by id; an item with the same id still replaces the stored one, but without the
    // change handling.
    const bool same = (!item && !m_selectedItem) || (item && m_selectedItem && item->id == m_selectedItem->id);
    m_selectedItem = item;
    if (!same)
        onSelectedItemChange();
}

void LauncherView::onSelectedItemChange()
{
    // A new selection cancels the pending opening for the old one; an entry with sub-menus opens
    // again after the delay, and one without closes any open sub-menu at once.
    m_subMenuDelayTask.stop();
    if (m_selectedItem && hasSubMenus(*m_selectedItem))
        m_subMenuDelayTask.start();
    else
        m_isShowingSubMenu = false;
    syncRows();
}

// Hovering selects the row unless arrows are being used; leaving a row does not clear the
// selection.
void LauncherView::onItemHover(bool hovering, const LauncherMenu& menu)
{
    if (hovering) {
        if (!m_isKeyboardNavigating)
            setSelectedItem(menu);
        return;
    }
    // A row the pointer only crossed does not open its sub-menu; an open one stays.
    m_subMenuDelayTask.stop();
}

void LauncherView::handleItemTap(const LauncherMenu& menu)
{
    if (m_isShowingModelsPopoverDelayedValue) {
        // The click that closes the model pop-over does not also run the row under it.
        setIsShowingModelsPopover(false);
        return;
    }
    // Configurable entries open their configuration when Ctrl is held or when they have required
    // parameters; entries without required parameters run; an entry with required but no
    // configurable parameters does nothing.
    if (menu.hasConfigurableParams() && (m_isCommandKeyPressed || menu.hasRequiredParams()))
        openConfig(menu);
    else if (!menu.hasRequiredParams())
        run(menu);
}

void LauncherView::setIsShowingSubMenu(bool showing)
{
    // Opened or closed now, by a key or by the pop-up itself: an opening still pending for the
    // selected row would bring it back after the user closed it.
    m_subMenuDelayTask.stop();
    if (showing == m_isShowingSubMenu)
        return;
    m_isShowingSubMenu = showing;
    syncRows();
}

void LauncherView::setHandleKeyEventsBySubmenu(bool handle)
{
    if (handle == m_handleKeyEventsBySubmenu)
        return;
    m_handleKeyEventsBySubmenu = handle;
    syncRows();
}

void LauncherView::setIsShowingModelsPopover(bool showing)
{
    if (showing == m_isShowingModelsPopover)
        return;
    m_isShowingModelsPopover = showing;
    // The action bar is told first, then the delayed flag and the list monitor follow.
    m_actionBar->syncPopover();
    onModelsPopoverChange(showing);
}

void LauncherView::onModelsPopoverChange(bool showing)
{
    // The flag rises at once but falls only modelsPopoverDelayMs after closing, so a click that
    // closed the pop-over still finds it set when it reaches the row.
    if (showing)
        m_isShowingModelsPopoverDelayedValue = true;
    else
        QTimer::singleShot(modelsPopoverDelayMs, this, [this] { m_isShowingModelsPopoverDelayedValue = false; });
    updateListEventMonitor();
}

void LauncherView::setIsCommandKeyPressed(bool pressed)
{
    if (pressed == m_isCommandKeyPressed)
        return;
    m_isCommandKeyPressed = pressed;
    syncRows();
}

void LauncherView::setIsKeyboardNavigating(bool navigating)
{
    m_isKeyboardNavigating = navigating;
}

void LauncherView::setSelectedContext(const ContextItemPtr& context)
{
    // Contexts are compared by value, so choosing an equal item again does nothing.
    const bool same = (!context && !m_selectedContext) || (context && m_selectedContext && *context == *m_selectedContext);
    if (same)
        return;
    disconnect(m_analysisConnection);
    m_selectedContext = context;
    if (m_selectedContext) {
        // Its classification usually arrives after the choice: the list narrows then.
        m_analysisConnection = connect(m_selectedContext.get(), &ContextItem::analysisResultChanged, this,
                                       &LauncherView::filterMenus);
    }
    filterMenus();
}

void LauncherView::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The bar is told explicitly, since the change may come from Esc or a page change rather than
    // from typing.
    m_searchBar->syncText();
    filterMenus();
}

// ---- lifecycle ------------------------------------------------------------------------------

void LauncherView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scroll area sizes its content on a layout request, which Qt posts only while the list
    // is on screen. A list rebuilt while the page was covered (the search cleared on the way to
    // the Result page, a classification arriving meanwhile) still has the old list's height,
    // with the new rows squeezed into it: fit it to them before the page is seen.
    QEvent fit(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_list, &fit);
    // Set before the monitor and the list are synced, since both check it.
    m_pageShown = true;
    installViewEventMonitor();
    syncListShown();
    QTimer::singleShot(0, this, &LauncherView::updateVisibleItems);
}

void LauncherView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Cleared first, so syncListShown below removes the list monitor as well.
    m_pageShown = false;
    removeViewEventMonitor();
    syncListShown();
    // Modifier changes are not seen while hidden: no badges left over for the next showing.
    setIsCommandKeyPressed(false);
    // Hidden with the launcher or covered by another page: a sub-menu still waiting for its
    // delay would open alone, with nothing to point at; the open pop-ups go with the page.
    setIsShowingSubMenu(false);
    setHandleKeyEventsBySubmenu(false);
    setIsShowingModelsPopover(false);
}

void LauncherView::onCurrentPageChange()
{
    updateViewEventMonitor();
    const Page::ID page = m_naviState.currentPage();
    if (page == Page::ID::Config || page == Page::ID::Result) {
        setIsCommandKeyPressed(false);
        // Clearing the search refilters and rebuilds the list while the page is covered; showEvent
        // fits the list again on the way back.
        setSearchText(QString());
    }
}

void LauncherView::onSearchBarPageChange()
{
    if (m_naviState.currentPage() == Page::ID::Home)
        scheduleSearchBarFocus();
}

void LauncherView::scheduleSearchBarFocus()
{
    // Delayed by searchFocusDelayMs and not done at once.
    QTimer::singleShot(searchFocusDelayMs, this, &LauncherView::focusSearchBar);
}

void LauncherView::focusSearchBar()
{
    // The flag is set before the bar reads it back to apply focus.
    m_isSearchBarFocused = true;
    m_searchBar->applyFocusState();
}

// ---- key monitors ---------------------------------------------------------------------------

void LauncherView::installViewEventMonitor()
{
    // Only while the page is on screen: keys typed into the program's other windows are
    // never taken for the launcher's.
    if (m_viewEventMonitor || !m_pageShown || m_naviState.currentPage() != Page::ID::Home)
        return;
    // Receives every key press in the program's windows while installed.
    m_viewEventMonitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown),
        [page = QPointer<LauncherView>(this)](const platform::Event& event) -> std::optional<platform::Event> {
            // Once the page is gone the key goes on untouched.
            if (!page)
                return event;
            return page->handleViewKeyDown(event);
        });
}

void LauncherView::removeViewEventMonitor()
{
    if (!m_viewEventMonitor)
        return;
    platform::current().eventMonitors().removeMonitor(*m_viewEventMonitor);
    m_viewEventMonitor.reset();
}

void LauncherView::updateViewEventMonitor()
{
    // The monitor exists only while Home is the current page and this page is shown.
    if (m_naviState.currentPage() == Page::ID::Home)
        installViewEventMonitor();
    else
        removeViewEventMonitor();
}

void LauncherView::installListEventMonitor()
{
    // Also requires a shown, non-empty list; it watches modifier changes as well, for the Ctrl
    // badges.
    if (m_listEventMonitor || !m_listShown || m_naviState.currentPage() != Page::ID::Home)
        return;
    m_listEventMonitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::flagsChanged),
        [page = QPointer<LauncherView>(this)](const platform::Event& event) -> std::optional<platform::Event> {
            if (!page)
                return event;
            return page->handleListKeyEvent(event);
        });
}

void LauncherView::removeListEventMonitor()
{
    if (!m_listEventMonitor)
        return;
    platform::current().eventMonitors().removeMonitor(*m_listEventMonitor);
    m_listEventMonitor.reset();
}

void LauncherView::updateListEventMonitor()
{
    if (m_naviState.currentPage() == Page::ID::Home)
        installListEventMonitor();
    else
        removeListEventMonitor();
}

std::optional<platform::Event> LauncherView::handleViewKeyDown(const platform::Event& event)
{
    using platform::SpecialKey;
    if (event.keyCode == platform::keycode::escape) {
        // One step per press.
        if (m_isShowingSubMenu) {
            setIsShowingSubMenu(false);
        } else if (m_isShowingModelsPopover) {
            setIsShowingModelsPopover(false);
        } else if (!m_searchText.isEmpty()) {
            setSearchText(QString());
        } else {
            // Clearing the flag makes the navigation go back to Home once the panel is hidden.
            m_launcherPanelManager.setKeepsCurrentPage(false);
            if (FloatingPanel* panel = m_launcherPanelManager.floatingPanel())
                panel->orderOut(QStringLiteral("Esc was pressed"));
        }
        // Esc is always consumed, whichever step it took.
        return std::nullopt;
    }
    const std::optional<SpecialKey> key = event.specialKey();
    // Plain characters go on to the search field.
    if (!key)
        return event;
    if (*key == SpecialKey::enter || *key == SpecialKey::carriageReturn)
        return submit(event);
    return event;
}

std::optional<platform::Event> LauncherView::handleListKeyEvent(const platform::Event& event)
{
    using platform::SpecialKey;
    if (event.type == platform::EventType::flagsChanged) {
        // Tracks only the command modifier; the event still goes on.
        setIsCommandKeyPressed((event.modifierFlags & platform::modifier::command) != 0);
        return event;
    }
    if (event.modifierFlags & platform::modifier::command) {
        // Ctrl+1 … Ctrl+9 run the row with that badge at the key press, also when Ctrl is
        // let go right after the digit; the digit is the key's place in the main row.
        if (const std::optional<int> digit = keyCodeToNumber(event.keyCode); digit && *digit >= 1) {
            if (const std::optional<LauncherMenu> menu = shortcutItem(*digit)) {
                runShortcutItem(*menu);
                return std::nullopt;
            }
        }
    }
    const std::optional<SpecialKey> key = event.specialKey();
    if (!key)
        return event;
    if (isArrow(*key)) {
        // Alt+arrows choose the context; while the model list is open the arrows move in it.
        if ((event.modifierFlags & platform::modifier::option) || m_isShowingModelsPopover)
            return event;
    }
    switch (*key) {
    case SpecialKey::upArrow:
    case SpecialKey::downArrow:
        if (m_isShowingSubMenu && m_handleKeyEventsBySubmenu)
            return event; // the pop-up's list moves its own selection
        moveSelection(*key == SpecialKey::upArrow ? Direction::up : Direction::down);
        return std::nullopt;
    case SpecialKey::rightArrow:
        // Right arrow opens the sub-menu at once, without the hover delay, and hands the arrows
        // and Return to it; with no sub-menus the key goes on.
        if (!m_selectedItem || !hasSubMenus(*m_selectedItem))
            return event;
        setIsShowingSubMenu(true);
        setHandleKeyEventsBySubmenu(true);
        return std::nullopt;
    case SpecialKey::leftArrow:
        // Left arrow only acts on an open sub-menu, closing it and taking the keys back.
        if (!m_isShowingSubMenu)
            return event;
        setIsShowingSubMenu(false);
        setHandleKeyEventsBySubmenu(false);
        return std::nullopt;
    case SpecialKey::enter:
    case SpecialKey::carriageReturn:
        return submit(event);
    default:
        return event;
    }
}

std::optional<platform::Event> LauncherView::submit(const platform::Event& event)
{
    // The open pop-ups take Return first, in this order.
    if (m_isShowingModelsPopover)
        return event; // the model list takes Return
    if (m_isShowingSubMenu && m_handleKeyEventsBySubmenu)
        return event; // the sub-menu's list takes Return and reports the choice
    if (!m_menus.isEmpty() && m_selectedItem) {
        const LauncherMenu menu = *m_selectedItem;
        // Ctrl+Return opens the configuration instead, which does nothing for an entry without
        // configurable parameters.
        if (m_isCommandKeyPressed)
            openConfig(menu);
        else
            run(menu);
        return std::nullopt;
    }
    // With no entry selected or listed, a non-blank search runs as a free instruction; Return is
    // consumed either way.
    if (!m_searchText.trimmed().isEmpty())
        runInstruction();
    return std::nullopt;
}

void LauncherView::moveSelection(Direction direction)
{
    if (m_menus.isEmpty())
        return;
    const qsizetype count = m_menus.size();
    // With no selection, up starts past the end and lands on the last entry, down starts before
    // the first and lands on entry 0.
    qsizetype index = direction == Direction::up ? count : -1;
    if (m_selectedItem) {
        // A selection no longer listed leaves index at -1: down then goes to entry 0, up does
        // nothing.
        index = -1;
        for (qsizetype i = 0; i < count; ++i) {
            if (m_menus.at(i).id == m_selectedItem->id) {
                index = i;
                break;
            }
        }
    }
    // No wrap-around: at either end the same entry is selected again.
    if (direction == Direction::up) {
        if (index > 0)
            --index;
    } else if (index < count - 1) {
        ++index;
    }
    if (index < 0 || index >= count)
        return;
    const LauncherMenu menu = m_menus.at(index);
    setSelectedItem(menu);
    // Arrow navigation sets the flag and restarts the debounce, so hover stays ignored until the
    // arrows have been still for a while.
    setIsKeyboardNavigating(true);
    scrollToItemIfNeeded(menu);
    m_debounceTask.start();
}

void LauncherView::scrollToItemIfNeeded(const LauncherMenu& menu)
{
    // The first entry always brings its group title into view when the list is scrolled below that
    // title.
    if (!m_menus.isEmpty() && m_menus.first().id == menu.id) {
        // The first row comes with its group's title above it, also when the row alone is
        // already in sight.
        QWidget* title = m_groupTitles.value(0);
        if (title && m_list->verticalScrollBar()->value() > title->y())
            scrollToTopOf(title);
        return;
    }
    // Rows wholly in sight are left where they are.
    if (isItemVisible(menu))
        return;
    if (LauncherMenuRow* row = rowFor(menu)) {
        m_listContent->layout()->activate();
        // Zero margins scroll just enough to bring the row's edge to the viewport's edge.
        m_list->ensureWidgetVisible(row, 0, 0);
    }
}

// ---- running --------------------------------------------------------------------------------

void LauncherView::navigate(const Page& page)
{
    // Without a nav callback, nothing is run or opened.
    if (m_nav)
        m_nav(page);
}

void LauncherView::run(const LauncherMenu& menu)
{
    // Required parameters and the no-context placeholder both send the entry to its configuration
    // instead of a result.
    if (menu.hasRequiredParams()) {
        openConfig(menu);
        return;
    }
    if (m_selectedContext && m_selectedContext->id() == ContextItem::none()->id()) {
        openConfig(menu);
        return;
    }
    navigate(Page(Page::ID::Result, makeCommand(menu, std::nullopt)));
}

void LauncherView::openConfig(const LauncherMenu& menu)
{
    // Entries without configurable parameters open nothing.
    if (menu.hasConfigurableParams() && m_nav)
        navigate(Page(Page::ID::Config, menu));
}

void LauncherView::runShortcutItem(const LauncherMenu& menu)
{
    // The same choice as a plain click without Ctrl.
    if (!menu.hasRequiredParams())
        run(menu);
    else if (menu.hasConfigurableParams())
        openConfig(menu);
}

void LauncherView::runSubMenu(const QString& choice)
{
    if (!m_selectedItem)
        return;
    // Built from the selected entry and the chosen title; the selection is cleared before the
    // Result page is pushed.
    const CommandPtr command = makeCommand(*m_selectedItem, choice);
    setSelectedItem(std::nullopt);
    navigate(Page(Page::ID::Result, command));
}

CommandPtr LauncherView::makeCommand(const LauncherMenu& menu, const std::optional<QString>& choice) const
{
    // The selected context's content becomes the command's data; the model is the user's default
    // at this moment.
    Command::Options options;
    if (m_selectedContext)
        options.data = m_selectedContext->content();
    options.subMenuParamName = menu.subMenuParamName;
    options.subMenus = menu.subMenus;
    options.selectedSubmenu = choice;
    options.chosenModel = AppSettings().value().userDefaultModel();
    // Every listed entry has its template; the built-in one keeps a stray entry harmless.
    return Command::make(menu.title, menu.promptTemplate.value_or(PromptTemplate::defaultTemplate()), options);
}

void LauncherView::runInstruction()
{
    std::optional<PromptTemplate> chosen;
    if (m_selectedContext) {
        // Free instructions use the template named after the context kind, for example "_webpage"
        // for a web page, and the built-in template when there is none or no context.
        const QString id = QLatin1Char('_') + caseName(m_selectedContext->type());
        for (const PromptTemplate& candidate : PromptTemplates::shared().templates()) {
            if (candidate.id == id) {
                chosen = candidate;
                break;
            }
        }
    }
    Command::Options options;
    if (m_selectedContext)
        options.data = m_selectedContext->content();
    // The search text is the instruction itself.
    options.customInstruction = m_searchText;
    options.chosenModel = AppSettings().value().userDefaultModel();
    navigate(Page(Page::ID::Result,
                  Command::make(QStringLiteral("Quorbel"), chosen.value_or(PromptTemplate::defaultTemplate()), options)));
}

std::optional<AIModel> LauncherView::defaultModel() const
{
    return AppSettings().value().userDefaultModel();
}

void LauncherView::setDefaultModel(const std::optional<AIModel>& model)
{
    SettingsData::GeneralSettings general = AppSettings().value();
    // A cleared model writes the current default back unchanged; the model's name is stored next
    // to it.
    const AIModel chosen = model ? *model : general.userDefaultModel();
    general.setUserDefaultModel(chosen);
    general.userDefaultModelName = chosen.model;
    AppSettings().setValue(general);
}
