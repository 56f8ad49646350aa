#pragma once

#include "launcher/Page.h"
#include "ui/Binding.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class LauncherPanelManager;
class LauncherView;
class NavigationStateManager;
class QStackedWidget;

// The launcher panel's page stack on screen: the Home page at the root and one view per
// pushed page above it, the top one shown. Whenever the panel is hidden it returns to the
// Home page, unless the hide was announced as a temporary one (keepsCurrentPage).
class LauncherNavigationView : public QWidget {
    Q_OBJECT
public:
    explicit LauncherNavigationView(LauncherPanelManager& launcherPanelManager, QWidget* parent = nullptr);
    ~LauncherNavigationView() override;

    NavigationStateManager& naviState() const;
    // Whether the user pinned the panel; shared with the Result page.
    bool isPinned() const { return *m_isPinned; }
    Binding<bool> isPinnedBinding() const;

    // Removes the top page (the Back action of the pushed pages).
    void back();

    // The root page and the view on top now.
    QWidget* homePage() const;
    LauncherView* launcherView() const { return m_home; }
    QWidget* currentView() const;
    // A page change is being played (ease in and out).
    bool isTransitionRunning() const;

private:
    class PageTransition;

    void syncWithPath();
    void presentChanged();
    QWidget* makePageView(const Page& page);

    LauncherPanelManager& m_launcherPanelManager;
    std::shared_ptr<bool> m_isPinned = std::make_shared<bool>(false);
    QStackedWidget* m_stack;
    LauncherView* m_home;
    QHash<QUuid, QPointer<QWidget>> m_pageViews;
    bool m_wasPresent = false;
    PageTransition* m_transition = nullptr;
};
