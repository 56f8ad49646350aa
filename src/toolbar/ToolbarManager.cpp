#include "toolbar/ToolbarManager.h"

#include "accessibility/TextSelectionManager.h"
#include "platform/Platform.h"

ToolbarManager& ToolbarManager::shared()
{
    static ToolbarManager* manager = new ToolbarManager;
    return *manager;
}

ToolbarManager::ToolbarManager() = default;

void ToolbarManager::setIsPaused(bool paused)
{
    m_isPaused = paused;
    Q_EMIT isPausedChanged(paused);

    auto& selection = TextSelectionManager::shared();
    if (paused) {
        selection.removeSelectionMonitor();
        return;
    }
    if (platform::current().accessibility().isProcessTrusted(true))
        selection.installSelectionMonitor();
}
