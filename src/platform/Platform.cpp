#include "platform/Platform.h"

#include "platform/fake/FakePlatform.h"
#ifdef QUORBEL_HAVE_X11
#include "platform/x11/X11Platform.h"
#endif

#include <QGuiApplication>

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
    // The holder is never destroyed: a static one would destroy the desktop layer while the
    // process ends (after the application object, or inside a library's exit() while the
    // event loop still runs), and current() would hand out the half-destroyed object to
    // whatever still calls it. The program tears the layer down itself with install(nullptr).
    static auto* platform = new std::unique_ptr<Platform>;
    return *platform;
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
    const QString limits = QStringLiteral(
        "reading selections in other applications, their clipboard, global shortcuts and launch at "
        "login are not available in this session.");
    QString reason;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
#ifdef QUORBEL_HAVE_X11
        if (std::unique_ptr<Platform> x11 = x11::X11Platform::create(&reason)) {
            if (warning)
                warning->clear();
            return x11;
        }
        reason = QStringLiteral("The X11 desktop cannot be used (%1): ").arg(reason);
#else
        reason = QStringLiteral("This build has no X11 desktop backend: ");
#endif
    } else {
        reason = QStringLiteral("Only X11 desktops are supported, and Qt runs on \"%1\": ")
                     .arg(QGuiApplication::platformName());
    }
    if (warning)
        *warning = reason + limits;
    return std::make_unique<fake::FakePlatform>();
}

} // namespace platform
