#include "platform/x11/AtspiBackgroundReader.h"

#include "core/Log.h"
#include "platform/x11/X11Accessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QMetaObject>
#include <QScopeGuard>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace platform::x11 {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString valueInterface = QStringLiteral("org.a11y.atspi.Value");
const QString hypertextInterface = QStringLiteral("org.a11y.atspi.Hypertext");
const QString hyperlinkInterface = QStringLiteral("org.a11y.atspi.Hyperlink");
const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString noReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

std::atomic<int> connectionSerial{0};

// A call the application let run out of time (or that was never made, see Worker::call).
bool isUnanswered(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return reply.type() == QDBusMessage::ErrorMessage
        && (name.contains(QLatin1String("NoReply")) || name.contains(QLatin1String("Timeout")));
}

// A failed call as the layer's error.
AXError errorOf(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name.contains(QLatin1String("UnknownObject")) || name.contains(QLatin1String("ServiceUnknown"))
        || name.contains(QLatin1String("Disconnected")) || name.contains(QLatin1String("NameHasNoOwner")))
        return AXError::invalidElement;
    if (name.contains(QLatin1String("UnknownMethod")) || name.contains(QLatin1String("UnknownInterface"))
        || name.contains(QLatin1String("UnknownProperty")))
        return AXError::attributeUnsupported;
    if (isUnanswered(reply))
        return AXError::cannotComplete;
    return AXError::failure;
}

// The error of a reply that is not one, or success.
AXError failureOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return AXError::success;
    return reply.type() == QDBusMessage::ErrorMessage ? errorOf(reply) : AXError::failure;
}

// AT-SPI counts characters (code points); the layer counts UTF-16 units.
qint64 utf16FromCharacters(const QString& text, qint64 characters)
{
    qint64 units = 0;
    for (qint64 c = 0; c < characters && units < text.size(); ++c)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units;
}

// Web documents put each embedded object (a paragraph, a link, a form field) in their parent's
// text as one object-replacement character; the object's own text holds its words.
constexpr char32_t objectReplacement = 0xFFFC;

// An object reference as AT-SPI sends it, (bus name, path); an object of the same application
// may come with an empty bus name.
std::optional<AccessibleAddress> addressOf(const QDBusMessage& reply, const QString& sameBus)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    QString bus;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> bus >> path;
    argument.endStructure();
    const AccessibleAddress address{bus.isEmpty() ? sameBus : bus, path.path()};
    if (address.isNull() || address.path == QLatin1String("/org/a11y/atspi/null"))
        return std::nullopt;
    return address;
}

// The characters (code points) in the first `units` UTF-16 units of the text.
qint64 charactersFromUtf16(const QString& text, qint64 units)
{
    qint64 characters = 0;
    for (qint64 u = 0; u < units && u < text.size(); ++characters)
        u += (text.at(u).isHighSurrogate() && u + 1 < text.size()) ? 2 : 1;
    return characters;
}

// A state set as AT-SPI sends it: bit n of word n / 32.
struct States {
    quint32 words[2] = {0, 0};
    bool has(AtspiStateType state) const
    {
        const int bit = int(state);
        return bit >= 0 && bit < 64 && (words[bit / 32] >> (bit % 32)) & 1u;
    }
};

} // namespace

