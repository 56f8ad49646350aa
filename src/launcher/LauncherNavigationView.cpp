#include "launcher/LauncherNavigationView.h"

#include "launcher/CommandConfigView.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherView.h"
#include "launcher/NavigationStateManager.h"
#include "launcher/OpenSettingsView14.h"
#include "result/ResultView.h"
#include "ui/Motion.h"

#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

// Plays a page change over the stack: the page that comes slides in from the trailing edge over
// the page that goes (a push), or the page that goes slides out to it (a pop), along the ease
// in and out. The stack has already changed underneath; this only draws the two pictures and
// lets every click through to the real page.
class LauncherNavigationView::PageTransition final : public QWidget {
public:
    explicit PageTransition(QWidget* parent)
        : QWidget(parent)
        , m_animation(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Motion::apply(*m_animation, Motion::pageTransition());
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
        connect(m_animation, &QAbstractAnimation::finished, this, &QWidget::hide);
        hide();
    }

    bool isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }
    qreal progress() const { return m_progress; }

    void play(const QPixmap& from, const QPixmap& to, bool push)
    {
        m_from = from;
        m_to = to;
        m_push = push;
        m_progress = 0;
        setGeometry(parentWidget()->rect());
        show();
        raise();
        m_animation->stop();
        m_animation->start();
    }

    void finish()
    {
        m_animation->stop();
        hide();
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        m_animation->stop();
        m_from = QPixmap();
        m_to = QPixmap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const qreal w = width();
        if (m_push) {
            painter.drawPixmap(QPointF(-0.3 * w * m_progress, 0), m_from);
            painter.drawPixmap(QPointF(w * (1 - m_progress), 0), m_to);
        } else {
            painter.drawPixmap(QPointF(-0.3 * w * (1 - m_progress), 0), m_to);
            painter.drawPixmap(QPointF(w * m_progress, 0), m_from);
        }
    }

private:
    QVariantAnimation* m_animation;
    QPixmap m_from;
    QPixmap m_to;
    bool m_push = true;
    qreal m_progress = 0;
};

LauncherNavigationView::LauncherNavigationView(LauncherPanelManager& launcherPanelManager, QWidget* parent)
    : QWidget(parent)
    , m_launcherPanelManager(launcherPanelManager)
    , m_stack(new QStackedWidget(this))
    , m_home(new LauncherView([this](const Page& page) { naviState().navigate(page); }, launcherPanelManager))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(m_home);
    m_transition = new PageTransition(this);
    // Ctrl+, opens the settings window from any page of the panel.
    new OpenSettingsView14(this);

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

QWidget* LauncherNavigationView::homePage() const
{
    return m_home;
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
    if (page.id == Page::ID::Config) {
        if (const auto* menu = std::any_cast<LauncherMenu>(&page.data)) {
            return new CommandConfigView(
                *menu, [this](const Page& next) { naviState().navigate(next); }, [this] { back(); });
        }
    }
    // A page without its payload shows an empty page that Back and Esc still leave.
    auto* empty = new QWidget;
    empty->setObjectName(Page::rawValue(page.id) + QStringLiteral("Page"));
    return empty;
}

bool LauncherNavigationView::isTransitionRunning() const
{
    return m_transition->isRunning();
}

void LauncherNavigationView::syncWithPath()
{
    // The page on screen now, pictured before it is covered or removed; nothing is played
    // while the panel is not on screen.
    QWidget* before = m_stack->currentWidget();
    const bool animate = before && isVisible();
    const QPixmap from = animate ? before->grab() : QPixmap();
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
    if (!animate || top == before) {
        return;
    }
    // A push when the page that was on top is still on the stack (now below), else a pop.
    bool push = before == m_home && top != m_home;
    for (const QPointer<QWidget>& view : std::as_const(m_pageViews))
        push = push || view == before;
    m_stack->layout()->activate();
    m_transition->play(from, top->grab(), push);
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
