#pragma once

#include "context/ContextItem.h"
#include "data/AIModel.h"
#include "data/LauncherMenuGroup.h"
#include "launcher/Page.h"
#include "llm/Command.h"
#include "platform/EventMonitors.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class ActionBar;
class EmptyInstructionView;
class LauncherContextView;
class LauncherMenuRow;
class LauncherMenus;
class LauncherPanelManager;
class NavigationStateManager;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SearchBar;

// The launcher's Home page: the context strip, the search field over the grouped menu list
// (or the free-instruction hint when nothing is left), and the action bar with the model
// selector. The list follows the chosen context and the search text; the keyboard drives it
// while the search field keeps the focus: the arrows move the highlight and open or close a
// sub-menu, Return runs (Ctrl+Return opens the form), Esc closes, clears or hides, one step
// per press. Running builds a command and asks the navigation for the Result page, or for the
// Config page when the entry needs its parameters.
class LauncherView : public QWidget {
    Q_OBJECT
public:
    using Nav = std::function<void(const Page&)>;
    enum class Direction { up, down };

    // The sub-menu pop-up opens this long after its row is highlighted.
    static constexpr int subMenuDelayMs = 400;
    // Hover does not move the highlight until this long after the last arrow key.
    static constexpr int keyboardNavigationDebounceMs = 300;
    // The model pop-over still counts as open this long after it closed.
    static constexpr int modelsPopoverDelayMs = 100;
    // The search field takes the focus this long after it shows or the page returns.
    static constexpr int searchFocusDelayMs = 100;

    // `nav` opens the Config and Result pages. `launcherMenus` is the source of the groups
    // (the shared list when null).
    explicit LauncherView(Nav nav, LauncherPanelManager& launcherPanelManager, LauncherMenus* launcherMenus = nullptr,
                          QWidget* parent = nullptr);
    ~LauncherView() override;

    // ---- filtering ------------------------------------------------------------------------
    // The groups narrowed to the items that suit `context` and match `searchText`: a group
    // whose title holds the text (any case) keeps all its items, else the items whose title
    // holds the text's characters in order. Every kept group is a new group (fresh id).
    static QList<LauncherMenuGroup> filterGroups(const QList<LauncherMenuGroup>& groups, const ContextItemPtr& context,
                                                 const QString& searchText);
    // The items that suit the context's classification; all of them before it has one.
    static QList<LauncherMenu> filterItemsByContext(const ContextItemPtr& context, const QList<LauncherMenu>& items);
    // Whether the query's characters appear in the title in order (each compared lowercased).
    static bool fuzzyMatch(const QString& query, const QString& title);
    // The items of the groups, in group order.
    static QList<LauncherMenu> flattenMenus(const QList<LauncherMenuGroup>& groups);
    // Recomputes the shown groups from the full list, keeps the highlight valid (on the next
    // turn of the event loop) and scrolls the list back to its first item.
    void filterMenus();

    // ---- running ----------------------------------------------------------------------------
    void run(const LauncherMenu& menu);
    void openConfig(const LauncherMenu& menu);
    void runShortcutItem(const LauncherMenu& menu);
    void runSubMenu(const QString& choice);
    void runInstruction();
    CommandPtr makeCommand(const LauncherMenu& menu, const std::optional<QString>& choice) const;
    std::optional<AIModel> defaultModel() const;
    void setDefaultModel(const std::optional<AIModel>& model);

    // ---- keys -------------------------------------------------------------------------------
    std::optional<platform::Event> handleViewKeyDown(const platform::Event& event);
    std::optional<platform::Event> handleListKeyEvent(const platform::Event& event);
    std::optional<platform::Event> submit(const platform::Event& event);
    void moveSelection(Direction direction);
    void scrollToItemIfNeeded(const LauncherMenu& menu);

    // ---- rows -------------------------------------------------------------------------------
    void onItemHover(bool hovering, const LauncherMenu& menu);
    void handleItemTap(const LauncherMenu& menu);
    bool isItemVisible(const LauncherMenu& menu) const;
    // The number of the row's badge: its place among the wholly visible rows, from 1.
    std::optional<int> badgeNumber(const LauncherMenu& menu) const;
    // The row Ctrl+`number` runs: the one whose badge shows `number` (1 to 9).
    std::optional<LauncherMenu> shortcutItem(int number) const;

