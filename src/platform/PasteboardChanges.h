#pragma once

#include <QObject>

namespace platform {

// Tells when a pasteboard changed, on the main thread, as the desktop announces it (no
// polling); also stands for its pasteboard where an object is needed, as the one posted with
// the pasteboard-change notification.
class PasteboardChanges final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The pasteboard's change count moved. Safe from any thread: the signal is then emitted
    // on the thread this object lives on.
    void notify();

Q_SIGNALS:
    void changed();
};

} // namespace platform