class AtspiBackgroundReader::Worker final : public QObject {
public:
    Worker(QString address, int timeoutMs, std::shared_ptr<std::atomic<bool>> stopping,
           std::shared_ptr<const std::atomic<quint64>> inputs)
        : m_address(std::move(address)), m_timeoutMs(timeoutMs), m_stopping(std::move(stopping)),
          m_inputs(std::move(inputs))
    {
    }
    ~Worker() override
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_name);
    }

    // `inputs`: the user's inputs noted when the request was made.
    QList<Answer> answer(const Request& request, quint64 inputs)
    {
        m_silent.clear();
        m_requestSelection.reset();
        m_inputsAtRequest = inputs;
        if (request.epoch != m_epoch || !m_keptAge.isValid() || m_keptAge.elapsed() >= keptMs) {
            forgetKept();
            m_epoch = request.epoch;
            m_keptAge.start();
        }
        QList<Answer> answers;
        if (!connect()) {
            for (qsizetype i = 0; i < request.attributes.size() + request.queries.size(); ++i)
                answers.append(failure(AXError::cannotComplete));
            return answers;
        }
        // A vanished object answers nothing; its states say so at once.
        States states;
        const AXError stateError = statesOf(request.object, states);
        for (const QString& attribute : request.attributes) {
            if (stateError != AXError::success || states.has(ATSPI_STATE_DEFUNCT)) {
                answers.append(failure(stateError == AXError::success ? AXError::invalidElement : stateError));
                continue;
            }
            answers.append(answerOne(request, states, attribute));
        }
        for (const Query& query : request.queries) {
            if (stateError != AXError::success || states.has(ATSPI_STATE_DEFUNCT)) {
                answers.append(failure(stateError == AXError::success ? AXError::invalidElement : stateError));
                continue;
            }
            answers.append(query.kind == Query::Kind::settable ? settable(request.object, states, query.attribute)
                                                                : boundsForRange(request.object, query.range));
        }
        return answers;
    }

    std::optional<QList<Application>> applications()
    {
        m_silent.clear();
        if (!connect())
            return std::nullopt;
        const QDBusMessage reply =
            call({QStringLiteral("org.a11y.atspi.Registry"), rootPath}, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        QList<Application> found;
        const QDBusArgument children = reply.arguments().constFirst().value<QDBusArgument>();
        children.beginArray();
        while (!children.atEnd()) {
            QString bus;
            QDBusObjectPath path;
            children.beginStructure();
            children >> bus >> path;
            children.endStructure();
            found.append({bus, 0});
        }
        children.endArray();
        // The bus daemon tells each connection's process, as it does for the main thread.
        for (Application& application : found) {
            if (m_stopping->load())
                return std::nullopt;
            QDBusMessage ask = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
            ask << application.bus;
            const QDBusMessage pid = m_bus->call(ask, QDBus::Block, m_timeoutMs);
            if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty())
                application.pid = pid_t(pid.arguments().constFirst().toUInt());
        }
        return found;
    }

    AXError write(const Write& write)
    {
        m_silent.clear();
        // What was read before the write no longer holds, nor what is read during it.
        forgetKept();
        const auto forgetAfter = qScopeGuard([this] { forgetKept(); });
        if (!connect())
            return AXError::cannotComplete;
        const bool selected = write.attribute == QLatin1String(ax::selectedText);
        if (!selected && write.attribute != QLatin1String(ax::value))
            return AXError::attributeUnsupported;
        const AccessibleAddress& object = write.object;
        States states;
        if (const AXError error = statesOf(object, states); error != AXError::success)
            return error;
        if (states.has(ATSPI_STATE_DEFUNCT))
            return AXError::invalidElement;
        QStringList interfaces;
        if (const AXError error = interfacesOf(object, interfaces); error != AXError::success)
            return error;
        // Text that is shown but cannot be edited through accessibility goes in by a paste.
        if (!interfaces.contains(textInterface) || !interfaces.contains(editableTextInterface)
            || !states.has(ATSPI_STATE_EDITABLE))
            return AXError::attributeUnsupported;
        QString before;
        if (const AXError error = textOf(object, before); error != AXError::success)
            return error;
        const QByteArray utf8 = write.text.toUtf8();
        if (!selected) {
            if (const AXError error = callTrue(object, editableTextInterface, QStringLiteral("SetTextContents"),
                                               {write.text});
                error != AXError::success)
                return error;
            return showsText(object, write.text) ? AXError::success : AXError::cannotComplete;
        }

        // Replace the selected characters and leave the caret after the new text.
        int start = 0;
        int end = 0;
        if (const AXError error = selectedRange(object, start, end); error != AXError::success)
            return error;
        if (end > start) {
            if (const AXError error = callTrue(object, editableTextInterface, QStringLiteral("DeleteText"), {start, end});
                error != AXError::success)
                return error;
        }
        if (!utf8.isEmpty()) {
            if (const AXError error = callTrue(object, editableTextInterface, QStringLiteral("InsertText"),
                                               {start, write.text, int(utf8.size())});
                error != AXError::success)
                return error;
        }
        // Some applications answer these calls as done and change nothing, or move only the
        // caret: the write counts only when the text shows the replacement. Only then does the
        // caret go after the new text: moved before, it would take away the selection that the
        // paste made instead is to replace, and the selection given back below may show in a
        // browser's page (its own process) only after that paste.
        const QString expected = before.left(utf16FromCharacters(before, start)) + write.text
            + before.mid(utf16FromCharacters(before, end));
        if (showsText(object, expected)) {
            const int inserted = int(write.text.toUcs4().size());
            call(object, textInterface, QStringLiteral("SetCaretOffset"), {start + inserted});
            return AXError::success;
        }
        // Untouched text gets its selection back, so that a paste still replaces it.
        QString now;
        if (textOf(object, now) == AXError::success && now == before && end > start) {
            const QDBusMessage count = call(object, textInterface, QStringLiteral("GetNSelections"));
            if (failureOf(count) == AXError::success && count.arguments().constFirst().toInt() > 0)
                call(object, textInterface, QStringLiteral("SetSelection"), {0, start, end});
            else
                call(object, textInterface, QStringLiteral("AddSelection"), {start, end});
        }
        return AXError::cannotComplete;
    }