    // ---- state --------------------------------------------------------------------------------
    const QList<LauncherMenuGroup>& groups() const { return m_groups; }
    const QList<LauncherMenu>& menus() const { return m_menus; }
    const std::optional<LauncherMenu>& selectedItem() const { return m_selectedItem; }
    void setSelectedItem(const std::optional<LauncherMenu>& item);
    const ContextItemPtr& selectedContext() const { return m_selectedContext; }
    void setSelectedContext(const ContextItemPtr& context);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isShowingSubMenu() const { return m_isShowingSubMenu; }
    void setIsShowingSubMenu(bool showing);
    bool handleKeyEventsBySubmenu() const { return m_handleKeyEventsBySubmenu; }
    void setHandleKeyEventsBySubmenu(bool handle);
    bool isShowingModelsPopover() const { return m_isShowingModelsPopover; }
    void setIsShowingModelsPopover(bool showing);
    bool isShowingModelsPopoverDelayedValue() const { return m_isShowingModelsPopoverDelayedValue; }
    bool isCommandKeyPressed() const { return m_isCommandKeyPressed; }
    bool isKeyboardNavigating() const { return m_isKeyboardNavigating; }
    bool isSearchBarFocused() const { return m_isSearchBarFocused; }
    const QSet<QUuid>& visibleItems() const { return m_visibleItems; }
    bool hasViewEventMonitor() const { return m_viewEventMonitor.has_value(); }
    bool hasListEventMonitor() const { return m_listEventMonitor.has_value(); }
    bool isSubMenuPending() const { return m_subMenuDelayTask.isActive(); }

    // ---- views (tests, screenshots) --------------------------------------------------------------
    SearchBar* searchBar() const { return m_searchBar; }
    ActionBar* actionBar() const { return m_actionBar; }
    LauncherContextView* contextView() const { return m_contextView; }
    EmptyInstructionView* emptyInstructionView() const { return m_emptyView; }
    QScrollArea* listView() const { return m_list; }
    bool isListShown() const { return m_listShown; }
    LauncherMenuRow* rowFor(const LauncherMenu& menu) const;
    QList<LauncherMenuRow*> rows() const { return m_rowList; }
    QList<QLabel*> groupTitles() const { return m_groupTitles; }
    // Recomputes which rows lie wholly inside the list (after scrolling or resizing).
    void updateVisibleItems();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeSectionsColumn();
    void placeActionBar();

    void installViewEventMonitor();
    void removeViewEventMonitor();
    void updateViewEventMonitor();
    void installListEventMonitor();
    void removeListEventMonitor();
    void updateListEventMonitor();
    void onListAppear();
    void onListDisappear();
    void onCurrentPageChange();
    void onSearchBarPageChange();
    void scheduleSearchBarFocus();
    void focusSearchBar();
    void onSelectedItemChange();
    void onModelsPopoverChange(bool showing);
    void resetSelectionIfFiltered();
    void setIsCommandKeyPressed(bool pressed);
    void setIsKeyboardNavigating(bool navigating);

    void rebuildList();
    void syncListShown();
    void syncRows();
    void scrollToTopOf(QWidget* widget);
    void navigate(const Page& page);

    // State. The panel and its pages live as long as the program, so this survives hiding
    // and showing the panel.
    NavigationStateManager& m_naviState;
    LauncherPanelManager& m_launcherPanelManager;
    Nav m_nav;
    LauncherMenus& m_launcherMenus;
    QList<LauncherMenuGroup> m_groups;
    QList<LauncherMenu> m_menus;
    ContextItemPtr m_selectedContext;
    QMetaObject::Connection m_analysisConnection;
    bool m_isSearchBarFocused = false;
    QString m_searchText;
    bool m_isShowingSubMenu = false;
    QTimer m_subMenuDelayTask;
    bool m_isShowingModelsPopover = false;
    bool m_isShowingModelsPopoverDelayedValue = false;
    bool m_isCommandKeyPressed = false;
    std::optional<LauncherMenu> m_selectedItem;
    bool m_handleKeyEventsBySubmenu = false;
    std::optional<platform::MonitorToken> m_viewEventMonitor;
    std::optional<platform::MonitorToken> m_listEventMonitor;
    QSet<QUuid> m_visibleItems;
    bool m_listShown = false;
    bool m_isKeyboardNavigating = false;
    QTimer m_debounceTask;
    bool m_pageShown = false;

    // Views.
    LauncherContextView* m_contextView = nullptr;
    SearchBar* m_searchBar = nullptr;
    QWidget* m_instructions = nullptr;
    QVBoxLayout* m_instructionsLayout = nullptr;
    EmptyInstructionView* m_emptyView = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QHash<QUuid, LauncherMenuRow*> m_rows;
    QList<LauncherMenuRow*> m_rowList;
    QList<QLabel*> m_groupTitles;
    QWidget* m_actionBlock = nullptr;
    ActionBar* m_actionBar = nullptr;
};
