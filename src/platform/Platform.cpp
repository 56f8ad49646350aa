#include "platform/Platform.h"

#include "platform/fake/FakePlatform.h"

#include <mutex>

namespace platform {

Platform::~Platform() = default;

namespace {
std::mutex& platformMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<Platform>& installed()
{
    static std::unique_ptr<Platform> platform;
    return platform;
}
} // namespace

Platform& current()
{
    const std::lock_guard lock(platformMutex());
    std::unique_ptr<Platform>& platform = installed();
    if (!platform)
        platform = std::make_unique<fake::FakePlatform>();
    return *platform;
}

void install(std::unique_ptr<Platform> platform)
{
    std::unique_ptr<Platform> previous;
    {
        const std::lock_guard lock(platformMutex());
        previous = std::exchange(installed(), std::move(platform));
    }
    // Destroyed outside the lock: its destructor may reach for current() (signals, monitors).
    previous.reset();
}

std::unique_ptr<Platform> createDefault(QString* warning)
{
    // The X11 backend (chosen when Qt runs on "xcb") is not part of this build yet, so every
    // session runs on the simulated desktop and cannot see or act on other applications.
    if (warning) {
        *warning = QStringLiteral(
            "The desktop backend is not available yet: text selection, the clipboard of other "
            "applications, global shortcuts and launch at login do not work in this build.");
    }
    return std::make_unique<fake::FakePlatform>();
}

} // namespace platform
