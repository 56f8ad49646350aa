#include "result/MarkdownDocument.h"

#include "result/MarkdownRenderer.h"

#include <algorithm>

namespace {

// Whether bytes [from, to) of `text` hold a line ending.
bool endsLine(const QByteArray& text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (text.at(i) == '\n' || text.at(i) == '\r')
            return true;
    }
    return false;
}

// The end of the line starting at `from` (its line feed, or the end of the text) and where
// the next line starts.
std::pair<qsizetype, qsizetype> lineAt(const QByteArray& text, qsizetype from)
{
    const char* data = text.constData();
    const qsizetype size = text.size();
    qsizetype end = from;
    while (end < size && data[end] != '\n' && data[end] != '\r')
        ++end;
    qsizetype next = end;
    if (next < size) {
        if (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n')
            ++next;
        ++next;
    }
    return {end, next};
}

enum class LineKind {
    blank,
    definition,       // "[label]: …" at the left edge (up to three spaces)
    nestedDefinition, // "[label]: …" after list or quote markers, or indented further
    plainText,        // may go on a definition paragraph (a title on its own line)
    other,            // starts something else: a fence, list, quote, heading, HTML, table
};

LineKind classify(QByteArrayView line)
{
    qsizetype i = 0;
    int indent = 0;
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t')) {
        indent += line.at(i) == '\t' ? 4 : 1;
        ++i;
    }
    if (i == line.size())
        return LineKind::blank;
    const bool hasColon = line.indexOf("]:") >= 0;
    if (line.at(i) == '[')
        return !hasColon ? LineKind::plainText : indent <= 3 ? LineKind::definition : LineKind::nestedDefinition;
    if (indent >= 4)
        return LineKind::plainText;
    // Step over list and quote markers to see whether a definition sits inside them.
    qsizetype j = i;
    bool marker = false;
    while (j < line.size()) {
        const char c = line.at(j);
        qsizetype after = j;
        if (c == '>') {
            after = j + 1;
        } else if ((c == '-' || c == '+' || c == '*') && j + 1 < line.size() && (line.at(j + 1) == ' ' || line.at(j + 1) == '\t')) {
            after = j + 1;
        } else if (c >= '0' && c <= '9') {
            qsizetype k = j;
            while (k < line.size() && line.at(k) >= '0' && line.at(k) <= '9')
                ++k;
            if (k < line.size() && (line.at(k) == '.' || line.at(k) == ')') && k + 1 < line.size()
                && (line.at(k + 1) == ' ' || line.at(k + 1) == '\t'))
                after = k + 1;
        }
        if (after == j)
            break;
        marker = true;
        j = after;
        while (j < line.size() && (line.at(j) == ' ' || line.at(j) == '\t'))
            ++j;
    }
    if (marker && j < line.size() && line.at(j) == '[' && hasColon)
        return LineKind::nestedDefinition;
    static constexpr QByteArrayView starters("-+*>#<`~|=_0123456789");
    if (marker || starters.contains(line.at(i)))
        return LineKind::other;
    return LineKind::plainText;
}

// Where the line after a top-level code block starting at `from` starts: after its closing
// fence, or after the last line of an indented block. The block ends by `to`, where the
// next block starts.
qsizetype endOfCodeBlock(const QByteArray& text, qsizetype from, qsizetype to)
{
    const auto indentOf = [&](qsizetype at, qsizetype end) {
        int indent = 0;
        for (; at < end && (text.at(at) == ' ' || text.at(at) == '\t'); ++at)
            indent += text.at(at) == '\t' ? 4 : 1;
        return std::pair{indent, at};
    };
    auto [end, next] = lineAt(text, from);
    const auto [indent, at] = indentOf(from, end);
    if (indent >= 4) {
        // Indented code: its lines are indented or blank.
        qsizetype after = next;
        for (qsizetype line = next; line < to;) {
            const auto [lineEnd, lineNext] = lineAt(text, line);
            const auto [lineIndent, first] = indentOf(line, lineEnd);
            if (first < lineEnd && lineIndent < 4)
                break;
            if (first < lineEnd)
                after = lineNext;
            line = lineNext;
        }
        return after;
    }
    const char fence = at < end ? text.at(at) : '`';
    qsizetype length = 0;
    while (at + length < end && text.at(at + length) == fence)
        ++length;
    for (qsizetype line = next; line < to;) {
        const auto [lineEnd, lineNext] = lineAt(text, line);
        const auto [lineIndent, first] = indentOf(line, lineEnd);
        qsizetype run = 0;
        while (first + run < lineEnd && text.at(first + run) == fence)
            ++run;
        const qsizetype rest = indentOf(first + run, lineEnd).second;
        if (lineIndent <= 3 && run >= length && rest == lineEnd)
            return lineNext;
        line = lineNext;
    }
    return to;
}

