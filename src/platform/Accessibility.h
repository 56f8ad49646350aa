#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <variant>

// Reading and changing other applications' user interface through the desktop's
// accessibility service: elements (applications, windows, controls) with named attributes.
// Attribute, parameterised-attribute and notification names are the classic accessibility
// names ("AXFocusedUIElement", "AXSelectedText", "AXBoundsForRange", ...); backends map
// them onto their own service. Geometry is in accessibility coordinates: origin at the
// top-left corner of the primary screen, y growing downward.
namespace platform {

// Result codes of accessibility calls, numbered as the classic accessibility API numbers them
// (they appear in log lines).
enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidElement = -25202,
    invalidObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

// "attributeUnsupported (-25205)"
QString toString(AXError error);

// A value or the error that prevented it. A successful result always holds a value.
template <class T>
class AXResult {
public:
    AXResult(T value) : m_value(std::move(value)) {}
    AXResult(AXError error) : m_error(error == AXError::success ? AXError::failure : error) {}

    bool ok() const { return m_value.has_value(); }
    AXError error() const { return m_error; }
    const std::optional<T>& value() const { return m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }

private:
    AXError m_error = AXError::success;
    std::optional<T> m_value;
};

// What a backend keeps to identify one element. Elements are compared by what they denote,
// not by handle identity: two reads of the same control give equal elements.
class ElementRef {
public:
    virtual ~ElementRef();
    virtual bool equals(const ElementRef& other) const = 0;
    virtual size_t hash() const = 0;
    virtual QString debugDescription() const = 0;
};

// A handle to a user-interface element of some application (or the system-wide element).
// A default-constructed element is null: every call on it fails with illegalArgument.
class Element {
public:
    Element() = default;
    explicit Element(std::shared_ptr<const ElementRef> ref) : m_ref(std::move(ref)) {}

    bool isNull() const { return !m_ref; }
    const ElementRef* ref() const { return m_ref.get(); }
    template <class T>
    const T* refAs() const { return dynamic_cast<const T*>(m_ref.get()); }

    friend bool operator==(const Element& a, const Element& b);

private:
    std::shared_ptr<const ElementRef> m_ref;
};

size_t qHash(const Element& element, size_t seed = 0);

// A character range in an element's text (location and length in UTF-16 units).
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A value the program cannot look into, only hand back (text markers, marker ranges).
struct OpaqueValue {
    QString kind;
    QByteArray data;
    friend bool operator==(const OpaqueValue&, const OpaqueValue&) = default;
};

// A typed attribute value or parameter.
class Value {
public:
    enum class Type { string, number, boolean, range, rect, point, size, element, elementList, opaque };

    Value(QString string) : m_data(std::move(string)) {}
    Value(const char* string) : m_data(QString::fromUtf8(string)) {}
    Value(double number) : m_data(number) {}
    Value(int number) : m_data(double(number)) {}
    Value(qint64 number) : m_data(double(number)) {}
    Value(bool boolean) : m_data(boolean) {}
    Value(TextRange range) : m_data(range) {}
    Value(QRectF rect) : m_data(rect) {}
    Value(QPointF point) : m_data(point) {}
    Value(QSizeF size) : m_data(size) {}
    Value(Element element) : m_data(std::move(element)) {}
    Value(QList<Element> elements) : m_data(std::move(elements)) {}
    Value(OpaqueValue opaque) : m_data(std::move(opaque)) {}

    Type type() const { return static_cast<Type>(m_data.index()); }
    // Geometry values (range, rectangle, point, size) are the boxed kind.
    bool isGeometry() const;

