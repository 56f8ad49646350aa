#pragma once

#include "platform/Accessibility.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Operations on accessibility elements of other applications that wait for no application:
// the tests on what a background read answered, and subscriptions to notifications. Their
// attributes are read through the platform's background reads.
namespace AXUIElement {

using Element = platform::Element;

// Whether an element whose role and subrole were read (in the background) is a password field.
// Its text must never be read, copied or offered.
bool isSecureTextField(const std::optional<QString>& role, const std::optional<QString>& subrole);

// A subscription to the element's application for each notification of the list, in order.
// Notifications that cannot be added are logged and skipped; the observer is still returned.
// None (logged) when no observer can be created. `context` is handed to the callback as it
// is and is not owned.
std::shared_ptr<platform::Observer> createObserver(const Element& element, platform::ObserverCallback callback,
                                                   const QStringList& notifications, void* context);
// A subscription to one notification of the element. None (logged) when the element's
// process cannot be told or no observer can be created; a failure to add the notification
// is not reported.
std::shared_ptr<platform::Observer> createObserver(const Element& element, platform::ObserverCallback callback,
                                                   const QString& notification, void* context);

// The classic name of the password-field role and subrole.
inline constexpr const char* secureTextFieldRole = "AXSecureTextField";
inline constexpr const char* subrole = "AXSubrole";

} // namespace AXUIElement
