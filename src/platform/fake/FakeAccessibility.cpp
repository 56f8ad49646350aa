/*
 * A simulated accessibility service: each element is an integer id into a table of ElementData
 * records, handed out wrapped in a FakeElementRef. Calls made on the spot first pass check()
 * (trust, known id, alive, running process) and then answers() (hung application). Background
 * reads and writes are queued in m_backgroundReads and answered on a later event-loop turn by
 * answerBackgroundReads, which holds back the queries of hung applications. Observers are held
 * only weakly, and postNotification collects the matching registrations before it runs any
 * callback. Trust is kept twice: m_trusted is the desktop's truth and m_knownTrust is what the
 * program has heard; the two differ only while answers are held.
 */
#include "platform/fake/FakeAccessibility.h"

#include "platform/fake/FakePlatform.h"

#include <QObject>
#include <QTimer>

#include <utility>

namespace platform::fake {

namespace {

// Equality and hash rest on the id alone; the pid serves only the debug description.
class FakeElementRef final : public ElementRef {
public:
    FakeElementRef(quint64 id, pid_t pid) : m_id(id), m_pid(pid) {}
    quint64 id() const { return m_id; }
    bool equals(const ElementRef& other) const override
    {
        const auto* fake = dynamic_cast<const FakeElementRef*>(&other);
        // A ref of another kind fails the cast, so it never equals a fake element.
        return fake && fake->m_id == m_id;
    }
    size_t hash() const override { return std::hash<quint64>()(m_id); }
    QString debugDescription() const override
    {
        return QStringLiteral("fake element #%1 of pid %2").arg(m_id).arg(m_pid);
    }

private:
    quint64 m_id;
    pid_t m_pid;
};

// Ids are handed out from 1, so the 0 given for a foreign or null element matches no entry, and
// data() returns null for it.
quint64 idOf(const Element& element)
{
    const auto* ref = element.refAs<FakeElementRef>();
    return ref ? ref->id() : 0;
}

} // namespace

// Holds its subscriptions as a plain list. addNotification refuses duplicates, so each (element,
// notification) pair appears at most once and find() returns its single index, or -1.
class FakeObserver final : public Observer {
public:
    struct Registration {
        Element element;
        QString notification;
        // Handed back unchanged to the callback on each delivery.
        void* context = nullptr;
    };

    FakeObserver(pid_t pid, ObserverCallback callback) : m_pid(pid), m_callback(std::move(callback)) {}
    pid_t pid() const override { return m_pid; }

    const ObserverCallback& callback() const { return m_callback; }
    QList<Registration> registrations;

