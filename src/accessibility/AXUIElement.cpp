#include "accessibility/AXUIElement.h"

#include "core/Log.h"
#include "platform/Platform.h"

namespace AXUIElement {

namespace {

platform::Accessibility& service()
{
    return platform::current().accessibility();
}

QString name(const char* attribute)
{
    return QString::fromLatin1(attribute);
}

} // namespace

std::optional<Element> elementAttribute(const Element& element, const QString& attribute)
{
    const platform::AXResult<platform::Value> value = service().copyAttributeValue(element, attribute);
    if (!value.ok())
        return std::nullopt;
    return value->toElement();
}

std::optional<QString> stringAttribute(const Element& element, const QString& attribute)
{
    const platform::AXResult<platform::Value> value = service().copyAttributeValue(element, attribute);
    if (!value.ok())
        return std::nullopt;
    return value->toString();
}

std::optional<platform::Value> parameterizedAttributeValue(const Element& element, const QString& attribute,
                                                           const platform::Value& parameter)
{
    const platform::AXResult<platform::Value> value =
        service().copyParameterizedAttributeValue(element, attribute, parameter);
    if (!value.ok() || !value->isGeometry())
        return std::nullopt;
    return *value;
}

std::optional<QString> parameterizedStringAttribute(const Element& element, const QString& attribute,
                                                    const platform::Value& parameter)
{
    const platform::AXResult<platform::Value> value =
        service().copyParameterizedAttributeValue(element, attribute, parameter);
    if (!value.ok())
        return std::nullopt;
    return value->toString();
}

std::optional<QRectF> selectedTextBounds(const Element& element)
{
    const platform::AXResult<platform::Value> range =
        service().copyAttributeValue(element, name(platform::ax::selectedTextRange));
    if (!range.ok())
        return std::nullopt;
    const std::optional<platform::Value> bounds =
        parameterizedAttributeValue(element, name(platform::ax::boundsForRange), *range);
    if (!bounds)
        return std::nullopt;
    const std::optional<QRectF> rect = bounds->toRect();
    if (!rect || !(rect->width() > 0) || !(rect->height() > 0))
        return std::nullopt;
    return rect;
}

std::optional<QString> selectedTextWithMarkerRange(const Element& element)
{
    const platform::AXResult<platform::Value> markerRange =
        service().copyAttributeValue(element, name(platform::ax::selectedTextMarkerRange));
    if (!markerRange.ok())
        return std::nullopt;
    std::optional<QString> text =
        parameterizedStringAttribute(element, name(platform::ax::stringForTextMarkerRange), *markerRange);
    if (!text) {
        QLOG_WARNING(QStringLiteral("failed to get AXStringForTextMarkerRange"));
        return std::nullopt;
    }
    return text;
}

bool isEditable(const Element& element)
{
    if (stringAttribute(element, name(platform::ax::role)) == name(platform::ax::textAreaRole))
        return true;
    if (!service().copyAttributeValue(element, name(platform::ax::value)).ok())
        return false;
    const platform::AXResult<bool> settable = service().isAttributeSettable(element, name(platform::ax::value));
    return settable.ok() && *settable;
}

bool isSecureTextField(const Element& element)
{
    const QString secure = name(secureTextFieldRole);
    return stringAttribute(element, name(platform::ax::role)) == secure
        || stringAttribute(element, name(subrole)) == secure;
}

bool isSecureTextField(const std::optional<QString>& role, const std::optional<QString>& subrole)
{
    const QString secure = name(secureTextFieldRole);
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
