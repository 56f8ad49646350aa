#include "launcher/LauncherContextView.h"

#include "context/ContextManager.h"

LauncherContextView::LauncherContextView(LauncherPanelManager& manager, Binding<ContextItemPtr> selectedContext,
                                         QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_selectedContext(std::move(selectedContext))
{
    setFixedHeight(90);
}

void LauncherContextView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ContextManager& contexts = ContextManager::shared();
    const QList<ContextItemPtr> items = contexts.contextItems();
    if (items.isEmpty())
        return;
    ContextItemPtr chosen = items.first();
    for (const ContextItemPtr& item : items) {
        if (item->type() == contexts.lastActivatedContextType()) {
            chosen = item;
            break;
        }
    }
    m_selectedContext.setValue(chosen);
}
