#include "launcher/LauncherNavigationView.h"

#include "launcher/LauncherPanelManager.h"
#include "launcher/NavigationStateManager.h"
#include "result/ResultView.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

LauncherNavigationView::LauncherNavigationView(LauncherPanelManager& launcherPanelManager, QWidget* parent)
    : QWidget(parent)
    , m_launcherPanelManager(launcherPanelManager)
    , m_stack(new QStackedWidget(this))
    , m_home(new QWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_home->setObjectName(QStringLiteral("HomePage"));
    m_stack->addWidget(m_home);

    m_wasPresent = m_launcherPanelManager.isPresent();
    connect(&naviState(), &NavigationStateManager::navigationPathChanged, this, &LauncherNavigationView::syncWithPath);
    connect(&m_launcherPanelManager, &LauncherPanelManager::isPresentChanged, this,
            &LauncherNavigationView::presentChanged);
    syncWithPath();
}

LauncherNavigationView::~LauncherNavigationView() = default;

NavigationStateManager& LauncherNavigationView::naviState() const
{
    return m_launcherPanelManager.naviState();
}

Binding<bool> LauncherNavigationView::isPinnedBinding() const
{
    auto box = m_isPinned;
    return {[box] { return *box; }, [box](const bool& v) { *box = v; }};
}

void LauncherNavigationView::back()
{
    naviState().back();
}

QWidget* LauncherNavigationView::currentView() const
{
    return m_stack->currentWidget();
}

QWidget* LauncherNavigationView::makePageView(const Page& page)
{
    if (page.id == Page::ID::Result) {
        if (const auto* command = std::any_cast<CommandPtr>(&page.data); command && *command)
            return new ResultView(*command, isPinnedBinding(), [this] { back(); });
    }
    // Pages without a view of their own yet (the command form) show an empty page that
    // Back and Esc still leave.
    auto* empty = new QWidget;
    empty->setObjectName(Page::rawValue(page.id) + QStringLiteral("Page"));
    return empty;
}

void LauncherNavigationView::syncWithPath()
{
    const QList<Page>& path = naviState().navigationPath();
    QSet<QUuid> live;
    for (const Page& page : path)
        live.insert(page.uuid);

    // Views of pages that left the path go first, so a replaced page is gone before its
    // successor comes.
    for (auto it = m_pageViews.begin(); it != m_pageViews.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        if (QWidget* view = it.value()) {
            if (auto* result = qobject_cast<ResultView*>(view))
                result->onPageDisappear();
            m_stack->removeWidget(view);
            view->hide();
            view->deleteLater();
        }
        it = m_pageViews.erase(it);
    }

    QWidget* top = m_home;
    for (const Page& page : path) {
        QPointer<QWidget>& view = m_pageViews[page.uuid];
        if (!view) {
            view = makePageView(page);
            m_stack->addWidget(view);
        }
        top = view;
    }
    m_stack->setCurrentWidget(top);
}

void LauncherNavigationView::presentChanged()
{
    const bool present = m_launcherPanelManager.isPresent();
    if (present == m_wasPresent)
        return;
    m_wasPresent = present;
    if (present)
        return;
    if (m_launcherPanelManager.keepsCurrentPage()) {
        m_launcherPanelManager.setKeepsCurrentPage(false);
        return;
    }
    naviState().popToRoot();
}
