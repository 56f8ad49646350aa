/*
 * Holds the out-of-line parts of the accessibility model: result-code formatting, equality and
 * hashing of elements, and the typed accessors of Value. Element comparison and hashing leave
 * identity to the backend's ElementRef, and every Value accessor goes through one variant lookup,
 * so none of them converts between types.
 */
#include "platform/Accessibility.h"

namespace platform {

ElementRef::~ElementRef() = default;
Observer::~Observer() = default;
Accessibility::Accessibility(QObject* parent) : QObject(parent) {}
Accessibility::~Accessibility() = default;

QString toString(AXError error)
{
    // Any code outside the enumerators keeps "unknown", and the number is always appended:
    // AXError::attributeUnsupported gives "attributeUnsupported (-25205)", a raw -1 gives "unknown
    // (-1)".
    const char* name = "unknown";
    switch (error) {
    case AXError::success: name = "success"; break;
    case AXError::failure: name = "failure"; break;
    case AXError::illegalArgument: name = "illegalArgument"; break;
    case AXError::invalidElement: name = "invalidElement"; break;
    case AXError::invalidObserver: name = "invalidObserver"; break;
    case AXError::cannotComplete: name = "cannotComplete"; break;
    case AXError::attributeUnsupported: name = "attributeUnsupported"; break;
    case AXError::actionUnsupported: name = "actionUnsupported"; break;
    case AXError::notificationUnsupported: name = "notificationUnsupported"; break;
    case AXError::notImplemented: name = "notImplemented"; break;
    case AXError::notificationAlreadyRegistered: name = "notificationAlreadyRegistered"; break;
    case AXError::notificationNotRegistered: name = "notificationNotRegistered"; break;
    case AXError::apiDisabled: name = "apiDisabled"; break;
    case AXError::noValue: name = "noValue"; break;
    case AXError::parameterizedAttributeUnsupported: name = "parameterizedAttributeUnsupported"; break;
    case AXError::notEnoughPrecision: name = "notEnoughPrecision"; break;
    }
    return QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(static_cast<int>(error));
}

bool operator==(const Element& a, const Element& b)
{
    // The same shared pointer, including two null elements, is equal without asking the backend.
    if (a.m_ref == b.m_ref)
        return true;
    // A null element never equals a non-null one, so equals is only called with both references
    // present.
    if (!a.m_ref || !b.m_ref)
        return false;
    return a.m_ref->equals(*b.m_ref);
}

size_t qHash(const Element& element, size_t seed)
{
    // A null element hashes to the seed alone; otherwise the backend's hash is XORed with the
    // seed.
    return element.ref() ? (element.ref()->hash() ^ seed) : seed;
}

bool Value::isGeometry() const
{
    // type() is the variant's index, so these cases rely on the variant's alternatives staying in
    // Type's order.
    switch (type()) {
    case Type::range:
    case Type::rect:
    case Type::point:
    case Type::size:
        return true;
    default:
        return false;
    }
}

namespace {
template <class T, class Variant>
std::optional<T> valueAs(const Variant& data)
{
    // get_if matches the exact stored alternative only: a Value built from int 3 holds the double
    // 3.0, so toNumber gives 3.0 while toBool and toString give nothing.
    if (const T* value = std::get_if<T>(&data))
        return *value;
    return std::nullopt;
}
} // namespace

std::optional<QString> Value::toString() const { return valueAs<QString>(m_data); }
std::optional<double> Value::toNumber() const { return valueAs<double>(m_data); }
std::optional<bool> Value::toBool() const { return valueAs<bool>(m_data); }
std::optional<TextRange> Value::toRange() const { return valueAs<TextRange>(m_data); }
std::optional<QRectF> Value::toRect() const { return valueAs<QRectF>(m_data); }
std::optional<QPointF> Value::toPoint() const { return valueAs<QPointF>(m_data); }
std::optional<QSizeF> Value::toSize() const { return valueAs<QSizeF>(m_data); }
std::optional<Element> Value::toElement() const { return valueAs<Element>(m_data); }
std::optional<QList<Element>> Value::toElementList() const { return valueAs<QList<Element>>(m_data); }
std::optional<OpaqueValue> Value::toOpaque() const { return valueAs<OpaqueValue>(m_data); }

} // namespace platform
