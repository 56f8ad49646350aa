/*
 * Stores one process-wide open-settings callback in a function-local static. The widget is a
 * zero-size, mouse-transparent holder whose EventReceiverView calls `invokeOpenSettings`, so the
 * action set at that moment is used rather than one captured at construction.
 */
#include "launcher/OpenSettingsView14.h"

#include "launcher/EventReceiverView.h"

#include <QVBoxLayout>

namespace {
std::function<void()>& openSettingsAction()
{
    static std::function<void()> action;
    return action;
}
} // namespace

void OpenSettingsView14::setOpenSettings(std::function<void()> openSettings)
{
    openSettingsAction() = std::move(openSettings);
}

void OpenSettingsView14::invokeOpenSettings()
{
    if (const auto& action = openSettingsAction())
        action();
}

OpenSettingsView14::OpenSettingsView14(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_receiver = new EventReceiverView([] { invokeOpenSettings(); }, this);
    layout->addWidget(m_receiver);
}
