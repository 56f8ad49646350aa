#pragma once

#include "platform/Pasteboard.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform::fake {

// The simulated general pasteboard, shared by the program and the simulated applications:
// a test "copies in another application" with the same calls. Thread-safe.
class FakePasteboard final : public Pasteboard {
public:
    FakePasteboard();
    ~FakePasteboard() override;

    qint64 changeCount() const override;
    std::optional<QString> string() const override;
    void setString(const QString& string) override;
    void clearContents() override;
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;
    PasteboardContents snapshot() const override;
    bool restore(const PasteboardContents& contents) override;
    void readTextInBackground(QObject* context, std::function<void(const PasteboardText& text)> done) override;
    void snapshotInBackground(QObject* context,
                              std::function<void(const PasteboardContents& contents, bool whole)> done) override;

    // ---- test control -------------------------------------------------------------------
    // Starts the change count somewhere else than 0 (a desktop that has been running a while).
    void setChangeCount(qint64 changeCount);
    // An owner that holds its answers back: while on, background reads take the contents as they
    // are when they are asked and wait until answerHeldRead lets them go (off again: the held
    // reads stay held).
    void setHoldsAnswers(bool holds);
    qsizetype heldReadCount() const;
    // Answers the held read at `index` (in the order asked) on the next turn of the main loop.
    void answerHeldRead(qsizetype index);
    // Ends the held read at `index` as the layer does once the owner stayed silent past its time
    // limit: no text, no formats.
    void silenceHeldRead(qsizetype index);
    // Background reads asked and not answered yet (held or on their way to the main loop).
    qsizetype pendingBackgroundReads() const;
    // Reads made on the spot (string, types, data, snapshot) while answers were held back: an
    // owner that holds its answers would have held up the caller.
    int readsWhileHeld() const;

private:
    void replace(PasteboardContents contents);
    PasteboardText textLocked() const;
    void countReadLocked() const;
    // Asks a background read: `answer` gives what the owner gives, `silent` what the layer gives
    // for an owner that never answers.
    void askLocked(QObject* context, std::function<void()> answer, std::function<void()> silent);
    void answerLater(const QPointer<QObject>& context, const std::function<void()>& answer);

    struct HeldRead {
        QPointer<QObject> context;
        std::function<void()> answer;
        std::function<void()> silent;
    };

    mutable std::mutex m_mutex;
    PasteboardContents m_contents;
    qint64 m_changeCount = 0;
    bool m_holdsAnswers = false;
    QList<HeldRead> m_heldReads;
    std::shared_ptr<std::atomic<qsizetype>> m_pendingReads = std::make_shared<std::atomic<qsizetype>>(0);
    mutable int m_readsWhileHeld = 0;
};

} // namespace platform::fake
