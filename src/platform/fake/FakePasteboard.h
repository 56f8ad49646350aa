#pragma once

#include "platform/Pasteboard.h"

#include <QList>
#include <QPointer>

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

    // ---- test control -------------------------------------------------------------------
    // Starts the change count somewhere else than 0 (a desktop that has been running a while).
    void setChangeCount(qint64 changeCount);
    // An owner that holds its answers back: while on, background reads take the text as it is
    // when they are asked and wait until answerHeldRead lets them go (off again: the held reads
    // stay held).
    void setHoldsAnswers(bool holds);
    qsizetype heldReadCount() const;
    // Answers the held read at `index` (in the order asked) on the next turn of the main loop.
    void answerHeldRead(qsizetype index);

private:
    void replace(PasteboardContents contents);
    PasteboardText textLocked() const;
    static void answerLater(const QPointer<QObject>& context, const std::function<void(const PasteboardText&)>& done,
                            const PasteboardText& text);

    struct HeldRead {
        QPointer<QObject> context;
        std::function<void(const PasteboardText&)> done;
        PasteboardText text;
    };

    mutable std::mutex m_mutex;
    PasteboardContents m_contents;
    qint64 m_changeCount = 0;
    bool m_holdsAnswers = false;
    QList<HeldRead> m_heldReads;
};

} // namespace platform::fake
