#pragma once

#include "context/ContextItem.h"
#include "ui/Binding.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class ContextChipView;
class ContextManager;
class LauncherPanelManager;
class PageTabView;
class QHBoxLayout;
class QKeyEvent;
class QScrollArea;

// The Home page's context strip: one chip per context item the context manager offers, and
// under it a preview of the chosen one. The user picks an item by a click, by Alt+digit or by
// Alt+Left/Right; the pick goes to the Home page through `selectedContext`.
//
// The items are a snapshot taken when the strip first comes into view and again every time
// the launcher panel is shown; the choice then starts from the kind of context the user
// touched last. While the panel is shown, the window item and the selected text follow what
// the context manager learns (a selection read that answers after the hot key), and so does the
// clipboard's text that was still being read when the items were taken (its owner answers a
// moment after the first showing). Alt+keys work while the strip is on screen, the panel is
// shown and the navigation is on the Home page; while Alt is held the chips show their numbers.
class LauncherContextView : public QWidget {
    Q_OBJECT
public:
    LauncherContextView(LauncherPanelManager& manager, Binding<ContextItemPtr> selectedContext,
                        QWidget* parent = nullptr);
    ~LauncherContextView() override;

    // The manager every strip reads instead of the process-wide one; null restores that (tests).
    static void useContextManagerForTesting(ContextManager* manager);

    // Takes a new snapshot of the context items and chooses the last activated kind (else
    // the first item). Runs by itself; public for a host that wants a fresh list at once.
    // The window item follows while the panel is shown: its text is read in the background
    // and comes (or changes, or goes) when the reading answers.
    void load();

    const QList<ContextItemPtr>& contextItems() const { return m_contextItems; }
    int selectedIndex() const { return m_selectedIndex; }
    // Chooses the item at `index`; an index past the end chooses the first item.
    void setSelectedIndex(int index);
    bool isOptionKeyPressed() const { return m_isOptionKeyPressed; }
    bool isViewEventMonitorInstalled() const { return m_viewEventMonitorInstalled; }

    QList<ContextChipView*> chips() const { return m_chips; }
    PageTabView* previewArea() const { return m_previewArea; }
    // The preview of the chosen item; null for "None" and when there is nothing to show.
    QWidget* preview() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContextManager& contextManager() const;
    // The item of the kind touched last, else the first.
    int preferredIndex(const QList<ContextItemPtr>& items) const;
    void showItems(QList<ContextItemPtr> items, int index);
    // Puts the window item the manager offers now in place of the one shown.
    void windowContextChanged();
    // Puts the selected-text item the manager offers now in place of the one shown.
    void selectedTextChanged();
    // Takes in the clipboard's text that was still being read when the items were taken.
    void clipboardTextArrived();
    // Whether what the manager learns now is shown: only while the panel shows this snapshot.
    bool followsManager() const;
    // Shows `item` in place of the shown one of its kind, else where the manager lists its kind.
    void putInPlace(const ContextItemPtr& item);
    // Shows `items` in place of those shown, with the choice kept where the user put it, else
    // on the kind touched last.
    void replaceItems(QList<ContextItemPtr> items, const ContextItemPtr& replaced);
    void rebuildChips();
    void onSelectedIndexChange();
    void presentChanged();
    void updateViewEventMonitor();
    void installViewEventMonitor();
    void removeViewEventMonitor();
    // True when the key was handled (it goes no further).
    bool handleViewEvent(QKeyEvent* event);
    // Whether an Alt key press would be handled, so no shortcut takes it first.
    bool wouldHandle(const QKeyEvent* event) const;
    void setOptionKeyPressed(bool pressed);
    // The main-row digit of a key press, by the key's place; none for other keys.
    static std::optional<int> digitOf(const QKeyEvent& event);

    LauncherPanelManager& m_launcherPanelManager;
    Binding<ContextItemPtr> m_selectedContext;
    QList<ContextItemPtr> m_contextItems;
    int m_selectedIndex = 0;
    bool m_viewEventMonitorInstalled = false;
    bool m_isOptionKeyPressed = false;
    // A snapshot is due: the strip has not been on screen since the panel was last shown.
    bool m_needsLoad = true;
    // The user has chosen an item since the snapshot was taken.
    bool m_userChose = false;
    QPointer<ContextManager> m_followedManager;
    // The list changes under the choice: the Home page is told only when the chosen item does.
    bool m_keepsSameChoice = false;
    // A snapshot is being taken: what the manager tells meanwhile is in it.
    bool m_loading = false;
    bool m_wasPresent = false;

    QScrollArea* m_strip;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QList<ContextChipView*> m_chips;
    PageTabView* m_previewArea;
};
