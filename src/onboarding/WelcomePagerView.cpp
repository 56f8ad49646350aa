/*
 * Builds all four pages into a stacked layout up front, one per entry of the page-number list, and
 * switches the stack whenever the page model's index changes, logging the page number. Stack
 * positions equal list positions, so model index i shows page number m_views[i]. Once the view
 * sits in a window, that window is remembered and registered under the welcome scene.
 */
#include "onboarding/WelcomePagerView.h"

#include "core/Log.h"
#include "onboarding/PageModel.h"
#include "onboarding/PreSettingView.h"
#include "onboarding/SigninPage.h"
#include "onboarding/ToggleToolbarView.h"
#include "onboarding/WelcomePage.h"
#include "windows/SceneID.h"
#include "windows/WindowManager.h"

#include <QStackedLayout>
#include <QVBoxLayout>

WelcomePagerView::WelcomePagerView(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_page(new PageModel(4, this))
{
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* pager = new QWidget(this);
    pager->setFocusPolicy(Qt::NoFocus);
    m_stack = new QStackedLayout(pager);
    // Every page and its state exist from the start (the toolbar page's permission monitor
    // runs while the first page is shown).
    for (int number : m_views) {
        // Runs after m_page is set, because each page keeps a reference to the model.
        QWidget* view = makePage(number);
        m_pages << view;
        m_stack->addWidget(view);
    }
    layout->addWidget(pager);
    connect(m_page, &PageModel::indexChanged, this, [this](int index) {
        QLOG_DEBUG(QStringLiteral("Welcome flow: page %1").arg(m_views.value(index)));
        m_stack->setCurrentIndex(index);
    });
    // Syncs the stack with the fresh model, showing page 1 at index 0.
    m_stack->setCurrentIndex(m_page->index());

    // The window is entered into the bookkeeping once the view sits in it.
    new WindowAccessor([this](QWidget* window) { registerWindow(window); }, this);
}

QWidget* WelcomePagerView::makePage(int number)
{
    switch (number) {
    case 1:
        return new WelcomePage(*m_page);
    case 2:
        return new PreSettingView(*m_page);
    case 3:
        return new ToggleToolbarView(*m_page, m_environment.openAccessibilitySettings);
    case 4:
        return new SigninPage(m_environment.setupServices, this);
    default:
        // An unknown number still gets an empty page, so list and stack positions stay aligned.
        return new QWidget;
    }
}

QWidget* WelcomePagerView::pageView(int number) const
{
    const qsizetype index = m_views.indexOf(number);
    // A number not in the list makes indexOf return -1, hence null.
    return index < 0 ? nullptr : m_pages.at(index);
}

QWidget* WelcomePagerView::currentPageView() const
{
    return m_stack->currentWidget();
}

void WelcomePagerView::registerWindow(QWidget* window)
{
    if (!window)
        return;
    m_window = window;
    WindowManager::shared().registerWindow(SceneID::welcome, window);
}