private:
    bool connect()
    {
        if (m_connected)
            return true;
        if (m_address.isEmpty())
            return false;
        m_name = QStringLiteral("quorbel-atspi-background-%1").arg(++connectionSerial);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_name));
        m_connected = m_bus->isConnected();
        return m_connected;
    }

    // One call. An application that let a call of this request run out of time is not asked
    // again within it: a walk through its objects would otherwise wait once for each. Nothing
    // is asked once the reader is going away.
    QDBusMessage call(const AccessibleAddress& object, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {})
    {
        if (m_stopping->load())
            return QDBusMessage::createError(noReply, QStringLiteral("the reader is going away"));
        if (m_silent.contains(object.bus))
            return QDBusMessage::createError(noReply, QStringLiteral("the application did not answer"));
        QDBusMessage message = QDBusMessage::createMethodCall(object.bus, object.path, interface, method);
        message.setArguments(arguments);
        QDBusMessage reply = m_bus->call(message, QDBus::Block, m_timeoutMs);
        if (isUnanswered(reply)) {
            QLOG_DEBUG(QStringLiteral("An application did not answer %1 within %2 ms; it is not asked again in this request")
                           .arg(method)
                           .arg(m_timeoutMs));
            m_silent.insert(object.bus);
        }
        return reply;
    }

    // A call whose answer is a truth value: a false one is a failure.
    AXError callTrue(const AccessibleAddress& object, const QString& interface, const QString& method,
                     const QList<QVariant>& arguments)
    {
        const QDBusMessage reply = call(object, interface, method, arguments);
        if (const AXError error = failureOf(reply); error != AXError::success)
            return error;
        return reply.arguments().constFirst().toBool() ? AXError::success : AXError::failure;
    }

    QDBusVariant property(const AccessibleAddress& object, const QString& interface, const QString& name,
                          AXError& error)
    {
        const QDBusMessage reply = call(object, propertiesInterface, QStringLiteral("Get"), {interface, name});
        error = failureOf(reply);
        return error == AXError::success ? reply.arguments().constFirst().value<QDBusVariant>() : QDBusVariant();
    }

    static QString keyOf(const AccessibleAddress& object) { return object.bus + QLatin1Char('\n') + object.path; }

    void forgetKept()
    {
        m_keptStates.clear();
        m_keptInterfaces.clear();
        m_keptRoles.clear();
    }

    AXError interfacesOf(const AccessibleAddress& object, QStringList& interfaces)
    {
        if (const auto kept = m_keptInterfaces.constFind(keyOf(object)); kept != m_keptInterfaces.cend()) {
            interfaces = *kept;
            return AXError::success;
        }
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetInterfaces"));
        if (const AXError error = failureOf(reply); error != AXError::success)
            return error;
        interfaces = qdbus_cast<QStringList>(reply.arguments().constFirst());
        m_keptInterfaces.insert(keyOf(object), interfaces);
        return AXError::success;
    }

    AXError textOf(const AccessibleAddress& object, QString& text)
    {
        const QDBusMessage reply = call(object, textInterface, QStringLiteral("GetText"), {0, -1});
        if (const AXError error = failureOf(reply); error != AXError::success)
            return error;
        text = reply.arguments().constFirst().toString();
        return AXError::success;
    }

    // The first selection's character range (start before end), or an empty range at the caret.
    AXError selectedRange(const AccessibleAddress& object, int& start, int& end)
    {
        const QDBusMessage count = call(object, textInterface, QStringLiteral("GetNSelections"));
        if (const AXError error = failureOf(count); error != AXError::success)
            return error;
        if (count.arguments().constFirst().toInt() > 0) {
            const QDBusMessage range = call(object, textInterface, QStringLiteral("GetSelection"), {0});
            if (const AXError error = failureOf(range); error != AXError::success)
                return error;
            if (range.arguments().size() < 2)
                return AXError::failure;
            const int a = range.arguments().at(0).toInt();
            const int b = range.arguments().at(1).toInt();
            start = std::min(a, b);
            end = std::max(a, b);
            return AXError::success;
        }
        AXError error = AXError::success;
        const QDBusVariant caret = property(object, textInterface, QStringLiteral("CaretOffset"), error);
        if (error != AXError::success)
            return error;
        start = end = caret.variant().toInt();
        return AXError::success;
    }

    // Whether the text reads `expected`, now or within the confirmation time: applications that
    // edit on another thread or process show the change a little later.
    bool showsText(const AccessibleAddress& object, const QString& expected)
    {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            QString now;
            const AXError error = textOf(object, now);
            if (error == AXError::success && now == expected)
                return true;
            if (error == AXError::cannotComplete || clock.elapsed() >= writeConfirmationMs || m_stopping->load())
                return false;
            QThread::msleep(20);
        }
    }

    AXError statesOf(const AccessibleAddress& object, States& states)
    {
        if (const auto kept = m_keptStates.constFind(keyOf(object)); kept != m_keptStates.cend()) {
            states = *kept;
            return AXError::success;
        }
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return reply.type() == QDBusMessage::ErrorMessage ? errorOf(reply) : AXError::failure;
        const QVariant value = reply.arguments().constFirst();
        QList<uint> words;
        if (value.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            argument.beginArray();
            while (!argument.atEnd()) {
                uint word = 0;
                argument >> word;
                words.append(word);
            }
            argument.endArray();
        } else {
            words = value.value<QList<uint>>();
        }
        for (qsizetype i = 0; i < 2 && i < words.size(); ++i)
            states.words[i] = words[i];
        m_keptStates.insert(keyOf(object), states);
        return AXError::success;
    }

    std::optional<AtspiRole> roleOf(const AccessibleAddress& object, AXError& error)
    {
        if (const auto kept = m_keptRoles.constFind(keyOf(object)); kept != m_keptRoles.cend())
            return *kept;
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetRole"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            error = reply.type() == QDBusMessage::ErrorMessage ? errorOf(reply) : AXError::failure;
            return std::nullopt;
        }
        const AtspiRole role = AtspiRole(reply.arguments().constFirst().toUInt());
        m_keptRoles.insert(keyOf(object), role);
        return role;
    }

    std::optional<QString> nameOf(const AccessibleAddress& object, AXError& error)
    {
        const QDBusMessage reply = call(object, propertiesInterface, QStringLiteral("Get"),
                                        {accessibleInterface, QStringLiteral("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            error = reply.type() == QDBusMessage::ErrorMessage ? errorOf(reply) : AXError::failure;
            return std::nullopt;
        }
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    // The object's children in order; an object of the same application is named by its path
    // alone and sent with the bus name of the application.
    QList<AccessibleAddress> childrenOf(const AccessibleAddress& object)
    {
        QList<AccessibleAddress> children;
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return children;
        const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString bus;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> bus >> path;
            argument.endStructure();
            children.append({bus.isEmpty() ? object.bus : bus, path.path()});
        }
        argument.endArray();
        return children;
    }

    Answer answerOne(const Request& request, const States& states, const QString& attribute)
    {
        AXError error = AXError::success;
        if (attribute == QLatin1String(ax::role) || attribute == QLatin1String("AXSubrole")) {
            const std::optional<AtspiRole> role = roleOf(request.object, error);
            if (!role)
                return failure(error);
            if (attribute == QLatin1String(ax::role))
                return answerWith(&Answer::string, X11Accessibility::roleName(*role, states.has(ATSPI_STATE_MULTI_LINE)));
            if (*role == ATSPI_ROLE_PASSWORD_TEXT)
                return answerWith(&Answer::string, QStringLiteral("AXSecureTextField"));
            return failure(AXError::noValue);
        }
        if (attribute == QLatin1String(ax::title)) {
            const std::optional<QString> title = nameOf(request.object, error);
            if (!title)
                return failure(error);
            return answerWith(&Answer::string, *title);
        }
        if (attribute == QLatin1String(ax::value)) {
            // The text of an object that has text; else the number of one that has a value.
            QStringList interfaces;
            if (const AXError failed = interfacesOf(request.object, interfaces); failed != AXError::success)
                return failure(failed);
            if (interfaces.contains(textInterface)) {
                QString text;
                if (const AXError failed = textOf(request.object, text); failed != AXError::success)
                    return failure(failed);
                return answerWith(&Answer::string, text);
            }
            if (!interfaces.contains(valueInterface))
                return failure(AXError::attributeUnsupported);
            const QDBusVariant current = property(request.object, valueInterface, QStringLiteral("CurrentValue"), error);
            if (error != AXError::success)
                return failure(error);
            return answerWith(&Answer::number, current.variant().toDouble());
        }
        if (attribute == QLatin1String(ax::selectedText) || attribute == QLatin1String(ax::selectedTextRange))
            return selection(request.object, attribute == QLatin1String(ax::selectedText));
        const bool isApplication = request.object.path == rootPath;
        if (attribute == QLatin1String(ax::focusedWindow)) {
            // Only an application has a focused window: its active one.
            if (!isApplication)
                return failure(AXError::attributeUnsupported);
            if (const std::optional<AccessibleAddress> window = activeWindowOf(request.object))
                return answerWith(&Answer::object, *window);
            return failure(AXError::noValue);
        }
        if (attribute == QLatin1String(ax::focusedUIElement)) {
            if (!isApplication)
                return failure(AXError::attributeUnsupported);
            std::optional<AccessibleAddress> focused = focusedIn(request);
            std::optional<FocusSelection> seen;
            if (request.catchUp && isBrowser(request.object)) {
                // Asked again while stale; nothing of a stale answer is kept.
                const CatchUp& catchUp = *request.catchUp;
                const auto browserAnswer = [](const FocusSelection& selection) {
                    return X11Accessibility::BrowserAnswer{selection.path, selection.start, selection.end,
                                                           selection.inputSerial};
                };
                const std::optional<X11Accessibility::BrowserAnswer> before =
                    catchUp.before ? std::optional(browserAnswer(*catchUp.before)) : std::nullopt;
                QElapsedTimer clock;
                clock.start();
                // A browser that turned its accessibility on after it had started (one started
                // before the desktop's accessibility was on) knows neither the user's focus nor
                // the caret: the document it names as focused has no caret at all, however long
                // it is given. Once a whole settling time went by on such an answer, the browser
                // is taken at its word: the same answer is read on at once (the selection is then
                // copied), until the browser shows a caret again.
                const QString& bus = request.object.bus;
                const auto showsNoCaret = [this, &focused, &seen] {
                    QStringList interfaces;
                    return focused && seen->start < 0 && interfacesOf(*focused, interfaces) == AXError::success
                        && interfaces.contains(textInterface);
                };
                seen = selectionOf(focused, catchUp.inputSerial);
                bool stale = X11Accessibility::isStale(before, browserAnswer(*seen), catchUp.inputSelects);
                const bool noCaretAsBefore = stale && m_showedNoCaret.contains(bus) && showsNoCaret();
                if (noCaretAsBefore)
                    stale = false;
                bool overtaken = false;
                while (stale && std::chrono::steady_clock::now() < catchUp.until && !m_stopping->load()
                       && !m_silent.contains(bus)
                       && !(overtaken = m_inputs->load(std::memory_order_relaxed) != m_inputsAtRequest)) {
                    QThread::msleep(X11Accessibility::askAgainAfterMs);
                    // Asked again, nothing of the stale answer is kept.
                    forgetKept();
                    focused = focusedIn(request);
                    seen = selectionOf(focused, catchUp.inputSerial);
                    stale = X11Accessibility::isStale(before, browserAnswer(*seen), catchUp.inputSelects);
                }
                if (seen->start >= 0)
                    m_showedNoCaret.remove(bus);
                if (noCaretAsBefore) {
                    QLOG_DEBUG(QStringLiteral("The browser shows no caret, as before: its answer is taken at once"));
                } else if (stale && !overtaken && std::chrono::steady_clock::now() >= catchUp.until && showsNoCaret()) {
                    m_showedNoCaret.insert(bus);
                    QLOG_DEBUG(QStringLiteral("The browser showed no caret for %1 ms after the input: it is not waited "
                                              "for while it shows none")
                                   .arg(clock.elapsed()));
                } else if (stale && overtaken)
                    QLOG_DEBUG(QStringLiteral("A newer input came %1 ms into the browser's catch-up: its answer is "
                                              "taken as it stands, and the newer input is read")
                                   .arg(clock.elapsed()));
                else if (stale)
                    QLOG_DEBUG(QStringLiteral("The browser had not caught up with the input after %1 ms; its answer is "
                                              "taken as it stands")
                                   .arg(clock.elapsed()));
            }
            if (!focused)
                return failure(AXError::noValue);
            Answer answer = answerWith(&Answer::object, *focused);
            answer.focusSelection = seen;
            return answer;
        }
        return failure(AXError::attributeUnsupported);
    }

    template <class T>
    static Answer answerWith(std::optional<T> Answer::*field, T value)
    {
        Answer answer;
        answer.*field = std::move(value);
        return answer;
    }

    static Answer failure(AXError error)
    {
        Answer answer;
        answer.error = error;
        return answer;
    }

    // Whether the attribute can be written: text attributes of an element that takes text.
    Answer settable(const AccessibleAddress& object, const States& states, const QString& attribute)
    {
        Answer answer;
        if (attribute == QLatin1String(ax::role) || attribute == QLatin1String(ax::title)) {
            answer.boolean = false;
            return answer;
        }
        const bool value = attribute == QLatin1String(ax::value);
        if (!value && attribute != QLatin1String(ax::selectedText) && attribute != QLatin1String(ax::selectedTextRange))
            return failure(AXError::attributeUnsupported);
        QStringList interfaces;
        if (const AXError error = interfacesOf(object, interfaces); error != AXError::success)
            return failure(error);
        const bool text = interfaces.contains(textInterface);
        // An element with a number and no text has a value, and it is not written as text.
        if (!text && !(value && interfaces.contains(valueInterface)))
            return failure(AXError::attributeUnsupported);
        // The state says whether the element takes text; one that offers no accessible way to
        // write takes it by a paste.
        answer.boolean = attribute == QLatin1String(ax::selectedTextRange) ? text
                                                                           : text && states.has(ATSPI_STATE_EDITABLE);
        return answer;
    }

    // The box of a character range (UTF-16 units) in root coordinates, as the read on the spot
    // gives it: through the words of embedded objects in the range, with the boxes asked again
    // for a little while when a browser laying out in another process has none yet.
    Answer boundsForRange(const AccessibleAddress& object, const TextRange& range)
    {
        if (range.location < 0 || range.length < 0)
            return failure(AXError::illegalArgument);
        QStringList interfaces;
        if (const AXError error = interfacesOf(object, interfaces); error != AXError::success)
            return failure(error);
        if (!interfaces.contains(textInterface))
            return failure(AXError::parameterizedAttributeUnsupported);
        // Characters never outnumber UTF-16 units, so this prefix covers the range.
        const qint64 endUnits = range.location + range.length;
        const QDBusMessage reply = call(object, textInterface, QStringLiteral("GetText"), {0, int(endUnits)});
        if (const AXError error = failureOf(reply); error != AXError::success)
            return failure(error);
        const QString prefix = reply.arguments().constFirst().toString();
        const int start = int(charactersFromUtf16(prefix, range.location));
        const int end = int(charactersFromUtf16(prefix, endUnits));
        Answer answer;
        if (prefix.mid(range.location, range.length).contains(QChar(objectReplacement))) {
            Contents contents;
            collectRange(object, start, end, contents, true, 0);
            for (int retry = 0; (contents.boxes.isEmpty() || !contents.settled) && retry < boxRetries && !m_stopping->load();
                 ++retry) {
                QThread::msleep(boxRetryIntervalMs);
                contents = {};
                collectRange(object, start, end, contents, true, 0);
            }
            if (contents.boxes.isEmpty())
                return failure(AXError::noValue);
            QRectF united;
            for (const QRectF& box : std::as_const(contents.boxes))
                united = united.isNull() ? box : united.united(box);
            answer.rect = united;
            return answer;
        }
        if (end <= start) {
            // A caret: its box has no width, which callers take as no selection to show.
            const QDBusMessage extents = call(object, textInterface, QStringLiteral("GetRangeExtents"),
                                              {start, end, uint(ATSPI_COORD_TYPE_SCREEN)});
            if (const AXError error = failureOf(extents); error != AXError::success)
                return failure(error);
            answer.rect = rectOf(extents).value_or(QRectF());
            return answer;
        }
        bool settled = true;
        const bool whole = rangeBoxIsWhole(object);
        QRectF root = rangeBox(object, start, end, &settled, whole);
        for (int retry = 0; (root.isEmpty() || !settled) && retry < boxRetries && !m_stopping->load(); ++retry) {
            QThread::msleep(boxRetryIntervalMs);
            settled = true;
            root = rangeBox(object, start, end, &settled, whole);
        }
        answer.rect = root.isEmpty() ? QRectF() : root;
        return answer;
    }

    // A box as extents calls send it: x, y, width, height.
    static std::optional<QRectF> rectOf(const QDBusMessage& reply)
    {
        if (failureOf(reply) != AXError::success || reply.arguments().size() < 4)
            return std::nullopt;
        const QList<QVariant> a = reply.arguments();
        return QRectF(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
    }

    // The box of the characters [start, end); empty when the application cannot tell. Some
    // applications answer a range's extents with the box of one character, or nothing for a
    // range that ends at the end of the text: the boxes of its first and last characters are
    // taken in as well, unless the range's box is known to hold them all (`rangeIsWhole`).
    // `settled` turns false when the first character, a visible one, has no box yet.
    QRectF rangeBox(const AccessibleAddress& object, int start, int end, bool* settled, bool rangeIsWhole)
    {
        QRectF box;
        const auto add = [&box](const std::optional<QRectF>& r) {
            const bool valid = r && r->width() > 0 && r->height() > 0;
            if (valid)
                box = box.isEmpty() ? *r : box.united(*r);
            return valid;
        };
        if (end <= start)
            return box;
        const uint screen = uint(ATSPI_COORD_TYPE_SCREEN);
        if (add(rectOf(call(object, textInterface, QStringLiteral("GetRangeExtents"), {start, end, screen})))
            && rangeIsWhole)
            return box;
        const bool firstShown =
            add(rectOf(call(object, textInterface, QStringLiteral("GetCharacterExtents"), {start, screen})));
        if (end - 1 > start)
            add(rectOf(call(object, textInterface, QStringLiteral("GetCharacterExtents"), {end - 1, screen})));
        if (!firstShown && settled) {
            const QDBusMessage first = call(object, textInterface, QStringLiteral("GetText"), {start, start + 1});
            const QString character = failureOf(first) == AXError::success ? first.arguments().constFirst().toString()
                                                                            : QString();
            if (character.isEmpty() || !character.at(0).isSpace())
                *settled = false;
        }
        return box;
    }

    // Whether the application answers a range's box with the union of its characters' boxes:
    // GTK 3 does. Asked once per application and request.
    bool rangeBoxIsWhole(const AccessibleAddress& object)
    {
        // An application's toolkit does not change while it runs: asked once per application.
        if (const auto known = m_rangeBoxIsWhole.constFind(object.bus); known != m_rangeBoxIsWhole.cend())
            return *known;
        const AccessibleAddress root{object.bus, rootPath};
        AXError error = AXError::success;
        const QString toolkit =
            property(root, applicationInterface, QStringLiteral("ToolkitName"), error).variant().toString();
        if (error != AXError::success)
            return false;
        bool whole = false;
        if (toolkit.compare(QLatin1String("gtk"), Qt::CaseInsensitive) == 0) {
            const QString version = property(root, applicationInterface, QStringLiteral("Version"), error).variant().toString();
            if (error != AXError::success)
                return false;
            whole = version.startsWith(QLatin1String("3."));
        }
        m_rangeBoxIsWhole.insert(object.bus, whole);
        return whole;
    }

    // The selected text (empty at a caret), or the selected range in UTF-16 units.
    Answer selection(const AccessibleAddress& object, bool wantText)
    {
        QStringList interfaces;
        if (const AXError failed = interfacesOf(object, interfaces); failed != AXError::success)
            return failure(failed);
        if (!interfaces.contains(textInterface))
            return failure(AXError::attributeUnsupported);
        // The selected text and its range asked in one request are one read of the selection.
        if (!m_requestSelection || m_requestSelection->object != object) {
            RequestSelection read{object};
            if (const AXError failed = selectedRange(object, read.start, read.end); failed != AXError::success)
                return failure(failed);
            // Read with all the text before it: the range counts UTF-16 units from the start.
            const QDBusMessage reply = call(object, textInterface, QStringLiteral("GetText"), {0, read.end});
            if (const AXError failed = failureOf(reply); failed != AXError::success)
                return failure(failed);
            read.prefix = reply.arguments().constFirst().toString();
            m_requestSelection = read;
        }
        const int start = m_requestSelection->start;
        const int end = m_requestSelection->end;
        const QString prefix = m_requestSelection->prefix;
        const qint64 location = utf16FromCharacters(prefix, start);
        if (!wantText)
            return answerWith(&Answer::range, TextRange{location, qint64(prefix.size()) - location});
        if (end <= start)
            return answerWith(&Answer::string, QString());
        Contents contents;
        collectChunk(object, start, prefix.mid(location), contents, false, 0);
        Answer answer;
        answer.string = contents.text.remove(QChar(objectReplacement));
        return answer;
    }

    // What a character range covers once every embedded object in it is replaced by the part of
    // its own text that the range takes: the words, and the boxes they occupy (root coordinates).
    struct Contents {
        QString text;
        QList<QRectF> boxes;
        bool settled = true; // see rangeBox
    };

    void collectRange(const AccessibleAddress& object, int start, int end, Contents& out, bool wantBoxes, int depth)
    {
        if (end <= start)
            return;
        const QDBusMessage reply = call(object, textInterface, QStringLiteral("GetText"), {start, end});
        if (failureOf(reply) != AXError::success)
            return;
        collectChunk(object, start, reply.arguments().constFirst().toString(), out, wantBoxes, depth);
    }

    // The same for the characters of `chunk`, already read, which start at `start`. An embedded
    // object inside the range counts whole; one at either end counts with its own selection,
    // since the range reaches into it only that far (a selection that starts in the middle of a
    // paragraph).
    void collectChunk(const AccessibleAddress& object, int start, const QString& chunk, Contents& out, bool wantBoxes,
                      int depth)
    {
        const QList<uint> characters = chunk.toUcs4();
        const int end = start + int(characters.size());
        int runStart = start;
        const auto flush = [&](int runEnd) {
            if (runEnd <= runStart)
                return;
            out.text += QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + (runStart - start),
                                          runEnd - runStart);
            if (!wantBoxes)
                return;
            const QRectF box = rangeBox(object, runStart, runEnd, &out.settled, false);
            if (!box.isEmpty())
                out.boxes.append(box);
        };
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (characters[i] != objectReplacement)
                continue;
            const int offset = start + int(i);
            flush(offset);
            runStart = offset + 1;
            const std::optional<AccessibleAddress> child = depth < 32 ? embeddedObjectAt(object, offset) : std::nullopt;
            if (!child)
                continue;
            QStringList interfaces;
            if (interfacesOf(*child, interfaces) != AXError::success || !interfaces.contains(textInterface))
                continue;
            AXError error = AXError::success;
            int from = 0;
            int to = property(*child, textInterface, QStringLiteral("CharacterCount"), error).variant().toInt();
            if (error != AXError::success)
                continue;
            if (offset == start || offset == end - 1) {
                const QDBusMessage count = call(*child, textInterface, QStringLiteral("GetNSelections"));
                if (failureOf(count) == AXError::success && count.arguments().constFirst().toInt() > 0) {
                    const QDBusMessage range = call(*child, textInterface, QStringLiteral("GetSelection"), {0});
                    if (failureOf(range) == AXError::success && range.arguments().size() >= 2) {
                        const int a = range.arguments().at(0).toInt();
                        const int b = range.arguments().at(1).toInt();
                        from = std::min(a, b);
                        to = std::max(a, b);
                    }
                }
            }
            Contents inner;
            collectRange(*child, from, to, inner, wantBoxes, depth + 1);
            if (inner.text.isEmpty() && inner.boxes.isEmpty())
                continue;
            if (!out.text.isEmpty() && !out.text.endsWith(QLatin1Char('\n')) && startsOwnLine(*child))
                out.text += QLatin1Char('\n');
            out.text += inner.text;
            out.boxes += inner.boxes;
            out.settled = out.settled && inner.settled;
        }
        flush(end);
    }

    // The object standing at `offset` of a hypertext's text.
    std::optional<AccessibleAddress> embeddedObjectAt(const AccessibleAddress& object, int offset)
    {
        const QDBusMessage index = call(object, hypertextInterface, QStringLiteral("GetLinkIndex"), {offset});
        if (failureOf(index) != AXError::success || index.arguments().constFirst().toInt() < 0)
            return std::nullopt;
        const std::optional<AccessibleAddress> link = addressOf(
            call(object, hypertextInterface, QStringLiteral("GetLink"), {index.arguments().constFirst().toInt()}),
            object.bus);
        if (!link)
            return std::nullopt;
        return addressOf(call(*link, hyperlinkInterface, QStringLiteral("GetObject"), {0}), object.bus);
    }

    // Whether an embedded object starts a line of its own (a paragraph, a heading, a list item)
    // rather than running on in its parent's line (a link, a bit of emphasis).
    bool startsOwnLine(const AccessibleAddress& object)
    {
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetAttributes"));
        if (failureOf(reply) == AXError::success) {
            const QMap<QString, QString> attributes =
                qdbus_cast<QMap<QString, QString>>(reply.arguments().constFirst());
            if (const auto display = attributes.constFind(QStringLiteral("display")); display != attributes.cend())
                return !display->startsWith(QLatin1String("inline"));
        }
        AXError error = AXError::success;
        switch (roleOf(object, error).value_or(ATSPI_ROLE_INVALID)) {
        case ATSPI_ROLE_LINK:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_IMAGE:
        case ATSPI_ROLE_MARK:
        case ATSPI_ROLE_SUBSCRIPT:
        case ATSPI_ROLE_SUPERSCRIPT:
        case ATSPI_ROLE_CONTENT_INSERTION:
        case ATSPI_ROLE_CONTENT_DELETION: return false;
        default: return true;
        }
    }

    // Browsers keep their pages in other processes and may tell their accessibility side of an
    // input a moment later. The toolkit's name is kept per application.
    bool isBrowser(const AccessibleAddress& application)
    {
        if (const auto known = m_toolkits.constFind(application.bus); known != m_toolkits.cend())
            return *known == QLatin1String("Gecko") || *known == QLatin1String("Chromium");
        AXError error = AXError::success;
        const QString toolkit =
            property({application.bus, rootPath}, applicationInterface, QStringLiteral("ToolkitName"), error)
                .variant()
                .toString();
        if (error != AXError::success)
            return false;
        m_toolkits.insert(application.bus, toolkit);
        return toolkit == QLatin1String("Gecko") || toolkit == QLatin1String("Chromium");
    }

    // The object's selection (or caret) as a browser's answer.
    FocusSelection selectionOf(const std::optional<AccessibleAddress>& object, quint64 inputSerial)
    {
        FocusSelection selection;
        selection.inputSerial = inputSerial;
        if (!object)
            return selection;
        selection.path = object->path;
        QStringList interfaces;
        if (interfacesOf(*object, interfaces) != AXError::success || !interfaces.contains(textInterface))
            return selection;
        int start = 0;
        int end = 0;
        if (selectedRange(*object, start, end) == AXError::success) {
            selection.start = start;
            selection.end = end;
        }
        return selection;
    }

    std::optional<AccessibleAddress> activeWindowOf(const AccessibleAddress& application)
    {
        for (const AccessibleAddress& window : childrenOf(application)) {
            States states;
            if (statesOf(window, states) == AXError::success && states.has(ATSPI_STATE_ACTIVE))
                return window;
        }
        return std::nullopt;
    }

    // The object last announced as focused while it still has the focus; else the innermost
    // focused object of an active window, found by a walk through what is shown, within bounds;
    // else the object last announced, as the read on the spot answers. Of that, the object that
    // holds the selection (see selectionHolder).
    std::optional<AccessibleAddress> focusedIn(const Request& request)
    {
        if (!request.heardFocus.isNull()) {
            States states;
            if (statesOf(request.heardFocus, states) == AXError::success && states.has(ATSPI_STATE_FOCUSED)
                && !states.has(ATSPI_STATE_DEFUNCT)) {
                // A focus event may name a container that passes the keys on to a focused
                // element inside it (a document's panel): the text is that element's.
                QStringList interfaces;
                if (interfacesOf(request.heardFocus, interfaces) == AXError::success
                    && !interfaces.contains(textInterface)) {
                    if (const std::optional<AccessibleAddress> inner = innermostFocused(request.heardFocus))
                        return selectionHolder(*inner);
                }
                return selectionHolder(request.heardFocus);
            }
        }
        // Where the last walk found the focus, while its window is still the active one and it
        // still has the focus (a focus moved further in is looked for below it): an application
        // that announced no focus (one whose focus was set before the program listened) is not
        // walked through, window and all, at every read.
        const QString& bus = request.object.bus;
        if (const auto found = m_foundFocus.constFind(bus); found != m_foundFocus.cend()) {
            const FoundFocus focus = *found;
            m_foundFocus.erase(found);
            States windowStates;
            States states;
            if (statesOf(focus.window, windowStates) == AXError::success && windowStates.has(ATSPI_STATE_ACTIVE)
                && statesOf(focus.object, states) == AXError::success && states.has(ATSPI_STATE_FOCUSED)
                && !states.has(ATSPI_STATE_DEFUNCT)) {
                if (const std::optional<AccessibleAddress> inner = innermostFocused(focus.object)) {
                    m_foundFocus.insert(bus, {focus.window, *inner});
                    return selectionHolder(*inner);
                }
            }
        }
        for (const AccessibleAddress& window : childrenOf(request.object)) {
            States states;
            if (statesOf(window, states) != AXError::success || !states.has(ATSPI_STATE_ACTIVE))
                continue;
            if (const std::optional<AccessibleAddress> found = innermostFocused(window)) {
                m_foundFocus.insert(bus, {window, *found});
                return selectionHolder(*found);
            }
        }
        // A toolkit that marks no object of its active window as focused (a Qt program whose
        // second window was activated by a click) still has its text where it last said.
        if (!request.heardFocus.isNull())
            return selectionHolder(request.heardFocus);
        return std::nullopt;
    }

    // The innermost object under `root` (itself included) with the focus state: toolkits mark
    // the whole chain, and the object that takes the keys is the last of them in document order.
    std::optional<AccessibleAddress> innermostFocused(const AccessibleAddress& root)
    {
        constexpr int maxDepth = 32;
        constexpr int maxVisits = 800;
        int visits = 0;
        std::optional<AccessibleAddress> found;
        // Depth first, children in order: the last focused object met is the innermost.
        QList<std::pair<AccessibleAddress, int>> stack{{root, 0}};
        while (!stack.isEmpty() && ++visits <= maxVisits) {
            const auto [node, depth] = stack.takeLast();
            States states;
            if (statesOf(node, states) != AXError::success || (depth > 0 && !states.has(ATSPI_STATE_SHOWING)))
                continue;
            if (states.has(ATSPI_STATE_FOCUSED))
                found = node;
            if (depth >= maxDepth)
                continue;
            const QList<AccessibleAddress> children = childrenOf(node);
            for (auto child = children.crbegin(); child != children.crend(); ++child)
                stack.append({*child, depth + 1});
        }
        return found;
    }

    // A web document keeps the focus while its selection lies in one paragraph or text field,
    // where it shows only as one object-replacement character: the object that holds the
    // selection is the one to read, bound and write.
    AccessibleAddress selectionHolder(const AccessibleAddress& focused)
    {
        AccessibleAddress holder = focused;
        for (int depth = 0; depth < 32; ++depth) {
            QStringList interfaces;
            if (interfacesOf(holder, interfaces) != AXError::success || !interfaces.contains(textInterface))
                break;
            const QDBusMessage count = call(holder, textInterface, QStringLiteral("GetNSelections"));
            if (failureOf(count) != AXError::success || count.arguments().constFirst().toInt() <= 0)
                break;
            const QDBusMessage range = call(holder, textInterface, QStringLiteral("GetSelection"), {0});
            if (failureOf(range) != AXError::success || range.arguments().size() < 2)
                break;
            const int start = std::min(range.arguments().at(0).toInt(), range.arguments().at(1).toInt());
            const int end = std::max(range.arguments().at(0).toInt(), range.arguments().at(1).toInt());
            if (end - start != 1)
                break;
            const QDBusMessage character = call(holder, textInterface, QStringLiteral("GetText"), {start, end});
            if (failureOf(character) != AXError::success
                || character.arguments().constFirst().toString() != QString(QChar(objectReplacement)))
                break;
            const std::optional<AccessibleAddress> child = embeddedObjectAt(holder, start);
            QStringList childInterfaces;
            if (!child || interfacesOf(*child, childInterfaces) != AXError::success
                || !childInterfaces.contains(textInterface))
                break;
            holder = *child;
        }
        return holder;
    }

    QString m_address;
    int m_timeoutMs;
    std::shared_ptr<std::atomic<bool>> m_stopping;
    std::shared_ptr<const std::atomic<quint64>> m_inputs; // the user's inputs noted so far
    quint64 m_inputsAtRequest = 0;                         // ... when the request under way was made
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_connected = false;
    QSet<QString> m_silent; // applications that let a call of this request run out of time
    QHash<QString, QString> m_toolkits; // toolkit names by application
    QSet<QString> m_showedNoCaret;      // browsers whose focused text showed no caret after an input
    // By application: the focus the last walk through its active window found (see focusedIn).
    struct FoundFocus {
        AccessibleAddress window;
        AccessibleAddress object;
    };
    QHash<QString, FoundFocus> m_foundFocus;
    QHash<QString, bool> m_rangeBoxIsWhole; // by application, see rangeBoxIsWhole
    // The selection read for the request under way (see selection()).
    struct RequestSelection {
        AccessibleAddress object;
        int start = 0;
        int end = 0;
        QString prefix; // the text up to the selection's end
    };
    std::optional<RequestSelection> m_requestSelection;
    // What was read under the request's epoch, within keptMs (see Request::epoch).
    quint64 m_epoch = 0;
    QElapsedTimer m_keptAge;
    QHash<QString, States> m_keptStates;
    QHash<QString, QStringList> m_keptInterfaces;
    QHash<QString, AtspiRole> m_keptRoles;
};

