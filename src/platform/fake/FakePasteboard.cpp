#include "platform/fake/FakePasteboard.h"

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
