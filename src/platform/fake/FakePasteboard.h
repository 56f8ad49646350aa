#pragma once

#include "platform/Pasteboard.h"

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

    // ---- test control -------------------------------------------------------------------
    // Starts the change count somewhere else than 0 (a desktop that has been running a while).
    void setChangeCount(qint64 changeCount);

private:
    void replace(PasteboardContents contents);

    mutable std::mutex m_mutex;
    PasteboardContents m_contents;
    qint64 m_changeCount = 0;
};

} // namespace platform::fake
