/*
 * Keeps the single tooltip window. show stores the text, announces it so an existing view resizes,
 * makes the panel on first use and places it beside the pointer; dismiss hides it and always tells
 * the buttons.
 */
#include "toolbar/TooltipWindowManager.h"

#include "platform/Platform.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/TooltipView.h"

TooltipWindowManager& TooltipWindowManager::shared()
{
    static TooltipWindowManager* manager = new TooltipWindowManager;
    return *manager;
}

void TooltipWindowManager::show(const QString& text)
{
    m_tooltip = text;
    Q_EMIT tooltipChanged();
    if (m_window)
        m_window->layoutNow();
    if (!m_window) {
        auto* panel = new PlainFloatingPanel(QRectF());
        panel->setCornerRadius(TooltipView::cornerRadius);
        // Laid out at once, so even the first placement knows the real height.
        panel->setRootView(new TooltipView(*this));
        m_window = panel;
    }
    const QPointF mouse = platform::current().screens().mouseLocation();
    const double frameHeight = m_window->frame().height();
    // Before the first layout the frame may have no height, so 17 is used; pointer (300, 500) with
    // height 17 gives origin (310, 469).
    const double h = frameHeight > 0 ? frameHeight : initialHeight;
    m_window->setFrameOrigin(QPointF(mouse.x() + 10, mouse.y() - h - 14));
    m_window->orderFront();
}

void TooltipWindowManager::dismiss()
{
    if (m_window)
        m_window->orderOut();
    Q_EMIT dismissed();
}
