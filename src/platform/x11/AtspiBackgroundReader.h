#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform::x11 {

// An accessible object by what names it on the accessibility bus.
struct AccessibleAddress {
    QString bus;
    QString path;
    bool isNull() const { return bus.isEmpty() || path.isEmpty(); }
    friend bool operator==(const AccessibleAddress&, const AccessibleAddress&) = default;
};

// Reads and writes accessible objects on a thread of its own, over a connection to the
// accessibility bus of its own, speaking the AT-SPI protocol directly. AT-SPI's library keeps
// one connection and its caches for the whole process and is made for one thread: the main
// thread's calls go through it, and this reader shares nothing with them. An application that
// takes long to answer, or never does, holds up only this thread.
//
// Only plain values (names, strings, numbers) cross to the reader's thread: the callbacks stay
// on the thread that made the request, and whatever they hold (elements, which hold AT-SPI's
// objects) is let go of there.
class AtspiBackgroundReader final : public QObject {
    Q_OBJECT
public:
    // A focused object and its selection as a browser answered them (start equals end at a
    // caret; -1 when it has no text), with the count of the user's inputs they were read after.
    struct FocusSelection {
        QString path;
        qint64 start = -1;
        qint64 end = -1;
        quint64 inputSerial = 0;
    };
    // One attribute's answer: an error, a string, a number, an object, or a character range
    // (in UTF-16 units).
    struct Answer {
        AXError error = AXError::success;
        std::optional<QString> string;
        std::optional<AccessibleAddress> object;
        std::optional<double> number;
        std::optional<TextRange> range;
        std::optional<bool> boolean;
        std::optional<QRectF> rect; // root window coordinates
        // With a browser's "AXFocusedUIElement" read under a catch-up: what it answered last.
        std::optional<FocusSelection> focusSelection;
    };
    // The user's last input may not have reached a browser's accessibility side yet: its
    // focused object is asked again, every few milliseconds until `until`, while its answer is
    // stale (see X11Accessibility::isStale). The time is the input's own, not the read's: reads
    // queued behind one that waited for the browser find it past. Applications other than
    // browsers are asked once.
    struct CatchUp {
        std::optional<FocusSelection> before; // the answer read before
        quint64 inputSerial = 0;              // the input read after
        bool inputSelects = false;
        std::chrono::steady_clock::time_point until;
    };
    // A read beyond an attribute's value: whether an attribute can be written ("AXValue",
    // "AXSelectedText", "AXSelectedTextRange", "AXRole", "AXTitle"; others
    // attributeUnsupported), answered as `boolean`; or the box of a character range
    // ("AXBoundsForRange", in UTF-16 units), answered as `rect`.
    struct Query {
        enum class Kind { settable, boundsForRange };
        Kind kind = Kind::settable;
        QString attribute;
        TextRange range;
    };
    struct Request {
        AccessibleAddress object;
        QStringList attributes;
        // The object the application last announced as focused (null: none heard).
        AccessibleAddress heardFocus;
        // Answered after the attributes, in order.
        QList<Query> queries;
        // For "AXFocusedUIElement" of an application.
        std::optional<CatchUp> catchUp;
        // Moves whenever what the applications show may have changed (an input, an event heard,
        // a write): what the reader read under the same epoch, within keptMs, is asked again
        // only where it may be out of date by then (see keptMs).
        quint64 epoch = 0;
    };
    // How long an object's states, interfaces and role read for one request are taken for the
    // next requests of the same epoch (the reads of one selection follow one another), as the
    // reads on the spot kept them.
    static constexpr int keptMs = 100;
    // A text write: "AXSelectedText" replaces the selection (or inserts at the caret) and leaves
    // the caret after the new text; "AXValue" replaces the whole text.
    struct Write {
        AccessibleAddress object;
        QString attribute;
        QString text;
    };

    // `busAddress`: the accessibility bus's address. `callTimeoutMs`: how long one call may
    // wait for an application.
    explicit AtspiBackgroundReader(const QString& busAddress, int callTimeoutMs = defaultCallTimeoutMs,
                                   QObject* parent = nullptr);
    // Waits for the call under way (at most one call's time limit); what is queued behind it
    // is dropped unanswered.
    ~AtspiBackgroundReader() override;

    // Answers the request's attributes ("AXRole", "AXSubrole", "AXTitle", "AXValue",
    // "AXSelectedText", "AXSelectedTextRange", "AXFocusedWindow" and "AXFocusedUIElement"; the
    // last two of an application's root object only; others attributeUnsupported) in order, through `done` on this object's thread, on a
    // later turn of its loop. Requests (reads and writes) are answered in the order made.
    void read(const Request& request, std::function<void(const QList<Answer>& answers)> done);
    // Makes the write, with the errors of X11Accessibility::setAttributeValue: success once the
    // text shows it, cannotComplete when the application answered but its text does not (its
    // selection is then given back), attributeUnsupported for an object that takes no text
    // through accessibility, invalidElement for one that is gone.
    void write(const Write& write, std::function<void(AXError error)> done);

    // One application the registry lists: its connection on the accessibility bus and its
    // process (0 where the bus could not tell).
    struct Application {
        QString bus;
        pid_t pid = 0;
    };
    // The applications the registry lists now, with their processes (asked of the bus), through
    // `done` on this object's thread, on a later turn of its loop; nothing when the registry
    // did not answer. In order with the reads and writes.
    void applications(std::function<void(const std::optional<QList<Application>>& applications)> done);

    // Called at each of the user's inputs, on this object's thread. A browser's catch-up for a
    // read made before it ends at once, its answer taken as it stands: the browser has the
    // newer input too, and that input's own read follows, which waiting would only hold up.
    void noteInput() { m_inputs->fetch_add(1, std::memory_order_relaxed); }

    // Requests made and not answered yet.
    qsizetype pending() const { return m_reads.size() + m_writes.size() + m_applicationLists.size(); }

    static constexpr int defaultCallTimeoutMs = 1000;
    // How long a written text is given to show the change.
    static constexpr int writeConfirmationMs = 400;
    // How often, and how far apart, a range's boxes are asked again when it has none yet.
    static constexpr int boxRetries = 20;
    static constexpr int boxRetryIntervalMs = 10;

private:
    class Worker;
    void finishRead(quint64 id, const QList<Answer>& answers);
    void finishWrite(quint64 id, AXError error);

    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    // The user's inputs noted so far (see noteInput).
    std::shared_ptr<std::atomic<quint64>> m_inputs = std::make_shared<std::atomic<quint64>>(0);
    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint64 m_nextId = 1;
    QHash<quint64, std::function<void(const QList<Answer>&)>> m_reads;
    QHash<quint64, std::function<void(AXError)>> m_writes;
    QHash<quint64, std::function<void(const std::optional<QList<Application>>&)>> m_applicationLists;
};

} // namespace platform::x11
