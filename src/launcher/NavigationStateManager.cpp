/*
 * Keeps the page stack, the navigation path and the current page id in step. After each change it
 * emits navigationPathChanged, and currentPageChanged whenever the current id is set. `navigate`
 * sends a Home page to `popToRoot`, replaces a top page of the same kind in two steps, and
 * otherwise pushes.
 */
#include "launcher/NavigationStateManager.h"

#include <QTimer>

NavigationStateManager::NavigationStateManager(QObject* parent)
    : QObject(parent)
{
}

NavigationStateManager::~NavigationStateManager() = default;

void NavigationStateManager::navigate(const Page& page)
{
    if (page.id == Page::ID::Home) {
        popToRoot();
        return;
    }
    // Example: with the stack [Config, Result], `navigate(Result)` first leaves [Config] with
    // Config current and emits both signals. On the next turn of the event loop it pushes the new
    // Result page, giving [Config, Result].
    if (!m_pageStack.isEmpty() && m_pageStack.last().id == page.id) {
        m_pageStack.removeLast();
        updateCurrentPage();
        if (!m_navigationPath.isEmpty())
            m_navigationPath.removeLast();
        Q_EMIT navigationPathChanged();
        // The page below shows for one turn, so the replaced page's view is gone before the
        // new one is built.
        QTimer::singleShot(0, this, [this, page] { push(page); });
        return;
    }
    push(page);
}

void NavigationStateManager::push(const Page& page)
{
    m_pageStack.append(page);
    setCurrentPage(page.id);
    m_navigationPath.append(page);
    Q_EMIT navigationPathChanged();
}

void NavigationStateManager::popToRoot()
{
    // Returns before any signal, so a popToRoot already at Home emits nothing.
    if (m_navigationPath.isEmpty() || m_pageStack.isEmpty())
        return;
    m_navigationPath.clear();
    m_pageStack.clear();
    setCurrentPage(Page::ID::Home);
    Q_EMIT navigationPathChanged();
}

void NavigationStateManager::back()
{
    if (m_navigationPath.isEmpty() || m_pageStack.isEmpty())
        return;
    m_navigationPath.removeLast();
    m_pageStack.removeLast();
    updateCurrentPage();
    Q_EMIT navigationPathChanged();
}

void NavigationStateManager::updateCurrentPage()
{
    setCurrentPage(m_pageStack.isEmpty() ? Page::ID::Home : m_pageStack.last().id);
}

void NavigationStateManager::setCurrentPage(Page::ID page)
{
    m_currentPage = page;
    Q_EMIT currentPageChanged();
}
