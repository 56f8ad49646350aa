#include "platform/x11/AtspiBackgroundReader.h"

#include "platform/x11/X11Accessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaObject>

#include <atspi/atspi-constants.h>

#include <atomic>
#include <memory>
#include <utility>

namespace platform::x11 {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

std::atomic<int> connectionSerial{0};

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
    if (name.contains(QLatin1String("NoReply")) || name.contains(QLatin1String("Timeout")))
        return AXError::cannotComplete;
    return AXError::failure;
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
    explicit Worker(QString address) : m_address(std::move(address)) {}
    ~Worker() override
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_name);
    }

    QList<Answer> answer(const Request& request)
    {
        QList<Answer> answers;
        if (!connect()) {
            for (qsizetype i = 0; i < request.attributes.size(); ++i)
                answers.append({AXError::cannotComplete, {}, {}});
            return answers;
        }
        // A vanished object answers nothing; its states say so at once.
        States states;
        const AXError stateError = statesOf(request.object, states);
        for (const QString& attribute : request.attributes) {
            if (stateError != AXError::success || states.has(ATSPI_STATE_DEFUNCT)) {
                answers.append({stateError == AXError::success ? AXError::invalidElement : stateError, {}, {}});
                continue;
            }
            answers.append(answerOne(request, states, attribute));
        }
        return answers;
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

    QDBusMessage call(const AccessibleAddress& object, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.bus, object.path, interface, method);
        message.setArguments(arguments);
        return m_bus->call(message, QDBus::Block, callTimeoutMs);
    }

    AXError statesOf(const AccessibleAddress& object, States& states)
    {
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
        return AXError::success;
    }

    std::optional<AtspiRole> roleOf(const AccessibleAddress& object, AXError& error)
    {
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetRole"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            error = reply.type() == QDBusMessage::ErrorMessage ? errorOf(reply) : AXError::failure;
            return std::nullopt;
        }
        return AtspiRole(reply.arguments().constFirst().toUInt());
    }

    std::optional<QString> nameOf(const AccessibleAddress& object, AXError& error)
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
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
                return {error, {}, {}};
            if (attribute == QLatin1String(ax::role))
                return {AXError::success, X11Accessibility::roleName(*role, states.has(ATSPI_STATE_MULTI_LINE)), {}};
            if (*role == ATSPI_ROLE_PASSWORD_TEXT)
                return {AXError::success, QStringLiteral("AXSecureTextField"), {}};
            return {AXError::noValue, {}, {}};
        }
        if (attribute == QLatin1String(ax::title)) {
            const std::optional<QString> title = nameOf(request.object, error);
            if (!title)
                return {error, {}, {}};
            return {AXError::success, *title, {}};
        }
        const bool isApplication = request.object.path == rootPath;
        if (attribute == QLatin1String(ax::focusedWindow)) {
            // Only an application has a focused window: its active one.
            if (!isApplication)
                return {AXError::attributeUnsupported, {}, {}};
            if (const std::optional<AccessibleAddress> window = activeWindowOf(request.object))
                return {AXError::success, {}, *window};
            return {AXError::noValue, {}, {}};
        }
        if (attribute == QLatin1String(ax::focusedUIElement)) {
            if (!isApplication)
                return {AXError::attributeUnsupported, {}, {}};
            if (const std::optional<AccessibleAddress> focused = focusedIn(request))
                return {AXError::success, {}, *focused};
            return {AXError::noValue, {}, {}};
        }
        return {AXError::attributeUnsupported, {}, {}};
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
    // focused object of the active window, found by a walk through what is shown, within bounds.
    std::optional<AccessibleAddress> focusedIn(const Request& request)
    {
        if (!request.heardFocus.isNull()) {
            States states;
            if (statesOf(request.heardFocus, states) == AXError::success && states.has(ATSPI_STATE_FOCUSED)
                && !states.has(ATSPI_STATE_DEFUNCT))
                return request.heardFocus;
        }
        const std::optional<AccessibleAddress> window = activeWindowOf(request.object);
        if (!window)
            return std::nullopt;
        constexpr int maxDepth = 32;
        constexpr int maxVisits = 800;
        int visits = 0;
        std::optional<AccessibleAddress> found;
        // Depth first, children in order: the last focused object met is the innermost.
        QList<std::pair<AccessibleAddress, int>> stack{{*window, 0}};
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

    QString m_address;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_connected = false;
};

AtspiBackgroundReader::AtspiBackgroundReader(const QString& busAddress, QObject* parent)
    : QObject(parent), m_worker(new Worker(busAddress))
{
    m_thread.setObjectName(QStringLiteral("accessibility reader"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

AtspiBackgroundReader::~AtspiBackgroundReader()
{
    // A call under way ends within its time limit; the answers still queued are dropped.
    m_thread.quit();
    m_thread.wait();
}

void AtspiBackgroundReader::read(const Request& request, std::function<void(const QList<Answer>&)> done)
{
    QMetaObject::invokeMethod(m_worker, [this, request, done = std::move(done), worker = m_worker] {
        QList<Answer> answers = worker->answer(request);
        QMetaObject::invokeMethod(this, [done, answers = std::move(answers)] { done(answers); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

} // namespace platform::x11
