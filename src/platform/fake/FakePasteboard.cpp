/*
 * Keeps the simulated pasteboard's formats and change count in memory behind one mutex. Every
 * write goes through replace, which swaps the whole contents, adds one to the change count and
 * then calls notifyChanged with the lock released. Reads on the spot lock, and are counted while
 * answers are held back. Background reads take the text or contents under the lock when they are
 * asked. They then either post the answer to the caller's context or wait in a held list until the
 * test answers or silences them. A shared atomic counts each background read from its asking until
 * its answer runs or is dropped.
 */
#include "platform/fake/FakePasteboard.h"

#include <QMetaObject>

#include <atomic>
#include <memory>

namespace platform::fake {

FakePasteboard::FakePasteboard() = default;
FakePasteboard::~FakePasteboard() = default;

qint64 FakePasteboard::changeCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_changeCount;
}

std::optional<QString> FakePasteboard::string() const
{
    // Goes through data(), so it takes the first string format, and a call made while answers are
    // held counts as a read.
    const std::optional<QByteArray> bytes = data(stringType);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void FakePasteboard::setString(const QString& string)
{
    // The new contents hold this one format only; any other type on the pasteboard is gone.
    replace({{{stringType, string.toUtf8()}}});
}

void FakePasteboard::clearContents()
{
    // Empty contents still count as a change: clearing an empty pasteboard raises the change count
    // by one.
    replace({});
}

QStringList FakePasteboard::types() const
{
    const std::lock_guard lock(m_mutex);
    countReadLocked();
    QStringList types;
    for (const PasteboardFormat& format : m_contents.formats)
        types << format.type;
    return types;
}

std::optional<QByteArray> FakePasteboard::data(const QString& type) const
{
    const std::lock_guard lock(m_mutex);
    countReadLocked();
    for (const PasteboardFormat& format : m_contents.formats) {
        if (format.type == type)
            return format.data;
    }
    return std::nullopt;
}

// The caller holds the lock. Unlike the reads on the spot, this does not count a read while held.
// The hint only says secret when its trimmed bytes are exactly "secret": " secret\n" does,
// "Secret" does not.
PasteboardText FakePasteboard::textLocked() const
{
    // The first format of each type counts, as for data().
    PasteboardText text;
    bool hintSeen = false;
    for (const PasteboardFormat& format : m_contents.formats) {
        if (format.type == stringType && !text.string) {
            text.string = QString::fromUtf8(format.data);
        } else if (format.type == passwordManagerHintType && !hintSeen) {
            hintSeen = true;
            text.holdsSecret = format.data.trimmed() == "secret";
        }
    }
    return text;
}

void FakePasteboard::countReadLocked() const
{
    if (m_holdsAnswers)
        ++m_readsWhileHeld;
}

void FakePasteboard::readTextInBackground(QObject* context, std::function<void(const PasteboardText& text)> done)
{
    const std::lock_guard lock(m_mutex);
    // Taken now, under the lock: a held read later answered gives the text as it was when asked,
    // not as it is then.
    const PasteboardText text = textLocked();
    askLocked(context, [done, text] { done(text); }, [done] { done({}); });
}

void FakePasteboard::snapshotInBackground(QObject* context,
                                          std::function<void(const PasteboardContents& contents, bool whole)> done)
{
    const std::lock_guard lock(m_mutex);
    const PasteboardContents contents = m_contents;
    // A silenced snapshot reports empty contents with `whole` false.
    askLocked(context, [done, contents] { done(contents, true); }, [done] { done({}, false); });
}

void FakePasteboard::askLocked(QObject* context, std::function<void()> answer, std::function<void()> silent)
{
    // Counted for held and immediate reads alike. A held read stays counted while it waits, since
    // no PendingRead exists for it yet.
    ++*m_pendingReads;
    if (m_holdsAnswers) {
        m_heldReads.append({context, std::move(answer), std::move(silent)});
        return;
    }
    answerLater(context, answer);
}

namespace {
// Counts a read as pending until its answer has been given or dropped with its context.
struct PendingRead {
    explicit PendingRead(std::shared_ptr<std::atomic<qsizetype>> count) : count(std::move(count)) {}
    ~PendingRead() { --*count; }
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;
    std::shared_ptr<std::atomic<qsizetype>> count;
};
} // namespace

void FakePasteboard::answerLater(const QPointer<QObject>& context, const std::function<void()>& answer)
{
    // Made before the null check: with no context left, it is destroyed on return, and the count
    // goes back down at once.
    auto pending = std::make_shared<PendingRead>(m_pendingReads);
    if (!context)
        return;
    // Posted to the context: a context deleted before the turn comes drops the answer. The read
    // stays pending until the answer is given: a read it starts is already counted by then.
    QMetaObject::invokeMethod(context.data(), [pending, answer] { answer(); }, Qt::QueuedConnection);
}

void FakePasteboard::setHoldsAnswers(bool holds)
{
    const std::lock_guard lock(m_mutex);
    m_holdsAnswers = holds;
}

qsizetype FakePasteboard::heldReadCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_heldReads.size();
}

void FakePasteboard::answerHeldRead(qsizetype index)
{
    const std::lock_guard lock(m_mutex);
    // An index out of range is ignored. takeAt moves the later reads down, so answering index 0
    // twice answers the first two reads asked.
    if (index < 0 || index >= m_heldReads.size())
        return;
    const HeldRead read = m_heldReads.takeAt(index);
    // Called with the lock held; the answer only runs on a later turn of the context's loop. A
    // context deleted while its read was held drops the answer.
    answerLater(read.context, read.answer);
}

void FakePasteboard::silenceHeldRead(qsizetype index)
{
    const std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_heldReads.size())
        return;
    const HeldRead read = m_heldReads.takeAt(index);
    answerLater(read.context, read.silent);
}

qsizetype FakePasteboard::pendingBackgroundReads() const
{
    // No lock: the count is atomic, and it is lowered on the thread where each answer runs.
    return m_pendingReads->load();
}

int FakePasteboard::readsWhileHeld() const
{
    const std::lock_guard lock(m_mutex);
    return m_readsWhileHeld;
}

PasteboardContents FakePasteboard::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    countReadLocked();
    return m_contents;
}

bool FakePasteboard::restore(const PasteboardContents& contents)
{
    // Always reports success, and counts as a change even when the contents are the same.
    replace(contents);
    return true;
}

// Only the count is set; nothing is notified.
void FakePasteboard::setChangeCount(qint64 changeCount)
{
    const std::lock_guard lock(m_mutex);
    m_changeCount = changeCount;
}

void FakePasteboard::replace(PasteboardContents contents)
{
    {
        const std::lock_guard lock(m_mutex);
        m_contents = std::move(contents);
        ++m_changeCount;
    }
    notifyChanged();
}

} // namespace platform::fake
