// The settings target decodes settings files only. Their setters, which switch launch at
// login and pause the toolbar, and the backend client's token source belong to services the
// decoder never reaches; these stand in for them at link time and stop if ever called.

#include "auth/AuthService.h"
#include "settings/LaunchAtLoginHelper.h"
#include "toolbar/ToolbarManager.h"

#include <cstdlib>

void LaunchAtLoginHelper::setEnabled(bool)
{
    std::abort();
}

ToolbarManager& ToolbarManager::shared()
{
    std::abort();
}

void ToolbarManager::setIsPaused(bool)
{
    std::abort();
}

AuthService& AuthService::shared()
{
    std::abort();
}
