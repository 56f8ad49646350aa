#include "launcher/EventReceiverView.h"

#include "platform/Platform.h"

EventReceiverView::EventReceiverView(std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent)
    , m_openSettings(std::move(openSettings))
{
    // Draws nothing and takes no room in its parent's layout.
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

EventReceiverView::~EventReceiverView()
{
    removeMonitor();
}

std::optional<platform::Event> EventReceiverView::handle(const platform::Event& event)
{
    // Only Ctrl is tested: Ctrl+Alt+, opens the settings as well, as Alt leaves the
    // characters ignoring modifiers unchanged.
    if ((event.modifierFlags & platform::modifier::command) && event.charactersIgnoringModifiers == QLatin1String(",")) {
        platform::current().application().activate();
        if (m_openSettings)
            m_openSettings();
        return std::nullopt;
    }
    return event;
}

void EventReceiverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A new monitor on every appearance; the previous one went with the disappearance.
    m_eventMonitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown), [this](const platform::Event& e) { return handle(e); });
    m_installed = m_eventMonitor.has_value();
}

void EventReceiverView::hideEvent(QHideEvent* event)
{
    removeMonitor();
    QWidget::hideEvent(event);
}

void EventReceiverView::removeMonitor()
{
    if (!m_installed || !m_eventMonitor)
        return;
    m_installed = false;
    platform::current().eventMonitors().removeMonitor(*m_eventMonitor);
}
