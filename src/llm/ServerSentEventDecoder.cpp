#include "llm/ServerSentEventDecoder.h"


namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

QByteArrayView trimmed(QByteArrayView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isSpace(line[begin]))
        ++begin;
    while (end > begin && isSpace(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin);
}

qsizetype findLineEnd(const char* data, qsizetype from, qsizetype size)
{
    for (qsizetype i = from; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r')
            return i;
    }
    return size;
}

} // namespace

QList<QByteArray> ServerSentEventDecoder::feed(QByteArrayView bytes)
{
    QList<QByteArray> out;
    if (bytes.isEmpty() || m_overflowed)
        return out;
    if (m_skipLineFeed) {
        m_skipLineFeed = false;
        if (bytes.front() == '\n')
            bytes = bytes.sliced(1);
    }
    m_buffer.append(bytes);
    if (m_atStreamStart && !skipByteOrderMark())
        return out;

    const char* const data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype position = m_lineStart + m_scanned;
    while (position < size) {
        // The next CR or LF, found in one pass from where the last scan stopped: looking for
        // each separately would search to the end of the buffer for every CR-ended line.
        const qsizetype end = findLineEnd(data, position, size);
        m_bytesExamined += end - position + (end < size ? 1 : 0);
        if (end == size)
            break;
        // Checked on whole lines too, so whether a line overflows does not depend on how
        // the stream was cut into reads.
        if (end - m_lineStart > m_maximumLength) {
            overflow();
            return out;
        }
        handleLine(QByteArrayView(data + m_lineStart, end - m_lineStart), out);
        if (m_overflowed)
            return out;
        qsizetype next = end + 1;
        if (data[end] == '\r') {
            if (next < size) {
                if (data[next] == '\n')
                    ++next;
            } else {
                m_skipLineFeed = true;
            }
        }
        m_lineStart = next;
        position = next;
    }
    m_scanned = size - m_lineStart;
    if (m_scanned > m_maximumLength) {
        overflow();
        return out;
    }
    compact();
    return out;
}

QList<QByteArray> ServerSentEventDecoder::finish()
{
    QList<QByteArray> out;
    if (m_overflowed)
        return out;
    if (m_lineStart < m_buffer.size())
        handleLine(QByteArrayView(m_buffer).sliced(m_lineStart), out);
    dispatch(out);
    m_buffer.clear();
    m_lineStart = 0;
    m_scanned = 0;
    m_skipLineFeed = false;
    m_atStreamStart = true;
    return out;
}

bool ServerSentEventDecoder::skipByteOrderMark()
{
    // Reads may split the mark: bytes that may still turn out to be one wait for the next read.
    static constexpr QByteArrayView mark("\xEF\xBB\xBF");
    if (m_buffer.size() < mark.size() && mark.startsWith(m_buffer))
        return false;
    if (m_buffer.startsWith(mark))
        m_buffer.remove(0, mark.size());
    m_atStreamStart = false;
    return true;
}

void ServerSentEventDecoder::handleLine(QByteArrayView rawLine, QList<QByteArray>& out)
{
    const QByteArrayView line = trimmed(rawLine);
    if (line.isEmpty()) {
        dispatch(out);
        return;
    }
    if (line.front() == ':')
        return;
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = colon < 0 ? line : line.first(colon);
    if (name != QByteArrayView("data"))
        return;
    if (m_hasData)
        m_data.append('\n');
    if (colon >= 0)
        m_data.append(trimmed(line.sliced(colon + 1)));
    m_hasData = true;
    if (m_data.size() > m_maximumLength)
        overflow();
}

void ServerSentEventDecoder::dispatch(QList<QByteArray>& out)
{
    if (m_hasData && !m_data.isEmpty())
        out.append(std::move(m_data));
    m_data = QByteArray();
    m_hasData = false;
}

void ServerSentEventDecoder::overflow()
{
    m_overflowed = true;
    m_buffer = QByteArray();
    m_data = QByteArray();
    m_lineStart = 0;
    m_scanned = 0;
    m_hasData = false;
}

void ServerSentEventDecoder::compact()
{
    // Drop consumed bytes only when they are at least half the buffer: each byte is then
    // moved a bounded number of times, however small the reads.
    if (m_lineStart == 0)
        return;
    if (m_lineStart == m_buffer.size()) {
        m_buffer.truncate(0); // keeps the allocation for the next read
        m_lineStart = 0;
        return;
    }
    if (m_lineStart * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_lineStart);
        m_lineStart = 0;
    }
}
