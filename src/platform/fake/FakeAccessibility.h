#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform::fake {

class FakePlatform;
class FakeObserver;

// One attempted attribute write, whatever its outcome.
struct AttributeWrite {
    Element element;
    QString attribute;
    Value value;
    AXError result = AXError::success;
};

// Accessibility of the simulated desktop: elements are records of attributes that tests
// fill in. It behaves like the real service where programs notice:
// - while the process is not trusted every read, write and subscription fails with apiDisabled;
// - a vanished element fails with invalidElement; an element whose application is not
//   running (see FakeWorkspace) fails with cannotComplete;
// - an attribute that was never set is attributeUnsupported, one set to an error fails with it;
// - writing "AXSelectedText" of an element with a string "AXValue" and an "AXSelectedTextRange"
//   replaces the selected characters, leaves a caret after them and sends "AXValueChanged";
// - an element may refuse text writes ("AXSelectedText", "AXValue") with an error while its
//   value stays settable: cannotComplete for an application that answers the write without
//   changing its text, attributeUnsupported for one that takes text only from the keyboard;
// - notifications reach observers registered on the element itself or on its application's
//   element, synchronously, and only while trusted;
// - other applications' attributes are read in the background only, answered on a later turn;
// - an application may stop answering (setApplicationHangs): every call made on the spot about
//   its elements then fails with cannotComplete, as a call the real service gave up waiting
//   for, and is counted; reads and writes in the background wait for it to answer again.
class FakeAccessibility final : public Accessibility {
public:
    using ParameterizedHandler = std::function<AXResult<Value>(const Value& parameter)>;

    explicit FakeAccessibility(FakePlatform& platform);
    ~FakeAccessibility() override;

    bool isProcessTrusted(bool prompt) override;
    void askProcessTrusted(bool prompt, QObject* context, std::function<void(bool trusted)> done) override;
    Element systemWideElement() override;
    Element applicationElement(pid_t pid) override;
    void applicationElementInBackground(pid_t pid, QObject* context,
                                        std::function<void(const Element& application)> done) override;
    AXError setAttributeValue(const Element& element, const QString& attribute, const Value& value) override;
    AXResult<pid_t> pid(const Element& element) override;
    AXResult<std::shared_ptr<Observer>> createObserver(pid_t pid, ObserverCallback callback) override;
    AXError addNotification(Observer& observer, const Element& element, const QString& notification,
                            void* context) override;
    AXError removeNotification(Observer& observer, const Element& element, const QString& notification) override;
    void copyAttributeValuesInBackground(const Element& element, const QStringList& attributes, QObject* context,
                                         std::function<void(const AttributeResults& results)> done) override;
    void queryAttributesInBackground(const Element& element, const QList<AttributeQuery>& queries, QObject* context,
                                     std::function<void(const AttributeResults& results)> done) override;
    void setAttributeValueInBackground(const Element& element, const QString& attribute, const Value& value,
                                       QObject* context, std::function<void(AXError error)> done) override;

    // ---- test control -------------------------------------------------------------------
    // Trust starts granted. A prompt while untrusted is counted and does not grant trust.
    // The program hears of a change at once (trustChanged), unless answers are held.
    void setTrusted(bool trusted);
    bool trusted() const { return m_trusted; }
    // The desktop has not answered the program about trust yet, as at start: until
    // answerTrust(), isProcessTrusted answers false, questions and prompts wait, and changes
    // are not announced.
    void holdTrustAnswers();
    // The desktop answers: the program hears the trust as it is now (announced when it differs
    // from what it had), the prompts that waited are shown (counted) while untrusted, the
    // questions that waited are answered on a later turn, and answers flow at once again.
    void answerTrust();
    bool trustAnswersHeld() const { return m_trustHeld; }
    int promptCount() const { return m_promptCount; }
    int trustCheckCount() const { return m_trustCheckCount; }

    // A new element of the process, with "AXRole" set when a role is given.
    Element createElement(pid_t pid, const QString& role = {});
    // Sets (or replaces) an attribute; `settable` says whether programs may write it.
    void setAttribute(const Element& element, const QString& attribute, const Value& value, bool settable = false);
    // Reads of the attribute fail with `error` (noValue, cannotComplete ...).
    void setAttributeError(const Element& element, const QString& attribute, AXError error, bool settable = false);
    void removeAttribute(const Element& element, const QString& attribute);
    // The attribute's current value (after the program's writes); none when unset or failing.
    std::optional<Value> attribute(const Element& element, const QString& attribute) const;
    void setParameterizedAttribute(const Element& element, const QString& attribute, ParameterizedHandler handler);
    // Text writes to the element fail with `error` and change nothing (success: they work).
    void setTextWriteError(const Element& element, AXError error);