    qsizetype find(const Element& element, const QString& notification) const
    {
        for (qsizetype i = 0; i < registrations.size(); ++i) {
            if (registrations[i].element == element && registrations[i].notification == notification)
                return i;
        }
        return -1;
    }

private:
    pid_t m_pid;
    ObserverCallback m_callback;
};

// The system-wide element takes the first id and pid -1 and stores only its role.
// systemWideAttribute answers its focus attributes.
FakeAccessibility::FakeAccessibility(FakePlatform& platform) : m_platform(platform)
{
    m_systemWideId = m_nextId++;
    ElementData systemWide;
    systemWide.pid = -1;
    systemWide.attributes.insert(QString::fromLatin1(ax::role), {Value(QString::fromLatin1(ax::systemWideRole)), AXError::success, false});
    m_elements.insert(m_systemWideId, systemWide);
}

FakeAccessibility::~FakeAccessibility() = default;

// Answers what the program has heard, not m_trusted. While answers are held, a prompt is only
// remembered, so answerTrust can count it. Otherwise it is counted only when truly untrusted.
// Outside holding, m_knownTrust equals m_trusted, because setTrusted and answerTrust keep them in
// step.
bool FakeAccessibility::isProcessTrusted(bool prompt)
{
    ++m_trustCheckCount;
    if (prompt && !m_knownTrust) {
        if (m_trustHeld)
            m_promptHeld = true;
        else if (!m_trusted)
            ++m_promptCount;
    }
    return m_knownTrust;
}

// A held question keeps a QPointer to its receiver, so it is dropped if that object is destroyed
// before answerTrust. Without a context, this object receives the answer.
void FakeAccessibility::askProcessTrusted(bool prompt, QObject* context, std::function<void(bool trusted)> done)
{
    ++m_trustCheckCount;
    if (m_trustHeld) {
        m_promptHeld = m_promptHeld || prompt;
        m_heldTrustQuestions.append({QPointer<QObject>(context ? context : this), std::move(done)});
        return;
    }
    // The answer captures m_trusted now, so a setTrusted before the later turn does not change it.
    if (prompt && !m_trusted)
        ++m_promptCount;
    // The desktop answers now; the program takes the answer on a later turn.
    QTimer::singleShot(0, context ? context : this, [done = std::move(done), trusted = m_trusted] { done(trusted); });
}

// For an unknown id, value() yields a default record, so the ref carries pid 0.
Element FakeAccessibility::makeElement(quint64 id)
{
    return Element(std::make_shared<FakeElementRef>(id, m_elements.value(id).pid));
}

Element FakeAccessibility::systemWideElement()
{
    return makeElement(m_systemWideId);
}

// Repeated calls for a pid reuse the stored id, so the elements compare equal.
Element FakeAccessibility::applicationElement(pid_t pid)
{
    // One identity per process, as the real service compares application elements by pid.
    if (const auto it = m_applicationIds.constFind(pid); it != m_applicationIds.cend())
        return makeElement(*it);
    const quint64 id = m_nextId++;
    ElementData application;
    application.pid = pid;
    application.isApplication = true;
    application.attributes.insert(QString::fromLatin1(ax::role), {Value(QString::fromLatin1(ax::applicationRole)), AXError::success, false});
    m_elements.insert(id, application);
    m_applicationIds.insert(pid, id);
    return makeElement(id);
}

// The application element is created at the call, in the lambda's capture; only the callback waits
// for the later turn.
void FakeAccessibility::applicationElementInBackground(pid_t pid, QObject* context,
                                                       std::function<void(const Element& application)> done)
{
    // The simulated desktop knows its applications at once; the answer still comes later.
    QTimer::singleShot(0, context ? context : this, [done = std::move(done), application = applicationElement(pid)] {
        done(application);
    });
}

FakeAccessibility::ElementData* FakeAccessibility::data(const Element& element)
{
    const auto it = m_elements.find(idOf(element));
    return it == m_elements.end() ? nullptr : &*it;
}

const FakeAccessibility::ElementData* FakeAccessibility::data(const Element& element) const
{
    const auto it = m_elements.constFind(idOf(element));
    return it == m_elements.cend() ? nullptr : &*it;
}

// Trust comes first, so an untrusted process gets apiDisabled even for an unknown element. The
// system-wide element skips the running check because its pid -1 names no process.
AXError FakeAccessibility::check(const Element& element) const
{
    if (!m_trusted)
        return AXError::apiDisabled;
    const ElementData* d = data(element);
    if (!d)
        return AXError::illegalArgument;
    if (!d->alive)
        return AXError::invalidElement;
    if (idOf(element) != m_systemWideId && !m_platform.workspace().isRunning(d->pid))
        return AXError::cannotComplete;
    return AXError::success;
}

// After check() succeeds, data() is non-null. The counter is mutable because this is a const
// method.
AXError FakeAccessibility::answers(const Element& element) const
{
    if (const AXError error = check(element); error != AXError::success)
        return error;
    // An application that does not answer holds a caller on the spot until its time runs out.
    if (const ElementData* d = data(element); m_hungPids.contains(d->pid)) {
        ++m_callsWhileHung;
        return AXError::cannotComplete;
    }
    return AXError::success;
}

// Hanging needs no scheduling, since answerBackgroundReads only holds those reads back. Answering
// again schedules a turn so the held reads are answered.
void FakeAccessibility::setApplicationHangs(pid_t pid, bool hangs)
{
    if (hangs) {
        m_hungPids.insert(pid);
        return;
    }
    m_hungPids.remove(pid);
    scheduleBackgroundReads();
}

// Becoming late needs no scheduling; answerBackgroundReads holds system-wide reads until this
// clears.
void FakeAccessibility::setWindowManagerLate(bool late)
{
    m_windowManagerLate = late;
    if (!late)
        scheduleBackgroundReads();
}

// Each name becomes a plain value query, answered through the same queue as
// queryAttributesInBackground.
void FakeAccessibility::copyAttributeValuesInBackground(const Element& element, const QStringList& attributes,
                                                        QObject* context,
                                                        std::function<void(const AttributeResults&)> done)
{
    QList<AttributeQuery> queries;
    for (const QString& attribute : attributes)
        queries.append(AttributeQuery::valueOf(attribute));
    queryAttributesInBackground(element, queries, context, std::move(done));
}

void FakeAccessibility::queryAttributesInBackground(const Element& element, const QList<AttributeQuery>& queries,
                                                    QObject* context, std::function<void(const AttributeResults&)> done)
{
    // hasContext tells "no context given" (always answered) from "context destroyed since" (the
    // QPointer is null and the read is dropped).
    m_backgroundReads.append({element, queries, QPointer<QObject>(context), context != nullptr, std::move(done)});
    scheduleBackgroundReads();
}

void FakeAccessibility::setAttributeValueInBackground(const Element& element, const QString& attribute,
                                                      const Value& value, QObject* context,
                                                      std::function<void(AXError)> done)
{
    // A write rides in the same queue: its queries and done stay empty, and the filled `write`
    // picks the write branch when answered.
    BackgroundRead write{element, {}, QPointer<QObject>(context), context != nullptr, {}};
    write.write = std::make_pair(attribute, value);
    write.written = std::move(done);
    m_backgroundReads.append(std::move(write));
    scheduleBackgroundReads();
}

void FakeAccessibility::scheduleBackgroundReads()
{
    // The deliverer is created lazily and owned here. Qt drops a single-shot whose context object
    // is destroyed, so turns pending at destruction never call into a dead object.
    if (!m_deliverer)
        m_deliverer = std::make_unique<QObject>();
    QTimer::singleShot(0, m_deliverer.get(), [this] { answerBackgroundReads(); });
}

void FakeAccessibility::answerBackgroundReads()
{
    // Those of an application that does not answer wait for it; the others are answered in the
    // order asked. An answer may ask again: that read waits for the next turn.
    const QList<BackgroundRead> reads = std::exchange(m_backgroundReads, {});
    QList<BackgroundRead> waiting;
    for (const BackgroundRead& read : reads) {
        const ElementData* d = data(read.element);
        // Reads of a hung application, and reads of the system-wide element while the window
        // manager is late, are kept in their order.
        if ((d && m_hungPids.contains(d->pid)) || (m_windowManagerLate && idOf(read.element) == m_systemWideId)) {
            waiting.append(read);
            continue;
        }
        // The caller's context is gone: the read is dropped with no callback.
        if (read.hasContext && !read.context)
            continue;
        if (read.write) {
            // The write goes through the on-the-spot path, so it is recorded in m_writes and may
            // post AXValueChanged.
            read.written(setAttributeValue(read.element, read.write->first, read.write->second));
            continue;
        }
        AttributeResults results;
        for (const AttributeQuery& query : read.queries) {
            switch (query.kind) {
            case AttributeQuery::Kind::value:
                results.append(valueOf(read.element, query.attribute));
                break;
            case AttributeQuery::Kind::settable: {
                const AXResult<bool> settable = settableOf(read.element, query.attribute);
                // Settability is answered as a bool Value, or as the read's error.
                results.append(settable.ok() ? AXResult<Value>(Value(*settable)) : AXResult<Value>(settable.error()));
                break;
            }
            case AttributeQuery::Kind::parameterized:
                results.append(query.parameter
                                   ? parameterizedValueOf(read.element, query.attribute, *query.parameter)
                                   : AXResult<Value>(AXError::illegalArgument));
                break;
            }
        }
        read.done(results);
    }
    // Held reads stay ahead of the reads made by callbacks. Example: 2 held plus 1 new gives size
    // 3, which is more than 2, so another turn is scheduled. With only the 2 held, nothing is
    // scheduled until setApplicationHangs or setWindowManagerLate clears.
    m_backgroundReads = waiting + m_backgroundReads;
    if (!m_backgroundReads.isEmpty() && m_backgroundReads.size() > waiting.size())
        scheduleBackgroundReads();
}

// Focus is computed from m_focusedApplication, creating that application's element on demand. The
// focused UI element is read through the application, so a hung application fails it with
// cannotComplete. Other attributes come from the stored record, and unknown ones are
// attributeUnsupported.
AXResult<Value> FakeAccessibility::systemWideAttribute(const QString& attribute)
{
    if (attribute == QLatin1String(ax::focusedApplication)) {
        if (!m_focusedApplication)
            return AXError::noValue;
        return Value(applicationElement(*m_focusedApplication));
    }
    if (attribute == QLatin1String(ax::focusedUIElement)) {
        if (!m_focusedApplication)
            return AXError::noValue;
        return valueOf(applicationElement(*m_focusedApplication), attribute);
    }
    const Attribute a = m_elements.value(m_systemWideId).attributes.value(attribute, {std::nullopt, AXError::attributeUnsupported, false});
    if (a.value)
        return *a.value;
    return a.error;
}

// A stored attribute without a value returns the error it was set with (setAttributeError).
AXResult<Value> FakeAccessibility::valueOf(const Element& element, const QString& attribute)
{
    if (const AXError error = answers(element); error != AXError::success)
        return error;
    if (idOf(element) == m_systemWideId)
        return systemWideAttribute(attribute);
    const ElementData* d = data(element);
    const auto it = d->attributes.constFind(attribute);
    if (it == d->attributes.cend())
        return AXError::attributeUnsupported;
    if (it->value)
        return *it->value;
    return it->error;
}

AXResult<Value> FakeAccessibility::parameterizedValueOf(const Element& element, const QString& attribute,
                                                        const Value& parameter)
{
    if (const AXError error = answers(element); error != AXError::success)
        return error;
    // An absent handler comes back as an empty std::function, which tests false.
    const ParameterizedHandler handler = data(element)->parameterized.value(attribute);
    if (!handler)
        return AXError::parameterizedAttributeUnsupported;
    return handler(parameter);
}

// Reports the stored flag even when the attribute holds only an error.
AXResult<bool> FakeAccessibility::settableOf(const Element& element, const QString& attribute)
{
    if (const AXError error = answers(element); error != AXError::success)
        return error;
    const ElementData* d = data(element);
    const auto it = d->attributes.constFind(attribute);
    if (it == d->attributes.cend())
        return AXError::attributeUnsupported;
    return it->settable;
}

// Every attempt is recorded in m_writes with its result, failures included. The order is:
// answers(), then the attribute must exist and be settable, then a text attribute meets the
// element's textWriteError. d stays null whenever result is an error, and the early return keeps
// it from being used.
AXError FakeAccessibility::setAttributeValue(const Element& element, const QString& attribute, const Value& value)
{
    AXError result = answers(element);
    ElementData* d = result == AXError::success ? data(element) : nullptr;
    if (d) {
        const auto it = d->attributes.find(attribute);
        if (it == d->attributes.end() || !it->settable)
            result = AXError::attributeUnsupported;
        else if (attribute == QLatin1String(ax::selectedText) || attribute == QLatin1String(ax::value))
            result = d->textWriteError;
    }
    m_writes.append({element, attribute, value, result});
    if (result != AXError::success)
        return result;

    // A string written to the selected text edits the value instead of being stored. A value of
    // another type is stored as it is.
    if (attribute == QLatin1String(ax::selectedText) && value.toString()) {
        replaceSelectedText(element, *d, *value.toString());
        return AXError::success;
    }
    // The attribute exists, so operator[] only replaces its value and keeps its flag. A present
    // value takes precedence over the stored error in reads.
    Attribute& a = d->attributes[attribute];
    a.value = value;
    if (attribute == QLatin1String(ax::value))
        postNotification(element, QString::fromLatin1(ax::valueChanged));
    return AXError::success;
}

void FakeAccessibility::setTextWriteError(const Element& element, AXError error)
{
    if (ElementData* d = data(element))
        d->textWriteError = error;
}

// Without both a string value and a range, the text is simply stored. Example: content "hello
// world", range {6, 5}, text "there": start 6, length min(5, 11 - 6) = 5, giving "hello there"
// with the caret at {11, 0}. A range {20, 3} on "abc" clamps to start 3 and length 0, which
// appends.
void FakeAccessibility::replaceSelectedText(const Element& element, ElementData& d, const QString& text)
{
    Attribute& selected = d.attributes[QString::fromLatin1(ax::selectedText)];
    const auto valueIt = d.attributes.find(QString::fromLatin1(ax::value));
    const auto rangeIt = d.attributes.find(QString::fromLatin1(ax::selectedTextRange));
    const bool canEdit = valueIt != d.attributes.end() && valueIt->value && valueIt->value->toString()
        && rangeIt != d.attributes.end() && rangeIt->value && rangeIt->value->toRange();
    if (!canEdit) {
        selected.value = Value(text);
        return;
    }
    QString content = *valueIt->value->toString();
    const TextRange range = *rangeIt->value->toRange();
    const qsizetype start = qBound<qsizetype>(0, range.location, content.size());
    const qsizetype length = qBound<qsizetype>(0, range.length, content.size() - start);
    content.replace(start, length, text);
    valueIt->value = Value(content);
    rangeIt->value = Value(TextRange{start + text.size(), 0});
    // After the replacement nothing is selected.
    selected.value = Value(QString());
    postNotification(element, QString::fromLatin1(ax::valueChanged));
}

// Unlike check(), this ignores trust and whether the process runs. The system-wide element has no
// pid.
AXResult<pid_t> FakeAccessibility::pid(const Element& element)
{
    const ElementData* d = data(element);
    if (!d || idOf(element) == m_systemWideId)
        return AXError::illegalArgument;
    if (!d->alive)
        return AXError::invalidElement;
    return d->pid;
}

// The injected error wins over argument checks. Only a weak_ptr is kept: the caller's shared_ptr
// owns the observer, and expired entries are pruned after each notification.
AXResult<std::shared_ptr<Observer>> FakeAccessibility::createObserver(pid_t pid, ObserverCallback callback)
{
    if (m_observerCreationError != AXError::success)
        return m_observerCreationError;
    if (pid <= 0 || !callback)
        return AXError::illegalArgument;
    auto observer = std::make_shared<FakeObserver>(pid, std::move(callback));
    m_observers.append(observer);
    return std::shared_ptr<Observer>(observer);
}

// Failures come in this order: observer of another kind, the common checks, an element of another
// process, the injected error, an existing registration.
AXError FakeAccessibility::addNotification(Observer& observer, const Element& element, const QString& notification,
                                           void* context)
{
    auto* fake = dynamic_cast<FakeObserver*>(&observer);
    if (!fake)
        return AXError::invalidObserver;
    if (const AXError error = check(element); error != AXError::success)
        return error;
    const ElementData* d = data(element);
    if (d->pid != fake->pid())
        return AXError::illegalArgument;
    if (d->addNotificationError != AXError::success)
        return d->addNotificationError;
    if (fake->find(element, notification) >= 0)
        return AXError::notificationAlreadyRegistered;
    fake->registrations.append({element, notification, context});
    return AXError::success;
}

// There are no trust or liveness checks, so an observer can still unsubscribe from a vanished
// element.
AXError FakeAccessibility::removeNotification(Observer& observer, const Element& element, const QString& notification)
{
    auto* fake = dynamic_cast<FakeObserver*>(&observer);
    if (!fake)
        return AXError::invalidObserver;
    const qsizetype index = fake->find(element, notification);
    if (index < 0)
        return AXError::notificationNotRegistered;
    fake->registrations.removeAt(index);
    return AXError::success;
}

// ---- test control -------------------------------------------------------------------------

void FakeAccessibility::setTrusted(bool trusted)
{
    // The truth always changes. The program hears of it only when answers are not held and its
    // known value differs.
    m_trusted = trusted;
    if (m_trustHeld || m_knownTrust == trusted)
        return;
    m_knownTrust = trusted;
    Q_EMIT trustChanged(trusted);
}

void FakeAccessibility::holdTrustAnswers()
{
    // From here isProcessTrusted says false. A program that had heard true is told false at once.
    m_trustHeld = true;
    if (!m_knownTrust)
        return;
    m_knownTrust = false;
    Q_EMIT trustChanged(false);
}

void FakeAccessibility::answerTrust()
{
    if (!m_trustHeld)
        return;
    m_trustHeld = false;
    // A prompt held meanwhile is counted only if still untrusted when the answer comes.
    if (std::exchange(m_promptHeld, false) && !m_trusted)
        ++m_promptCount;
    const QList<TrustQuestion> questions = std::exchange(m_heldTrustQuestions, {});
    for (const TrustQuestion& question : questions) {
        // Each question gets the trust as it is at answer time; those whose context is gone get
        // nothing.
        if (question.context)
            QTimer::singleShot(0, question.context.data(), [done = question.done, trusted = m_trusted] { done(trusted); });
    }
    if (m_knownTrust != m_trusted) {
        m_knownTrust = m_trusted;
        Q_EMIT trustChanged(m_trusted);
    }
}

// The pid need not be running yet; until the workspace runs it, calls fail with cannotComplete.
Element FakeAccessibility::createElement(pid_t pid, const QString& role)
{
    const quint64 id = m_nextId++;
    ElementData element;
    element.pid = pid;
    if (!role.isEmpty())
        element.attributes.insert(QString::fromLatin1(ax::role), {Value(role), AXError::success, false});
    m_elements.insert(id, element);
    return makeElement(id);
}

// Replaces value, error and flag together, so calling it with the default makes a settable
// attribute unsettable.
void FakeAccessibility::setAttribute(const Element& element, const QString& attribute, const Value& value, bool settable)
{
    if (ElementData* d = data(element))
        d->attributes.insert(attribute, {value, AXError::success, settable});
}

void FakeAccessibility::setAttributeError(const Element& element, const QString& attribute, AXError error, bool settable)
{
    if (ElementData* d = data(element))
        d->attributes.insert(attribute, {std::nullopt, error == AXError::success ? AXError::noValue : error, settable});
}

void FakeAccessibility::removeAttribute(const Element& element, const QString& attribute)
{
    if (ElementData* d = data(element))
        d->attributes.remove(attribute);
}

// Reads the record directly, past trust, liveness and hang checks. Unset and failing attributes
// both give none.
std::optional<Value> FakeAccessibility::attribute(const Element& element, const QString& attribute) const
{
    const ElementData* d = data(element);
    if (!d)
        return std::nullopt;
    return d->attributes.value(attribute).value;
}

void FakeAccessibility::setParameterizedAttribute(const Element& element, const QString& attribute,
                                                  ParameterizedHandler handler)
{
    if (ElementData* d = data(element))
        d->parameterized.insert(attribute, std::move(handler));
}

void FakeAccessibility::setFocusedApplication(std::optional<pid_t> pid)
{
    // No notification is posted; the next read of the system-wide element sees it.
    m_focusedApplication = pid;
}

// Creates the application element on demand. Removing the focus posts nothing; a new focus is
// announced about the element, which reaches observers on it or on its application.
void FakeAccessibility::setFocusedElement(pid_t pid, const Element& element)
{
    const Element application = applicationElement(pid);
    if (element.isNull()) {
        removeAttribute(application, QString::fromLatin1(ax::focusedUIElement));
        return;
    }
    setAttribute(application, QString::fromLatin1(ax::focusedUIElement), Value(element));
    postNotification(element, QString::fromLatin1(ax::focusedUIElementChanged));
}

// With no window to speak of, a removal is announced about the application itself.
void FakeAccessibility::setFocusedWindow(pid_t pid, const Element& window)
{
    const Element application = applicationElement(pid);
    if (window.isNull()) {
        removeAttribute(application, QString::fromLatin1(ax::focusedWindow));
        postNotification(application, QString::fromLatin1(ax::focusedWindowChanged));
        return;
    }
    setAttribute(application, QString::fromLatin1(ax::focusedWindow), Value(window));
    postNotification(window, QString::fromLatin1(ax::focusedWindowChanged));
}

void FakeAccessibility::setTitle(const Element& window, const QString& title)
{
    setAttribute(window, QString::fromLatin1(ax::title), Value(title));
    postNotification(window, QString::fromLatin1(ax::titleChanged));
}

// The selected text keeps its earlier settability (false when absent), while the range is always
// settable. The bounds handler replaces any earlier one.
void FakeAccessibility::setSelection(const Element& element, const QString& text, TextRange range,
                                     std::optional<QRectF> bounds)
{
    ElementData* d = data(element);
    if (!d)
        return;
    const bool textSettable = d->attributes.value(QString::fromLatin1(ax::selectedText)).settable;
    setAttribute(element, QString::fromLatin1(ax::selectedText), Value(text), textSettable);
    setAttribute(element, QString::fromLatin1(ax::selectedTextRange), Value(range), true);
    setParameterizedAttribute(element, QString::fromLatin1(ax::boundsForRange),
                              [range, bounds](const Value& parameter) -> AXResult<Value> {
                                  // A parameter that is not a range, or a different range, gets
                                  // illegalArgument.
                                  if (parameter.toRange() != range)
                                      return AXError::illegalArgument;
                                  if (!bounds)
                                      return AXError::noValue;
                                  return Value(*bounds);
                              });
}

// The notification goes out while the element is still alive, since postNotification skips dead
// ones. The record is looked up again because callbacks may add elements, and inserting into the
// QHash can move records and leave d dangling.
void FakeAccessibility::vanish(const Element& element)
{
    ElementData* d = data(element);
    if (!d || !d->alive)
        return;
    postNotification(element, QString::fromLatin1(ax::uiElementDestroyed));
    if ((d = data(element)))
        d->alive = false;
}

bool FakeAccessibility::isAlive(const Element& element) const
{
    const ElementData* d = data(element);
    return d && d->alive;
}

// Silent while untrusted and for unknown or dead elements.
void FakeAccessibility::postNotification(const Element& element, const QString& notification)
{
    const ElementData* d = data(element);
    if (!m_trusted || !d || !d->alive)
        return;
    // For an ordinary element, the application element may be created here; d is not used after
    // this call.
    const Element application = d->isApplication ? element : applicationElement(d->pid);

    // Collect first: callbacks may add or remove subscriptions and drop observers. A
    // subscription removed or an observer dropped by an earlier callback gets nothing.
    struct Delivery {
        std::weak_ptr<FakeObserver> observer;
        Element registeredOn;
    };
    QList<Delivery> deliveries;
    for (const std::weak_ptr<FakeObserver>& weak : std::as_const(m_observers)) {
        const std::shared_ptr<FakeObserver> observer = weak.lock();
        if (!observer)
            continue;
        for (const FakeObserver::Registration& registration : std::as_const(observer->registrations)) {
            if (registration.notification == notification
                && (registration.element == element || registration.element == application))
                deliveries.append({observer, registration.element});
        }
    }
    // Each delivery is checked again at its turn, so the callbacks run before it decide whether it
    // still happens, and it receives the context registered then.
    for (const Delivery& delivery : std::as_const(deliveries)) {
        // The local shared_ptr keeps the observer alive through its callback even if its owner
        // drops it there.
        const std::shared_ptr<FakeObserver> observer = delivery.observer.lock();
        if (!observer)
            continue;
        const qsizetype index = observer->find(delivery.registeredOn, notification);
        if (index < 0)
            continue;
        void* context = observer->registrations[index].context;
        const ObserverCallback callback = observer->callback();
        callback(*observer, element, notification, context);
    }
    // Observers whose owners dropped them are pruned only after every delivery, so the loops above
    // never see the list change.
    m_observers.removeIf([](const std::weak_ptr<FakeObserver>& weak) { return weak.expired(); });
}

void FakeAccessibility::setAddNotificationError(const Element& element, AXError error)
{
    if (ElementData* d = data(element))
        d->addNotificationError = error;
}

// Counts only observers whose owners still hold them; expired entries may linger until the next
// notification.
int FakeAccessibility::liveObserverCount() const
{
    int count = 0;
    for (const std::weak_ptr<FakeObserver>& weak : m_observers)
        count += weak.expired() ? 0 : 1;
    return count;
}

// Counts observers, not registrations: each contributes at most 1, because duplicates are refused.
int FakeAccessibility::registrationCount(const Element& element, const QString& notification) const
{
    int count = 0;
    for (const std::weak_ptr<FakeObserver>& weak : m_observers) {
        if (const std::shared_ptr<FakeObserver> observer = weak.lock())
            count += observer->find(element, notification) >= 0 ? 1 : 0;
    }
    return count;
}

} // namespace platform::fake
