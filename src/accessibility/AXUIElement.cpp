#include "accessibility/AXUIElement.h"

#include "core/Log.h"
#include "platform/Platform.h"

namespace AXUIElement {

namespace {

platform::Accessibility& service()
{
    return platform::current().accessibility();
}

} // namespace

bool isSecureTextField(const std::optional<QString>& role, const std::optional<QString>& subrole)
{
    const QString secure = QString::fromLatin1(secureTextFieldRole);
    return role == secure || subrole == secure;
}

std::shared_ptr<platform::Observer> createObserver(const Element& element, platform::ObserverCallback callback,
                                                   const QStringList& notifications, void* context)
{
    const platform::AXResult<pid_t> pidResult = service().pid(element);
    const pid_t pid = pidResult.ok() ? *pidResult : 0;
    const platform::AXResult<std::shared_ptr<platform::Observer>> created =
        service().createObserver(pid, std::move(callback));
    if (!created.ok() || !*created) {
        QLOG_ERROR(QStringLiteral("Failed to create observer for pid %1: %2")
                       .arg(pid)
                       .arg(static_cast<int>(created.ok() ? platform::AXError::failure : created.error())));
        return nullptr;
    }
    const std::shared_ptr<platform::Observer> observer = *created;
    for (const QString& notification : notifications) {
        const platform::AXError error = service().addNotification(*observer, element, notification, context);
        if (error == platform::AXError::success)
            continue;
        const QString line = QStringLiteral("Failed to add notification %1 for pid %2: %3")
                                 .arg(notification)
                                 .arg(pid)
                                 .arg(static_cast<int>(error));
        // An application that does not speak AT-SPI (xterm and other plain X programs) or
        // does not announce this change is an ordinary desktop, not a fault: the program
        // then learns of the change some other way or not at all.
        if (error == platform::AXError::notificationUnsupported)
            QLOG_INFO(line);
        else
            QLOG_ERROR(line);
    }
    return observer;
}

std::shared_ptr<platform::Observer> createObserver(const Element& element, platform::ObserverCallback callback,
                                                   const QString& notification, void* context)
{
    const platform::AXResult<pid_t> pid = service().pid(element);
    if (!pid.ok()) {
        QLOG_ERROR(QStringLiteral("Failed to get PID for element"));
        return nullptr;
    }
    const platform::AXResult<std::shared_ptr<platform::Observer>> created =
        service().createObserver(*pid, std::move(callback));
    if (!created.ok() || !*created) {
        QLOG_ERROR(QStringLiteral("Failed to create observer: %1")
                       .arg(platform::toString(created.ok() ? platform::AXError::failure : created.error())));
        return nullptr;
    }
    service().addNotification(**created, element, notification, context);
    return *created;
}

} // namespace AXUIElement