    // Each accessor gives the value when it has that type, and nothing otherwise.
    std::optional<QString> toString() const;
    std::optional<double> toNumber() const;
    std::optional<bool> toBool() const;
    std::optional<TextRange> toRange() const;
    std::optional<QRectF> toRect() const;
    std::optional<QPointF> toPoint() const;
    std::optional<QSizeF> toSize() const;
    std::optional<Element> toElement() const;
    std::optional<QList<Element>> toElementList() const;
    std::optional<OpaqueValue> toOpaque() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    // Order matches Type.
    std::variant<QString, double, bool, TextRange, QRectF, QPointF, QSizeF, Element, QList<Element>, OpaqueValue> m_data;
};

// A subscription to accessibility notifications of one process. Dropping the last
// reference stops all deliveries.
class Observer {
public:
    virtual ~Observer();
    virtual pid_t pid() const = 0;
};

// Called on the main thread with the observer, the element the notification is about,
// the notification name and the context given when the notification was added.
using ObserverCallback = std::function<void(Observer& observer, const Element& element,
                                            const QString& notification, void* context)>;

// Signals are emitted on the main thread.
class Accessibility : public QObject {
    Q_OBJECT
public:
    explicit Accessibility(QObject* parent = nullptr);
    ~Accessibility() override;

    // Whether the process may use the accessibility service, as last heard from the desktop:
    // never waits for it (the desktop's service is another process, which may be slow or
    // stopped). False until the desktop's first answer, and when it has no such service.
    // With `prompt`, an untrusted process also asks the user to grant it, in the background;
    // the outcome comes through trustChanged.
    virtual bool isProcessTrusted(bool prompt) = 0;
    // Asks the desktop whether the process may use the accessibility service (with `prompt`,
    // an untrusted process first asks the user to grant it) without holding up the main
    // thread. `done` is called on the main thread, on a later turn of its loop, with the
    // desktop's answer (after the prompt's outcome); never when `context` is gone by then.
    virtual void askProcessTrusted(bool prompt, QObject* context, std::function<void(bool trusted)> done) = 0;

    // The element that answers for the whole desktop ("AXFocusedApplication" ...);
    // a null element when there is no accessibility service.
    virtual Element systemWideElement() = 0;
    // The element of the application with that process id; a null element when there is
    // no accessibility service (reads on an element of a process that is gone fail). The first
    // time a process is asked for, the desktop's service (another process) may be asked and
    // waited for: the program itself asks through applicationElementInBackground.
    virtual Element applicationElement(pid_t pid) = 0;
    // The same element, found without holding up the main thread (the desktop's service may
    // have to be asked which application a process is, and it is another process). `done` is
    // called on the main thread, on a later turn of its loop; never when `context` is gone by then.
    virtual void applicationElementInBackground(pid_t pid, QObject* context,
                                                std::function<void(const Element& application)> done) = 0;

    // Writes the attribute; attributeUnsupported when it cannot be written, apiDisabled when
    // untrusted, invalidElement for a vanished element.
    // Text writes ("AXSelectedText", "AXValue") count only once the element's text shows the
    // new text: cannotComplete when the application answered but its text does not (its
    // selection is then left as it was, so that a paste can still replace it). An element
    // that takes text but offers no accessible way to write it fails with attributeUnsupported.
    virtual AXError setAttributeValue(const Element& element, const QString& attribute, const Value& value) = 0;
    // The process that owns the element; invalidElement for a vanished element,
    // illegalArgument for the system-wide element.
    virtual AXResult<pid_t> pid(const Element& element) = 0;

    // A new, empty observer for the process; an error when none can be created.
    virtual AXResult<std::shared_ptr<Observer>> createObserver(pid_t pid, ObserverCallback callback) = 0;
    // Subscribes the observer to one notification of the element; notificationUnsupported
    // when the element cannot send it, notificationAlreadyRegistered for a repeat.
    virtual AXError addNotification(Observer& observer, const Element& element, const QString& notification,
                                    void* context) = 0;
    // notificationNotRegistered when it was not added.
    virtual AXError removeNotification(Observer& observer, const Element& element, const QString& notification) = 0;

