#include "platform/fake/FakePasteboard.h"

#include <QMetaObject>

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
    const std::optional<QByteArray> bytes = data(stringType);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void FakePasteboard::setString(const QString& string)
{
    replace({{{stringType, string.toUtf8()}}});
}

void FakePasteboard::clearContents()
{
    replace({});
}

QStringList FakePasteboard::types() const
{
    const std::lock_guard lock(m_mutex);
    QStringList types;
    for (const PasteboardFormat& format : m_contents.formats)
        types << format.type;
    return types;
}

std::optional<QByteArray> FakePasteboard::data(const QString& type) const
{
    const std::lock_guard lock(m_mutex);
    for (const PasteboardFormat& format : m_contents.formats) {
        if (format.type == type)
            return format.data;
    }
    return std::nullopt;
}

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

void FakePasteboard::readTextInBackground(QObject* context, std::function<void(const PasteboardText& text)> done)
{
    const std::lock_guard lock(m_mutex);
    if (m_holdsAnswers) {
        m_heldReads.append({context, std::move(done), textLocked()});
        return;
    }
    answerLater(context, done, textLocked());
}

void FakePasteboard::answerLater(const QPointer<QObject>& context,
                                 const std::function<void(const PasteboardText&)>& done, const PasteboardText& text)
{
    if (!context)
        return;
    // Posted to the context: a context deleted before the turn comes drops the answer.
    QMetaObject::invokeMethod(context.data(), [done, text] { done(text); }, Qt::QueuedConnection);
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
    if (index < 0 || index >= m_heldReads.size())
        return;
    const HeldRead read = m_heldReads.takeAt(index);
    answerLater(read.context, read.done, read.text);
}

PasteboardContents FakePasteboard::snapshot() const
{
    const std::lock_guard lock(m_mutex);
    return m_contents;
}

bool FakePasteboard::restore(const PasteboardContents& contents)
{
    replace(contents);
    return true;
}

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
