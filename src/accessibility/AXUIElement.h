#pragma once

#include "platform/Accessibility.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Operations on accessibility elements of other applications. Each wraps one or two calls
// of the platform's accessibility service and turns every failure (no trust, a vanished
// element, an unsupported attribute, a value of another type) into an absent result, so
// callers never handle error codes.
namespace AXUIElement {

using Element = platform::Element;

// The attribute as an element; none on an error or when the value is not an element.
std::optional<Element> elementAttribute(const Element& element, const QString& attribute);
// The attribute as a string; none on an error or when the value is not a string.
std::optional<QString> stringAttribute(const Element& element, const QString& attribute);
// A parameterised attribute whose answer is a geometry value (range, rectangle, point,
// size); none on an error or any other kind of value.
std::optional<platform::Value> parameterizedAttributeValue(const Element& element, const QString& attribute,
                                                           const platform::Value& parameter);
// A parameterised attribute whose answer is a string; none on an error or another kind.
std::optional<QString> parameterizedStringAttribute(const Element& element, const QString& attribute,
                                                    const platform::Value& parameter);

// The bounds of the selected range in accessibility coordinates (origin top-left of the
// primary screen, y down); none unless both width and height are greater than 0.
std::optional<QRectF> selectedTextBounds(const Element& element);
// The selected text of elements that expose their selection as a text-marker range.
// None without a marker range (silently) or when the range cannot be turned into text
// (with one warning). May be empty.
std::optional<QString> selectedTextWithMarkerRange(const Element& element);
// Whether the element accepts text: a text area always does, anything else when it has a
// value that can be written.
bool isEditable(const Element& element);
// Whether the element is a password field. Its text must never be read, copied or offered.
bool isSecureTextField(const Element& element);
// The same test on a role and subrole already read (as a read in the background answers them).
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