// Whether `line`, inside a fenced block opened by `length` of `fence`, may close it: a run of
// at least as many fence characters with nothing but blanks around it. Lines indented by a
// tab or more than three spaces count too, though they cannot close it: taking them for
// closing fences only costs a parse.
bool mayCloseFence(QByteArrayView line, char fence, qsizetype length)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    qsizetype i = 0;
    while (i < line.size() && blank(line.at(i)))
        ++i;
    qsizetype run = 0;
    while (i + run < line.size() && line.at(i + run) == fence)
        ++run;
    if (run < length)
        return false;
    for (i += run; i < line.size(); ++i) {
        if (!blank(line.at(i)))
            return false;
    }
    return true;
}

} // namespace

void MarkdownDocument::findOpenFence()
{
    m_openFence = {};
    if (m_blocks.isEmpty())
        return;
    const MarkdownBlock& last = m_blocks.last();
    if (last.quote || last.parts.size() != 1 || last.parts.at(0).kind != MarkdownPart::Kind::code
        || last.parts.at(0).indent != 0)
        return;
    // The fence at the left edge: its lines are taken as written, nothing stripped from them.
    const qsizetype start = m_starts.last();
    const char* data = m_utf8.constData();
    const qsizetype size = m_utf8.size();
    if (start >= size || (data[start] != '`' && data[start] != '~'))
        return;
    const char fence = data[start];
    const auto [fenceEnd, content] = lineAt(m_utf8, start);
    qsizetype length = 0;
    while (start + length < fenceEnd && data[start + length] == fence)
        ++length;
    if (length < 3 || fenceEnd >= size || data[fenceEnd] != '\n')
        return; // no fence, or its line (with the language) may still grow
    qsizetype lastLine = content;
    for (qsizetype at = content; at < size;) {
        const auto [end, next] = lineAt(m_utf8, at);
        const QByteArrayView line(data + at, end - at);
        if (line.contains('\0') || (end < size && data[end] != '\n') || mayCloseFence(line, fence, length))
            return;
        lastLine = at;
        if (next == size && end < size)
            lastLine = next; // the text ends with a line feed: the next line starts empty
        at = next;
    }
    m_openFence = {.fence = fence, .length = length, .content = content, .lastLine = lastLine};
}

bool MarkdownDocument::appendToOpenFence(qsizetype oldBytes, bool oldEndedLine)
{
    if (!m_openFence.fence)
        return false;
    const char* data = m_utf8.constData();
    const qsizetype size = m_utf8.size();
    if (QByteArrayView(data + oldBytes, size - oldBytes).contains('\0'))
        return false;
    qsizetype lastLine = m_openFence.lastLine;
    for (qsizetype at = m_openFence.lastLine; at < size;) {
        const auto [end, next] = lineAt(m_utf8, at);
        if ((end < size && data[end] != '\n') || mayCloseFence(QByteArrayView(data + at, end - at), m_openFence.fence, m_openFence.length))
            return false;
        lastLine = next == size && end < size ? next : at;
        at = next;
    }
    m_openFence.lastLine = lastLine;
    // The parser ends the code's every line with a line feed and the renderer drops the last
    // one: the old code lacks the line feed its text ended with, the new one the last of its own.
    QString& code = m_blocks.last().parts.last().code;
    if (oldEndedLine)
        code += QLatin1Char('\n');
    code += QString::fromUtf8(m_utf8.sliced(oldBytes));
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    m_lastParsedBytes = 0;
    return true;
}

void MarkdownDocument::resetDefinitions()
{
    m_definitions.clear();
    m_scannedTo = 0;
    m_previousLineBlank = true;
    m_inDefinition = false;
    m_unsafeReferences = false;
    m_tailCheckedTo = 0;
}

MarkdownDocument::Definitions MarkdownDocument::scanClosedText(qsizetype to, const QList<MarkdownBlock>& blocks,
                                                               const QList<qsizetype>& starts)
{
    Definitions found = Definitions::none;
    while (m_scannedTo < to) {
        // A closed code block at the left edge holds no definition ("[x]: y" after a blank
        // line in a fence is code): go on after its last line.
        const qsizetype block = std::lower_bound(starts.begin(), starts.end(), m_scannedTo) - starts.begin();
        if (block + 1 < starts.size() && starts.at(block) == m_scannedTo && starts.at(block + 1) <= to) {
            const MarkdownBlock& shown = blocks.at(block);
            if (!shown.quote && shown.parts.size() == 1 && shown.parts.at(0).kind == MarkdownPart::Kind::code
                && shown.parts.at(0).indent == 0) {
                if (m_inDefinition)
                    m_definitions += '\n';
                m_inDefinition = false;
                m_previousLineBlank = true;
                m_scannedTo = endOfCodeBlock(m_utf8, m_scannedTo, starts.at(block + 1));
                continue;
            }
        }
        const auto [end, next] = lineAt(m_utf8, m_scannedTo);
        if (next > to)
            break;
        const QByteArrayView line(m_utf8.constData() + m_scannedTo, end - m_scannedTo);
        const LineKind kind = classify(line);
        if (kind == LineKind::definition && (m_previousLineBlank || m_inDefinition)) {
            // A definition opens a paragraph of its own: keep it with the lines that go on it.
            m_definitions += line;
            m_definitions += '\n';
            m_inDefinition = true;
            if (found == Definitions::none)
                found = Definitions::found;
        } else if (kind == LineKind::plainText && m_inDefinition) {
            m_definitions += line;
            m_definitions += '\n';
        } else {
            if (m_inDefinition)
                m_definitions += '\n';
            m_inDefinition = false;
            if (kind == LineKind::definition || kind == LineKind::nestedDefinition) {
                m_unsafeReferences = true;
                found = Definitions::unsafe;
            }
        }
        m_previousLineBlank = kind == LineKind::blank;
        m_scannedTo = next;
    }
    return found;
}

