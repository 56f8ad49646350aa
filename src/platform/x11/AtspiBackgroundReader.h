#pragma once

#include "platform/Accessibility.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <optional>

namespace platform::x11 {

// An accessible object by what names it on the accessibility bus.
struct AccessibleAddress {
    QString bus;
    QString path;
    bool isNull() const { return bus.isEmpty() || path.isEmpty(); }
    friend bool operator==(const AccessibleAddress&, const AccessibleAddress&) = default;
};

// Reads facts of accessible objects on a thread of its own, over a connection to the
// accessibility bus of its own, speaking the AT-SPI protocol directly. AT-SPI's library keeps
// one connection and its caches for the whole process and is made for one thread: the main
// thread's calls go through it, and this reader shares nothing with them. An application that
// takes long to answer, or never does, holds up only this thread.
class AtspiBackgroundReader final : public QObject {
    Q_OBJECT
public:
    // One attribute's answer: an error, a string, or an object.
    struct Answer {
        AXError error = AXError::success;
        std::optional<QString> string;
        std::optional<AccessibleAddress> object;
    };
    struct Request {
        AccessibleAddress object;
        QStringList attributes;
        // The object the application last announced as focused (null: none heard).
        AccessibleAddress heardFocus;
    };

    // `busAddress`: the accessibility bus's address.
    explicit AtspiBackgroundReader(const QString& busAddress, QObject* parent = nullptr);
    ~AtspiBackgroundReader() override;

    // Answers the request's attributes ("AXRole", "AXSubrole", "AXTitle", "AXFocusedWindow" and
    // "AXFocusedUIElement"; the last two of an application's root object only; others
    // attributeUnsupported) in order, through `done` on this object's thread, on a later turn of
    // its loop. Requests are answered in the order made.
    void read(const Request& request, std::function<void(const QList<Answer>& answers)> done);

    // How long one call may wait for an application.
    static constexpr int callTimeoutMs = 1000;

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
};

} // namespace platform::x11