    // Reads attributes of an element without holding up the main thread. Other applications'
    // attributes are read only this way: an application that is slow to answer, or that is
    // itself waiting for this program (for a selection the program owns, as a paste makes it
    // ask), would hold the program still meanwhile. `done` is called on the main thread, on a
    // later turn of its loop, with one result per attribute in the order asked; never when
    // `context` is gone by then. Errors: apiDisabled when untrusted, invalidElement for a
    // vanished element, attributeUnsupported / noValue when the element has no such value (also
    // for reads of one element kind the backend cannot make in the background).
    using AttributeResults = QList<AXResult<Value>>;
    virtual void copyAttributeValuesInBackground(const Element& element, const QStringList& attributes,
                                                 QObject* context,
                                                 std::function<void(const AttributeResults& results)> done) = 0;
    // One read of a background request: an attribute's value, whether it can be written (a
    // boolean value), or a parameterised attribute's value (parameterizedAttributeUnsupported for
    // an unknown name).
    struct AttributeQuery {
        enum class Kind { value, settable, parameterized };
        Kind kind = Kind::value;
        QString attribute;
        std::optional<Value> parameter; // parameterized reads only

        static AttributeQuery valueOf(QString attribute) { return {Kind::value, std::move(attribute), std::nullopt}; }
        static AttributeQuery settableOf(QString attribute) { return {Kind::settable, std::move(attribute), std::nullopt}; }
        static AttributeQuery parameterizedOf(QString attribute, Value parameter)
        {
            return {Kind::parameterized, std::move(attribute), std::move(parameter)};
        }
    };
    // The reads of copyAttributeValuesInBackground, widened to those kinds: `done` is called on
    // the main thread, on a later turn of its loop, with one result per query in the order
    // asked; never when `context` is gone by then. Each result has the errors above; what the
    // backend cannot read in the background fails with attributeUnsupported
    // (parameterizedAttributeUnsupported for a parameterised read).
    virtual void queryAttributesInBackground(const Element& element, const QList<AttributeQuery>& queries,
                                             QObject* context,
                                             std::function<void(const AttributeResults& results)> done) = 0;
    // Writes a text attribute ("AXSelectedText", "AXValue") as setAttributeValue does, without
    // holding up the main thread. `done` is called on the main thread, on a later turn of its
    // loop, with setAttributeValue's result; never when `context` is gone by then. Writes the
    // backend cannot make in the background (other attributes, elements of applications
    // without an accessibility service of their own) fail with attributeUnsupported.
    virtual void setAttributeValueInBackground(const Element& element, const QString& attribute, const Value& value,
                                               QObject* context, std::function<void(AXError error)> done) = 0;
Q_SIGNALS:
    // What isProcessTrusted answers has changed: the desktop's first answer differed from the
    // false given until then, or its switch was flipped (by the prompt, the user or another
    // program).
    void trustChanged(bool trusted);
};

// The names the program uses.
namespace ax {
inline constexpr const char* focusedApplication = "AXFocusedApplication";
inline constexpr const char* focusedUIElement = "AXFocusedUIElement";
inline constexpr const char* focusedWindow = "AXFocusedWindow";
inline constexpr const char* role = "AXRole";
inline constexpr const char* title = "AXTitle";
inline constexpr const char* value = "AXValue";
inline constexpr const char* selectedText = "AXSelectedText";
inline constexpr const char* selectedTextRange = "AXSelectedTextRange";
inline constexpr const char* selectedTextMarkerRange = "AXSelectedTextMarkerRange";
inline constexpr const char* boundsForRange = "AXBoundsForRange";
inline constexpr const char* stringForTextMarkerRange = "AXStringForTextMarkerRange";
inline constexpr const char* focusedUIElementChanged = "AXFocusedUIElementChanged";
inline constexpr const char* focusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr const char* titleChanged = "AXTitleChanged";
inline constexpr const char* valueChanged = "AXValueChanged";
inline constexpr const char* selectedTextChanged = "AXSelectedTextChanged";
inline constexpr const char* uiElementDestroyed = "AXUIElementDestroyed";
inline constexpr const char* textAreaRole = "AXTextArea";
inline constexpr const char* textFieldRole = "AXTextField";
inline constexpr const char* applicationRole = "AXApplication";
inline constexpr const char* windowRole = "AXWindow";
inline constexpr const char* systemWideRole = "AXSystemWide";
} // namespace ax

} // namespace platform