AtspiBackgroundReader::AtspiBackgroundReader(const QString& busAddress, int callTimeoutMs, QObject* parent)
    : QObject(parent), m_worker(new Worker(busAddress, callTimeoutMs, m_stopping, m_inputs))
{
    m_thread.setObjectName(QStringLiteral("accessibility reader"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

AtspiBackgroundReader::~AtspiBackgroundReader()
{
    // The call under way ends within its time limit and no other is made; what is still queued
    // is dropped. The callbacks go with this object, on its own thread.
    m_stopping->store(true);
    m_thread.quit();
    m_thread.wait();
}

void AtspiBackgroundReader::read(const Request& request, std::function<void(const QList<Answer>&)> done)
{
    const quint64 id = m_nextId++;
    m_reads.insert(id, std::move(done));
    // Only the request and the id travel: the answer comes back to this object's thread.
    QMetaObject::invokeMethod(m_worker, [this, id, request, worker = m_worker, inputs = m_inputs->load()] {
        QList<Answer> answers = worker->answer(request, inputs);
        QMetaObject::invokeMethod(this, [this, id, answers = std::move(answers)] { finishRead(id, answers); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void AtspiBackgroundReader::write(const Write& write, std::function<void(AXError)> done)
{
    const quint64 id = m_nextId++;
    m_writes.insert(id, std::move(done));
    QMetaObject::invokeMethod(m_worker, [this, id, write, worker = m_worker] {
        const AXError error = worker->write(write);
        QMetaObject::invokeMethod(this, [this, id, error] { finishWrite(id, error); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void AtspiBackgroundReader::applications(std::function<void(const std::optional<QList<Application>>&)> done)
{
    const quint64 id = m_nextId++;
    m_applicationLists.insert(id, std::move(done));
    QMetaObject::invokeMethod(m_worker, [this, id, worker = m_worker] {
        std::optional<QList<Application>> found = worker->applications();
        QMetaObject::invokeMethod(this, [this, id, found = std::move(found)] {
            if (auto done = m_applicationLists.take(id))
                done(found);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void AtspiBackgroundReader::finishRead(quint64 id, const QList<Answer>& answers)
{
    // Taken out first: the callback may make the next request.
    if (std::function<void(const QList<Answer>&)> done = m_reads.take(id))
        done(answers);
}

void AtspiBackgroundReader::finishWrite(quint64 id, AXError error)
{
    if (std::function<void(AXError)> done = m_writes.take(id))
        done(error);
}

} // namespace platform::x11
