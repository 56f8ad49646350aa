#include "platform/Workspace.h"

#include <QMetaType>

namespace platform {

Workspace::Workspace(QObject* parent) : QObject(parent)
{
    // The signal's argument travels through queued connections and signal spies by name.
    qRegisterMetaType<pid_t>("pid_t");
}

Workspace::~Workspace() = default;

} // namespace platform