    // What the system-wide element reports as "AXFocusedApplication" (none: no value).
    void setFocusedApplication(std::optional<pid_t> pid);
    std::optional<pid_t> focusedApplication() const { return m_focusedApplication; }
    // Sets the application's "AXFocusedUIElement" (a null element removes it) and sends
    // "AXFocusedUIElementChanged" about the new element.
    void setFocusedElement(pid_t pid, const Element& element);
    // Sets the application's "AXFocusedWindow" and sends "AXFocusedWindowChanged" about the window.
    void setFocusedWindow(pid_t pid, const Element& window);
    // Sets the window's "AXTitle" and sends "AXTitleChanged".
    void setTitle(const Element& window, const QString& title);
    // A text selection: "AXSelectedText", "AXSelectedTextRange" and an "AXBoundsForRange"
    // that answers `bounds` (accessibility coordinates) for exactly that range.
    void setSelection(const Element& element, const QString& text, TextRange range,
                      std::optional<QRectF> bounds = std::nullopt);

    // The element is gone (its window closed): "AXUIElementDestroyed" is sent, then every
    // call about it fails with invalidElement.
    void vanish(const Element& element);
    bool isAlive(const Element& element) const;

    // Sends a notification about the element to the observers registered for it.
    void postNotification(const Element& element, const QString& notification);

    // createObserver fails with this error (success: it works).
    void setObserverCreationError(AXError error) { m_observerCreationError = error; }
    // Subscribing to any notification of the element fails with this error (success: it works).
    void setAddNotificationError(const Element& element, AXError error);
    // Observers still alive, and the subscriptions they hold for (element, notification).
    int liveObserverCount() const;
    int registrationCount(const Element& element, const QString& notification) const;

    // The application stops answering (or answers again, which answers the reads held meanwhile).
    void setApplicationHangs(pid_t pid, bool hangs);
    // The window manager has not activated the window pressed on yet (or has, which answers the
    // reads of the system-wide element held meanwhile with the application in front by then).
    void setWindowManagerLate(bool late);
    // Calls made on the spot about elements of an application that did not answer.
    int callsWhileHung() const { return m_callsWhileHung; }
    // Background reads and writes not answered yet.
    qsizetype pendingBackgroundReads() const { return m_backgroundReads.size(); }

    QList<AttributeWrite> attributeWrites() const { return m_writes; }
    void clearAttributeWrites() { m_writes.clear(); }

private:
    struct Attribute {
        std::optional<Value> value;
        AXError error = AXError::noValue;
        bool settable = false;
    };
    struct ElementData {
        pid_t pid = 0;
        bool alive = true;
        bool isApplication = false;
        QMap<QString, Attribute> attributes;
        QHash<QString, ParameterizedHandler> parameterized;
        AXError addNotificationError = AXError::success;
        AXError textWriteError = AXError::success;
    };

    Element makeElement(quint64 id);
    ElementData* data(const Element& element);
    const ElementData* data(const Element& element) const;
    // The common checks of every call about an element: trust, null, vanished, process gone.
    AXError check(const Element& element) const;
    // check(), and whether the element's application answers at all.
    AXError answers(const Element& element) const;
    void scheduleBackgroundReads();
    void answerBackgroundReads();
    AXResult<Value> systemWideAttribute(const QString& attribute);
    // One read of a background request, as it is answered once the application answers.
    AXResult<Value> valueOf(const Element& element, const QString& attribute);
    AXResult<Value> parameterizedValueOf(const Element& element, const QString& attribute, const Value& parameter);
    AXResult<bool> settableOf(const Element& element, const QString& attribute);
    void replaceSelectedText(const Element& element, ElementData& element_data, const QString& text);

    FakePlatform& m_platform;
    bool m_trusted = true;
    bool m_knownTrust = true; // what the program has heard
    bool m_trustHeld = false;
    bool m_promptHeld = false; // a prompt asked for while answers are held
    struct TrustQuestion {
        QPointer<QObject> context;
        std::function<void(bool trusted)> done;
    };
    QList<TrustQuestion> m_heldTrustQuestions;
    int m_promptCount = 0;
    int m_trustCheckCount = 0;
    std::optional<pid_t> m_focusedApplication;
    quint64 m_nextId = 1;
    quint64 m_systemWideId = 0;
    QHash<quint64, ElementData> m_elements;
    QHash<pid_t, quint64> m_applicationIds;
    QList<std::weak_ptr<FakeObserver>> m_observers;
    AXError m_observerCreationError = AXError::success;
    QList<AttributeWrite> m_writes;
    struct BackgroundRead {
        Element element;
        QList<AttributeQuery> queries;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(const AttributeResults&)> done;
        // A write in place of the read: the attribute and value, answered through `written`.
        std::optional<std::pair<QString, Value>> write;
        std::function<void(AXError)> written;
    };
    QList<BackgroundRead> m_backgroundReads;
    QSet<pid_t> m_hungPids;
    mutable int m_callsWhileHung = 0;
    bool m_windowManagerLate = false;
    std::unique_ptr<QObject> m_deliverer; // the answers' turn of the loop
};

} // namespace platform::fake
