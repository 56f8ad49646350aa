#pragma once

#include "platform/Accessibility.h"
#include "platform/x11/XConnection.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace platform::x11 {

// Reads the selected text of applications without AT-SPI, which is the X PRIMARY selection
// when one of their own windows owns it, on a thread of its own over an X connection of its
// own: its owner is another application, which may be slow to answer or never answer (a
// stopped terminal), and only this thread waits for it. Reads are answered in the order made.
class PrimarySelectionReader final : public QObject {
    Q_OBJECT
public:
    explicit PrimarySelectionReader(QObject* parent = nullptr);
    // Waits for the read under way (at most its owner's time limit); what is queued behind it
    // is dropped unanswered.
    ~PrimarySelectionReader() override;

    // The selected text of the application of `window`, as "AXSelectedText" answers it: noValue
    // when PRIMARY is owned by another application or by none, or its owner does not answer in
    // time; an empty text when the selection is the one read last (keys that select nothing, as
    // Shift+Right in a terminal, must not bring it back). The application takes PRIMARY once it
    // has handled the input that selected, which may come after the program saw that input: a
    // selection not new yet is waited for, for at most `settleMs`. After keys that select
    // (`selectedByKeys`: typed at once, the application handles them one after the other,
    // taking PRIMARY anew at each), its later selections within `settleMs` are followed while
    // they come at most followQuietMs apart, and the last one is the answer. `done` is called on
    // this object's thread, on a later turn of its loop.
    void read(XWindow window, int settleMs, bool selectedByKeys, std::function<void(const AXResult<Value>& text)> done);
    // Calls `taken` (on this object's thread) each time the application of `window` takes
    // PRIMARY anew, until stopWatching() or the next watch: an application without AT-SPI
    // announces its selections no other way, and a busy one takes PRIMARY after a read's
    // settling time has run out.
    void watch(XWindow window, std::function<void()> taken);
    void stopWatching();

    // How long the owner is given to send the text.
    static constexpr int ownerTimeoutMs = 300;
    // How long after a selection read a later one is waited for, after keys that select.
    static constexpr int followQuietMs = 30;

private:
    class Worker;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    QThread m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
};

} // namespace platform::x11