qsizetype MarkdownDocument::setText(const QString& text)
{
    // A text that ended inside a surrogate pair was converted with a replacement character,
    // so its bytes are no prefix of the new text's bytes.
    const bool splitCharacter = !m_text.isEmpty() && m_text.at(m_text.size() - 1).isHighSurrogate();
    const bool appended =
        !m_blocks.isEmpty() && !splitCharacter && text.size() >= m_text.size() && text.startsWith(m_text);
    if (appended && text.size() == m_text.size())
        return m_blocks.size();

    const qsizetype oldBytes = m_utf8.size();
    if (appended) {
        m_utf8 += QStringView(text).mid(m_text.size()).toUtf8();
    } else {
        m_utf8 = text.toUtf8();
        resetDefinitions();
    }
    if (appended)
        m_text.append(QStringView(text).sliced(m_text.size())); // in place: the caller's text is not shared
    else
        m_text = text;
    if (appended
        && appendToOpenFence(oldBytes, oldBytes > m_openFence.content && m_utf8.at(oldBytes - 1) == '\n'))
        return m_blocks.size() - 1;
    m_openFence = {};

    QList<MarkdownBlock> blocks;
    QList<qsizetype> starts;
    QList<bool> sharesLines;
    qsizetype keep = 0; // blocks kept without parsing them again
    bool whole = !appended || m_unsafeReferences;
    qsizetype tailStart = 0;
    if (!whole) {
        keep = m_blocks.size() - 1;
        // A block that started on the unfinished last line may yet turn out to be part of
        // the block before it ("|" after a table is text, "| 1" is the table's next row).
        if (keep > 0 && !endsLine(m_utf8, m_starts.at(keep), oldBytes))
            --keep;
        while (keep > 0 && m_sharesLines.at(keep))
            --keep;
        tailStart = m_starts.at(keep);
        // Text before the old last block is closed: a definition found there for the first
        // time may define links of earlier blocks, as may one in the text after it.
        if (scanClosedText(m_starts.last(), m_blocks, m_starts) != Definitions::none) {
            whole = true;
        } else {
            // Complete lines read at earlier chunks held no definition.
            qsizetype lastLine = std::max({tailStart, m_scannedTo, m_tailCheckedTo});
            for (qsizetype at = lastLine; at < m_utf8.size() && !whole;) {
                const auto [end, next] = lineAt(m_utf8, at);
                const LineKind kind = classify(QByteArrayView(m_utf8.constData() + at, end - at));
                whole = kind == LineKind::definition || kind == LineKind::nestedDefinition;
                lastLine = at;
                at = next;
            }
            if (!whole)
                m_tailCheckedTo = lastLine;
        }
    }

    if (!whole) {
        // The closed text's definitions go first, a blank line after them, so the tail's
        // links resolve; blocks they make themselves (a definition that was not one) are dropped.
        const QByteArray prefix =
            m_definitions.isEmpty() || m_definitions.endsWith("\n\n") ? m_definitions : m_definitions + '\n';
        const QByteArray input = prefix + m_utf8.sliced(tailStart);
        MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(input);
        m_lastParsedBytes = input.size();
        blocks = m_blocks.mid(0, keep);
        starts = m_starts.mid(0, keep);
        sharesLines = m_sharesLines.mid(0, keep);
        bool firstOfTail = true;
        for (qsizetype i = 0; i < rendered.blocks.size(); ++i) {
            if (rendered.starts.at(i) < prefix.size())
                continue;
            blocks.append(std::move(rendered.blocks[i]));
            starts.append(tailStart + rendered.starts.at(i) - prefix.size());
            sharesLines.append(!firstOfTail && rendered.sharesLines.at(i));
            firstOfTail = false;
        }
    } else {
        keep = 0;
        MarkdownRenderer::Rendered rendered = MarkdownRenderer::render(m_utf8);
        m_lastParsedBytes = m_utf8.size();
        blocks = std::move(rendered.blocks);
        starts = std::move(rendered.starts);
        sharesLines = std::move(rendered.sharesLines);
        // Read the closed text for definitions now, so the next chunk does not take them
        // for new ones.
        if (!m_unsafeReferences && !starts.isEmpty())
            scanClosedText(starts.last(), blocks, starts);
    }

    qsizetype firstChanged = keep;
    while (firstChanged < blocks.size() && firstChanged < m_blocks.size()
           && blocks.at(firstChanged) == m_blocks.at(firstChanged))
        ++firstChanged;
    m_blocks = std::move(blocks);
    m_starts = std::move(starts);
    m_sharesLines = std::move(sharesLines);
    findOpenFence();
    return firstChanged;
}
