#include "result/MarkdownDocument.h"

#include "result/MarkdownRenderer.h"
#include "result/Utf8Text.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>

namespace {

// Whether bytes [from, to) of `text` hold a line ending.
bool endsLine(const QByteArray& text, qsizetype from, qsizetype to)
{
    const QByteArrayView bytes(text.constData() + from, to - from);
    return bytes.contains('\n') || bytes.contains('\r');
}

// The end of the line starting at `from` (its line feed, or the end of the text) and where
// the next line starts.
std::pair<qsizetype, qsizetype> lineAt(const QByteArray& text, qsizetype from)
{
    const char* data = text.constData();
    const qsizetype size = text.size();
    // A list's paragraph may be one line of hundreds of kilobytes, read at every chunk.
    const void* feed = std::memchr(data + from, '\n', size_t(size - from));
    qsizetype end = feed ? static_cast<const char*>(feed) - data : size;
    if (const void* ret = std::memchr(data + from, '\r', size_t(end - from)))
        end = static_cast<const char*>(ret) - data;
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

// Where the content of `line` starts after its indentation and any list item or quote
// markers.
qsizetype contentStart(QByteArrayView line)
{
    qsizetype j = 0;
    for (;;) {
        while (j < line.size() && (line.at(j) == ' ' || line.at(j) == '\t'))
            ++j;
        if (j >= line.size())
            return j;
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
            if (k + 1 < line.size() && (line.at(k) == '.' || line.at(k) == ')') && (line.at(k + 1) == ' ' || line.at(k + 1) == '\t'))
                after = k + 1;
        }
        if (after == j)
            return j;
        j = after;
    }
}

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
    // Looked for only in lines that may start a definition: every line of a long table or
    // paragraph is read once.
    const auto hasColon = [&] { return line.indexOf("]:") >= 0; };
    if (line.at(i) == '[')
        return !hasColon() ? LineKind::plainText : indent <= 3 ? LineKind::definition : LineKind::nestedDefinition;
    if (indent >= 4)
        return LineKind::plainText;
    // Step over list and quote markers to see whether a definition sits inside them.
    const qsizetype j = contentStart(line);
    const bool marker = j > i;
    if (marker && j < line.size() && line.at(j) == '[' && hasColon())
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

bool isTopLevelCode(const MarkdownBlock& block)
{
    return !block.quote && block.parts.size() == 1 && block.parts.at(0).kind == MarkdownPart::Kind::code
           && block.parts.at(0).indent == 0;
}

// A hash of what a block shows: blocks that hash alike are taken for equal.
size_t hashOf(const MarkdownBlock& block)
{
    size_t hash = qHash(block.quote, 0x51ed270b);
    for (const MarkdownPart& part : block.parts) {
        hash = qHashMulti(hash, int(part.kind), part.indent, part.html, part.headingLevel, part.language.has_value(),
                          part.language.value_or(QString()), part.code);
        for (const QList<MarkdownPart::TableCell>& row : part.rows) {
            hash = qHash(row.size(), hash);
            for (const MarkdownPart::TableCell& cell : row)
                hash = qHashMulti(hash, cell.html, cell.text);
        }
        for (const Qt::Alignment alignment : part.alignments)
            hash = qHash(int(alignment), hash);
        hash = qHash(part.rows.size(), hash);
    }
    return hash == 0 ? 1 : hash; // 0 stands for a hash not known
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

// Whether `c`, in a line of paragraph text after its first word, means nothing but itself
// to the parser, whatever comes before or after it: letters, digits, spaces and punctuation
// that opens, closes or escapes nothing. Characters that may end a link's title or
// destination, or start an autolink, are looked at with their neighbours (see below). A "<"
// starts a tag, a comment or an autolink only with a ">" after it, which is no inert byte:
// the chunk bringing one is parsed.
bool isInertTextByte(char c)
{
    if (uchar(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
        return true;
    static constexpr QByteArrayView punctuation(",.;:?!'\"-/%+=()#$^{}<");
    return punctuation.contains(c);
}

// Whether bytes [from, to) of `text`, a word starting at `from` (after a space, or where its
// line's content starts) and what follows it on the line, read as their own characters
// whatever text came before them: inert bytes, and runs of '*', '_' or '~' after a space.
// Such a run may open emphasis or strikethrough, but only a run after something other than
// white space can close one, so none of them ends anything opened before it (a later run
// that could is parsed).
bool isInertText(const char* text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to;) {
        const char c = text[i];
        if (isInertTextByte(c)) {
            ++i;
            continue;
        }
        if ((c != '*' && c != '_' && c != '~') || (i > from && text[i - 1] != ' '))
            return false;
        while (i < to && text[i] == c)
            ++i;
    }
    return true;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `text` holds `what` in any case.
bool containsCaseless(QByteArrayView text, QByteArrayView what)
{
    for (qsizetype i = 0; i + what.size() <= text.size(); ++i) {
        if (QByteArrayView(text.data() + i, what.size()).compare(what, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

quint8 MarkdownDocument::kindOf(const MarkdownBlock& block)
{
    if (isTopLevelCode(block))
        return topLevelCode;
    if (block.quote)
        return container;
    for (const MarkdownPart& part : block.parts) {
        if (part.kind == MarkdownPart::Kind::list)
            return container;
    }
    if (block.parts.size() == 1 && block.parts.at(0).kind == MarkdownPart::Kind::html)
        return htmlBlock;
    if (block.parts.size() == 1 && block.parts.at(0).kind == MarkdownPart::Kind::table && block.parts.at(0).indent == 0)
        return table;
    return 0;
}

bool MarkdownDocument::inVerbatimLines(const BlockStarts& starts, qsizetype at, QByteArrayView line)
{
    const qsizetype block = starts.lowerBound(at + 1) - 1;
    if (block < 0)
        return false;
    // A paragraph split by a table made of its last line starts where the table does, which
    // shares its lines: the parser reads no definitions in the split-off part.
    if (starts.flags(block) & sharesLines)
        return true;
    const quint8 kind = starts.flags(block) & kindMask;
    return kind == htmlBlock || (kind == container && !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t'));
}

const MarkdownDocument::BlockStarts::Group& MarkdownDocument::BlockStarts::groupOf(qsizetype index) const
{
    const auto after = std::upper_bound(m_groups.begin(), m_groups.end(), index,
                                        [](qsizetype value, const Group& group) { return value < group.first; });
    return *(after - 1);
}

qsizetype MarkdownDocument::BlockStarts::at(qsizetype index) const
{
    const Group& group = groupOf(index);
    return group.base + (group.entries[index - group.first] & (span - 1));
}

quint8 MarkdownDocument::BlockStarts::flags(qsizetype index) const
{
    const Group& group = groupOf(index);
    return quint8(group.entries[index - group.first] >> offsetBits);
}

void MarkdownDocument::BlockStarts::append(qsizetype start, quint8 flags)
{
    if (m_groups.empty() || m_groups.back().count == groupSize || start < m_groups.back().base
        || start - m_groups.back().base >= span) {
        m_groups.emplace_back();
        m_groups.back().base = start;
        m_groups.back().first = m_size;
    }
    Group& group = m_groups.back();
    group.entries[group.count++] = quint16((start - group.base) | qsizetype(flags & 15) << offsetBits);
    ++m_size;
}

void MarkdownDocument::BlockStarts::truncate(qsizetype size)
{
    if (size >= m_size)
        return;
    while (!m_groups.empty() && m_groups.back().first >= size)
        m_groups.pop_back();
    if (!m_groups.empty())
        m_groups.back().count = size - m_groups.back().first;
    m_size = size;
}

qsizetype MarkdownDocument::BlockStarts::lowerBound(qsizetype byte) const
{
    // Blocks start in order: the block sought is in the last group starting before `byte`,
    // or it is the first of the group after it.
    const auto after = std::lower_bound(m_groups.begin(), m_groups.end(), byte,
                                        [](const Group& group, qsizetype value) { return group.base < value; });
    if (after == m_groups.begin())
        return 0;
    const Group& group = *(after - 1);
    for (qsizetype i = 0; i < group.count; ++i) {
        if (group.base + (group.entries[i] & (span - 1)) >= byte)
            return group.first + i;
    }
    return group.first + group.count;
}

size_t MarkdownDocument::BlockHashes::combine(size_t group, size_t hash)
{
    if (group == unknown || hash == unknown)
        return unknown;
    const size_t combined = qHashMulti(0x2545f491, group, hash);
    return combined == unknown ? 1 : combined;
}

void MarkdownDocument::BlockHashes::append(size_t hash)
{
    perBlock.append(hash);
    // The blocks a chunk parses again are the last few: a group's blocks are folded into one
    // hash once a whole group's worth of blocks follows them.
    if (perBlock.size() < 2 * groupSize)
        return;
    size_t group = groupSeed;
    for (qsizetype i = 0; i < groupSize; ++i)
        group = combine(group, perBlock.at(i));
    groups.append(group);
    perBlock.remove(0, groupSize);
}

void MarkdownDocument::BlockHashes::truncate(qsizetype size)
{
    const qsizetype grouped = groups.size() * groupSize;
    if (size >= grouped) {
        perBlock.resize(qMin(perBlock.size(), size - grouped));
        return;
    }
    groups.resize(size / groupSize);
    perBlock = QList<size_t>(size % groupSize, unknown);
}

QByteArray MarkdownDocument::DefinitionScan::prefix() const
{
    return definitions.isEmpty() || definitions.endsWith("\n\n") ? definitions : definitions + '\n';
}

void MarkdownDocument::findOpenFence()
{
    m_openFence = {};
    if (m_starts.isEmpty() || m_keepAll || !isTopLevelCode(m_last))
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
    QString& code = m_last.parts.last().code;
    if (oldEndedLine)
        code += QLatin1Char('\n');
    code += utf8Text(QByteArrayView(m_utf8).sliced(oldBytes));
    if (code.endsWith(QLatin1Char('\n')))
        code.chop(1);
    m_lastParsedBytes = 0;
    return true;
}

bool MarkdownDocument::appendToLastParagraph(qsizetype oldBytes, qsizetype lastLine, bool& grew)
{
    if (m_keepAll || m_last.parts.isEmpty() || m_lastParagraph == -2)
        return false;
    MarkdownPart& part = m_last.parts.last();
    if (part.kind != MarkdownPart::Kind::paragraph && !(part.kind == MarkdownPart::Kind::list && part.markerColumn > 0))
        return false;
    const char* data = m_utf8.constData();
    const qsizetype size = m_utf8.size();
    // The old text ended inside a line, which the new text extends without ending it.
    // (Line breaks are no inert text: the new text holds none.)
    if (lastLine >= oldBytes || data[oldBytes - 1] == '\n' || data[oldBytes - 1] == '\r')
        return false;
    // The line's content starts with a letter, or emphasis openers and a letter: nothing a
    // line may yet turn into as it grows (a heading, a rule, an underline, a fence, a list
    // item, HTML, a table's row) starts so. Nor with a "<" that no HTML block starts with
    // ("</<"): those have "<" or "</" and a letter, "<!" or "<?". It is then a line of the
    // block's last paragraph, the block's last part: any other block on it would come after
    // that paragraph.
    const qsizetype content = lastLine + contentStart(QByteArrayView(data + lastLine, oldBytes - lastLine));
    qsizetype letter = content;
    while (letter < oldBytes && (data[letter] == '*' || data[letter] == '_') && data[letter] == data[content])
        ++letter;
    const qsizetype afterAngle = content + (content + 1 < oldBytes && data[content + 1] == '/' ? 2 : 1);
    const bool angleStartsNothing = content < oldBytes && data[content] == '<' && afterAngle < oldBytes
                                    && !isAsciiLetter(data[afterAngle])
                                    && (afterAngle > content + 1 || (data[afterAngle] != '!' && data[afterAngle] != '?'));
    if (!angleStartsNothing
        && (letter >= oldBytes || !(uchar(data[letter]) >= 0x80 || QChar::isLetter(uint(uchar(data[letter]))))))
        return false;
    // The paragraph's text ends where the old text did, less its trailing spaces; those go
    // before the words now. Its last word and the new text are read together: only there can
    // new text make something of old. Both inert, they could still make an autolink ("www.",
    // "http://"), or a ")" close a link opened before them.
    qsizetype from = oldBytes;
    while (from > content && data[from - 1] == ' ')
        --from;
    // A longer word is read by its end, from a character's first byte: what new text can make
    // of old reaches back less far (an entity's name, "www.", an autolink's scheme, a run of
    // "*" or "_" whose flanking the next character decides), and the rich text must end with
    // that end as written, which it does not where the word is a link.
    constexpr qsizetype longestWord = 256;
    qsizetype word = from;
    while (word > content && data[word - 1] != ' ' && from - word <= longestWord)
        --word;
    const bool cut = word > content && data[word - 1] != ' ';
    while (cut && word < from && (uchar(data[word]) & 0xC0) == 0x80)
        ++word;
    if (cut) {
        // The word's start, further back, is read once and then as it grows: an "@", ":" or "."
        // there may make an autolink of it with what follows.
        LastWord& last = m_lastWord;
        if (last.start < content || last.checkedTo < last.start || last.checkedTo > word) {
            qsizetype start = word;
            while (start > content && data[start - 1] != ' ')
                --start;
            last = {.start = start, .checkedTo = start, .mayLink = false};
        }
        for (; last.checkedTo < word; ++last.checkedTo) {
            const char c = data[last.checkedTo];
            if (c == ' ')
                last = {.start = last.checkedTo + 1, .checkedTo = last.checkedTo, .mayLink = false};
            else if (c == '@' || c == ':' || c == '.')
                last.mayLink = true;
        }
        if (last.mayLink)
            return false;
    }
    if (!isInertText(data, word, size))
        return false;
    const QByteArrayView joined(data + word, size - word);
    if (containsCaseless(joined, "www.") || joined.contains(":/"))
        return false;
    if (QByteArrayView(data + oldBytes, size - oldBytes).contains(')')
        && QByteArrayView(data + m_starts.last(), oldBytes - m_starts.last()).contains("]("))
        return false;
    // Unicode spaces: a paragraph shown as plain text (too many inline pieces) has them
    // trimmed from its ends, one of rich text keeps them.
    const QString words = utf8Text(joined);
    for (const QChar c : words) {
        if (c.isSpace() && c != QLatin1Char(' '))
            return false;
    }
    // Read so, the words join the text that ends the paragraph: the parser makes one piece of
    // text of them, so the paragraph keeps its count of inline pieces, and with it its form,
    // rich or plain. Its rich text must end with that text, the old last word.
    QString& html = part.html;
    static constexpr qsizetype endSize = 4; // "</p>"
    if (m_lastParagraph == -1) {
        m_lastParagraph = MarkdownRenderer::textEndedParagraphAt(html);
        if (m_lastParagraph < 0) {
            m_lastParagraph = -2;
            return false;
        }
    }
    if (!QStringView(html).chopped(endSize).endsWith(utf8Text(QByteArrayView(data + word, from - word)).toHtmlEscaped()))
        return false;
    qsizetype to = size;
    while (to > from && data[to - 1] == ' ')
        --to;
    grew = to > from;
    if (grew)
        html.insert(html.size() - endSize, utf8Text(QByteArrayView(data + from, to - from)).toHtmlEscaped());
    m_lastParsedBytes = 0;
    return true;
}

void MarkdownDocument::resetDefinitions()
{
    m_definitions = {};
    m_tailCheckedTo = 0;
}

MarkdownDocument::Definitions MarkdownDocument::scan(DefinitionScan& state, qsizetype to, const BlockStarts& starts,
                                                     bool toEnd) const
{
    Definitions found = Definitions::none;
    while (state.scannedTo < to) {
        // A closed code block at the left edge holds no definition ("[x]: y" after a blank
        // line in a fence is code): go on after its last line.
        const qsizetype block = starts.lowerBound(state.scannedTo);
        const quint8 startsHere = block < starts.size() && starts.at(block) == state.scannedTo ? starts.flags(block) : 0;
        if ((startsHere & kindMask) == topLevelCode) {
            const qsizetype next = block + 1 < starts.size() ? starts.at(block + 1) : (toEnd ? m_utf8.size() : -1);
            // The block ends where the next one starts, after its own first line.
            if (next > state.scannedTo && next <= to) {
                if (state.inDefinition)
                    state.definitions += '\n';
                state.inDefinition = false;
                state.previousLineBlank = true;
                state.scannedTo = endOfCodeBlock(m_utf8, state.scannedTo, next);
                continue;
            }
        }
        const auto [end, next] = lineAt(m_utf8, state.scannedTo);
        if (next > to || (end == next && !toEnd))
            break;
        const QByteArrayView line(m_utf8.constData() + state.scannedTo, end - state.scannedTo);
        LineKind kind = classify(line);
        if ((kind == LineKind::definition || kind == LineKind::nestedDefinition) && startsHere == table) {
            // The header of a table made of the line alone: the parser took the paragraph's
            // line for the table's before reading definitions in it.
            kind = LineKind::other;
        } else if ((kind == LineKind::definition || kind == LineKind::nestedDefinition)
                   && inVerbatimLines(starts, state.scannedTo, line)) {
            // Inside an HTML block (its lines are text until its end, blank lines and all) or
            // indented inside a list (its item's code, say), or just after them: where the
            // block ends is the parser's to say, so the text is read whole.
            kind = LineKind::nestedDefinition;
        }
        if (kind == LineKind::definition && (state.previousLineBlank || state.inDefinition)) {
            // A definition opens a paragraph of its own: keep it with the lines that go on it.
            state.definitions += line;
            state.definitions += '\n';
            state.inDefinition = true;
            if (found == Definitions::none)
                found = Definitions::found;
        } else if (kind == LineKind::plainText && state.inDefinition) {
            state.definitions += line;
            state.definitions += '\n';
        } else {
            if (state.inDefinition)
                state.definitions += '\n';
            state.inDefinition = false;
            if (kind == LineKind::definition || kind == LineKind::nestedDefinition) {
                state.unsafe = true;
                found = Definitions::unsafe;
            }
        }
        state.previousLineBlank = kind == LineKind::blank;
        state.scannedTo = next;
    }
    return found;
}

void MarkdownDocument::prepareRenderingAgain(bool tailMayHoldDefinitions)
{
    m_keepAll = m_definitions.unsafe;
    m_renderPrefix = m_definitions.prefix();
    if (m_keepAll || !tailMayHoldDefinitions || m_definitions.scannedTo >= m_utf8.size())
        return;
    // Whether the open end holds definitions: those define links of every block as well.
    bool tailDefinitions = false;
    for (qsizetype at = std::max(m_definitions.scannedTo, m_tailCheckedTo); at < m_utf8.size() && !tailDefinitions;) {
        const auto [end, next] = lineAt(m_utf8, at);
        const LineKind kind = classify(QByteArrayView(m_utf8.constData() + at, end - at));
        tailDefinitions = kind == LineKind::definition || kind == LineKind::nestedDefinition;
        at = next;
    }
    if (!tailDefinitions)
        return;
    DefinitionScan tail = m_definitions;
    if (scan(tail, m_utf8.size(), m_starts, true) == Definitions::unsafe)
        m_keepAll = true;
    else
        m_renderPrefix = tail.prefix();
}

bool MarkdownDocument::mayAppend() const
{
    // A text that ended inside a surrogate pair was converted with a replacement character,
    // so its bytes are no prefix of the new text's bytes.
    const bool splitCharacter = !m_text.isEmpty() && m_text.at(m_text.size() - 1).isHighSurrogate();
    return m_starts.size() > 0 && !splitCharacter;
}

qsizetype MarkdownDocument::setText(const QString& text, const ChangedBlock& changed)
{
    if (mayAppend() && text.size() >= m_text.size() && text.startsWith(m_text))
        return update(nullptr, QStringView(text).sliced(m_text.size()), changed);
    return update(&text, {}, changed);
}

qsizetype MarkdownDocument::appendText(QStringView added, const ChangedBlock& changed)
{
    if (mayAppend())
        return update(nullptr, added, changed);
    QString text = m_text;
    text.append(added);
    return update(&text, {}, changed);
}

qsizetype MarkdownDocument::update(const QString* replacement, QStringView added, const ChangedBlock& changed)
{
    const qsizetype oldCount = m_starts.size();
    const bool appended = !replacement;
    if (appended && added.isEmpty())
        return oldCount;
    if (m_finished) {
        m_finished = false;
        if (appended)
            m_utf8 = m_text.toUtf8();
    }

    const qsizetype oldBytes = m_utf8.size();
    if (appended) {
        m_utf8 += added.toUtf8();
    } else {
        m_utf8 = replacement->toUtf8();
        resetDefinitions();
        m_lastWord = {};
    }
    if (appended)
        m_text.append(added); // in place: the caller's text is not shared
    else
        m_text = *replacement;
    if (appended
        && appendToOpenFence(oldBytes, oldBytes > m_openFence.content && m_utf8.at(oldBytes - 1) == '\n')) {
        if (changed)
            changed(oldCount - 1, m_last);
        return oldCount - 1;
    }
    m_openFence = {};

    qsizetype keep = 0; // blocks kept without parsing them again
    bool whole = !appended || m_definitions.unsafe;
    qsizetype tailStart = 0;
    if (!whole) {
        keep = oldCount - 1;
        // A block that started on the unfinished last line may yet turn out to be part of
        // the block before it ("|" after a table is text, "| 1" is the table's next row).
        if (keep > 0 && !endsLine(m_utf8, m_starts.at(keep), oldBytes))
            --keep;
        while (keep > 0 && (m_starts.flags(keep) & sharesLines))
            --keep;
        tailStart = m_starts.at(keep);
        // Text before the old last block is closed: a definition found there for the first
        // time may define links of earlier blocks, as may one in the text after it.
        if (scan(m_definitions, m_starts.last(), m_starts) != Definitions::none) {
            whole = true;
        } else {
            // Complete lines read at earlier chunks held no definition.
            qsizetype lastLine = std::max({tailStart, m_definitions.scannedTo, m_tailCheckedTo});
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
        bool grew = false;
        if (appendToLastParagraph(oldBytes, m_tailCheckedTo, grew)) {
            if (!grew)
                return oldCount;
            if (changed)
                changed(oldCount - 1, m_last);
            return oldCount - 1;
        }
    }
    m_lastParagraph = -1;
    if (!whole) {
        qsizetype first = 0;
        if (appendToOpenTable(first, changed))
            return first;
    }
    m_openTable = {};
    m_tableBlock = {};
    if (whole)
        keep = 0;

    // The blocks from `keep` on are parsed again. Each is compared with the block that was
    // at its place (by hash, the last one whole), handed on when it or a block before it
    // changed, and kept as its start, flags and hash: the last one's rendering is held back
    // until the parse is over.
    BlockStarts starts = whole ? BlockStarts() : std::move(m_starts);
    starts.truncate(keep);
    const BlockHashes old = m_hashes; // shares its lists until `hashes` is cut
    BlockHashes hashes = whole ? BlockHashes() : std::move(m_hashes);
    hashes.truncate(keep);
    const qsizetype oldGrouped = old.groups.size() * BlockHashes::groupSize;
    const bool collect = m_keepAll;
    QList<MarkdownBlock> all = collect ? m_all.mid(0, keep) : QList<MarkdownBlock>();
    qsizetype firstChanged = -1;
    MarkdownBlock held;
    MarkdownBlock beforeLast; // the block settled last but one, while a table near the end may need it
    bool holding = false;
    // The blocks of a group of old blocks kept as one hash, until the group is complete.
    QList<MarkdownBlock> pending;
    size_t pendingHash = BlockHashes::unknown;
    const auto settle = [&](MarkdownBlock&& block, bool last) {
        const qsizetype index = starts.size() - 1;
        const size_t hash = hashOf(block);
        bool handedOn = false;
        if (firstChanged < 0 && index < oldGrouped) {
            const qsizetype group = index / BlockHashes::groupSize;
            const qsizetype groupStart = group * BlockHashes::groupSize;
            if (keep > groupStart) {
                // The group's first blocks were not parsed again: there is nothing to compare.
                firstChanged = index;
            } else {
                pendingHash = BlockHashes::combine(index == groupStart ? BlockHashes::groupSeed : pendingHash, hash);
                pending.append(block);
                if (index == groupStart + BlockHashes::groupSize - 1 && pendingHash == old.groups.at(group))
                    pending.clear();
                else if (index == groupStart + BlockHashes::groupSize - 1 || last)
                    firstChanged = groupStart; // changed, or fewer blocks than before
                if (firstChanged >= 0) {
                    for (qsizetype i = 0; i < pending.size() && changed; ++i)
                        changed(groupStart + i, pending.at(i));
                    pending.clear();
                    handedOn = true;
                }
            }
        } else if (firstChanged < 0) {
            const bool same = index < oldCount - 1 ? hash != BlockHashes::unknown && hash == old.perBlock.at(index - oldGrouped)
                              : index == oldCount - 1 ? (m_keepAll ? m_all.at(index) : m_last) == block
                                                      : false;
            if (!same)
                firstChanged = index;
        }
        if (firstChanged >= 0 && changed && !handedOn)
            changed(index, block);
        if (!last) {
            hashes.append(hash);
            beforeLast = block; // shares its texts and rows
        }
        if (collect)
            all.append(last ? block : std::move(block));
        if (last)
            held = std::move(block);
    };
    const auto take = [&](MarkdownBlock&& block, qsizetype start, bool shares) {
        if (holding)
            settle(std::move(held), false);
        held = std::move(block);
        holding = true;
        starts.append(start, quint8((shares ? sharesLines : 0) | kindOf(held)));
    };

    MarkdownRenderer::TableLines tableLines;
    MarkdownRenderer::ListItems listItems;
    std::function<qsizetype(qsizetype)> toText = [](qsizetype at) { return at; };
    // The last list at the left edge the parse met, to be the open list when it ends the text.
    struct FoundList {
        qsizetype index = -1;
        bool same = false; // the open list, its last item the same: it stays as it is
        MarkdownBlock rendering;
        MarkdownRenderer::ItemAt last;
        qsizetype item = -1;
        bool ordered = false;
        int number = 0;
        bool loose = false;
        qsizetype count = 0; // of its items, when its head is yet to be read for looseness
    };
    FoundList found;
    // Notes a block of the parse about to be taken, at `input` offset `start`, when it is the
    // list the parse last told of: a tight one of two items or more.
    const auto noteList = [&](const MarkdownBlock& block, qsizetype start) {
        if (listItems.start != start || listItems.count < 2)
            return;
        found = {.index = starts.size(), .rendering = block, .last = listItems.last, .item = toText(listItems.last.line),
                 .ordered = listItems.ordered, .number = listItems.lastNumber, .loose = !listItems.tight,
                 .count = listItems.tight ? 0 : listItems.count};
    };
    bool throughList = false;
    if (!whole) {
        // The closed text's definitions go first, a blank line after them, so the tail's
        // links resolve; blocks they make themselves (a definition that was not one) are dropped.
        const QByteArray prefix = m_definitions.prefix();
        // A tail that starts with the open list is parsed from its last item on.
        throughList = !m_keepAll && m_openList.block == keep && m_openList.item > tailStart;
        if (throughList) {
            const QByteArray input = prefix + m_openList.standIn + m_utf8.sliced(m_openList.item);
            const qsizetype itemAt = prefix.size() + m_openList.standIn.size(); // the last item's line in `input`
            toText = [itemAt, item = m_openList.item](qsizetype at) { return at < itemAt ? -1 : item + at - itemAt; };
            bool firstOfTail = true;
            if (throughList) {
                MarkdownRenderer::renderEach(
                    input,
                    [&](MarkdownBlock&& block, qsizetype start, bool shares) {
                        if (!throughList || start < prefix.size())
                            return;
                        if (!firstOfTail) {
                            noteList(block, start);
                            take(std::move(block), toText(start), shares);
                            return;
                        }
                        firstOfTail = false;
                        qsizetype firstPart = -1;
                        qsizetype offset = 0;
                        qsizetype base = 0;
                        std::optional<MarkdownBlock> joined;
                        if (start == prefix.size() && listItems.start == start && listItems.second.line == itemAt)
                            joined = joinOpenList(block, listItems, firstPart, offset, base);
                        if (!joined) {
                            throughList = false; // parsed again from the list's start
                            return;
                        }
                        found = {.index = starts.size(), .same = listItems.count == 2};
                        if (!found.same) {
                            // The last item now, in the joined rendering.
                            const MarkdownRenderer::ItemAt& last = listItems.last;
                            if (last.parts == 0 && firstPart >= 0)
                                found.last = {.parts = firstPart, .html = offset + last.html};
                            else if (last.parts > 0)
                                found.last = {.parts = base + last.parts, .html = last.html};
                            else
                                found.index = -1;
                            found.rendering = *joined;
                            found.item = toText(last.line);
                            found.ordered = listItems.ordered;
                            found.number = m_openList.number + int(listItems.count) - 2;
                            // A loose head stays loose; the tail of a tight one was read tight.
                            found.loose = m_openList.loose;
                        }
                        take(std::move(*joined), tailStart, false);
                    },
                    MarkdownRenderer::longListParagraphHtmlSize, &tableLines, &listItems);
            }
            if (throughList) {
                m_lastParsedBytes = input.size();
            } else {
                // Nothing was taken: the first block taken is the list.
                tableLines = {};
                listItems = {};
                found = {};
            }
        }
        if (!throughList) {
            const QByteArray input = prefix + m_utf8.sliced(tailStart);
            m_lastParsedBytes = input.size();
            toText = [prefixSize = prefix.size(), tailStart](qsizetype at) {
                return at < prefixSize ? -1 : tailStart + at - prefixSize;
            };
            bool firstOfTail = true;
            MarkdownRenderer::renderEach(
                input,
                [&](MarkdownBlock&& block, qsizetype start, bool shares) {
                    if (start < prefix.size())
                        return;
                    noteList(block, start);
                    take(std::move(block), tailStart + start - prefix.size(), !firstOfTail && shares);
                    firstOfTail = false;
                },
                MarkdownRenderer::longListParagraphHtmlSize, &tableLines, &listItems);
        }
    } else {
        m_lastParsedBytes = m_utf8.size();
        MarkdownRenderer::renderEach(
            m_utf8,
            [&](MarkdownBlock&& block, qsizetype start, bool shares) {
                noteList(block, start);
                take(std::move(block), start, shares);
            },
            MarkdownRenderer::longListParagraphHtmlSize, &tableLines, &listItems);
    }
    if (holding)
        settle(std::move(held), true);
    if (firstChanged < 0)
        firstChanged = std::min(starts.size(), oldCount);

    m_starts = std::move(starts);
    m_hashes = std::move(hashes);
    m_last = holding ? std::move(held) : MarkdownBlock();
    m_sharedWithLast = m_starts.size() >= 2 && (m_starts.flags(m_starts.size() - 1) & sharesLines) ? beforeLast
                                                                                                     : MarkdownBlock();
    m_all = std::move(all);
    if (whole && !m_definitions.unsafe && !m_starts.isEmpty()) {
        // Read the closed text for definitions now, so the next chunk does not take them
        // for new ones.
        scan(m_definitions, m_starts.last(), m_starts);
    }
    const bool keptAll = m_keepAll;
    // A parse of the tail alone means its lines hold no definition.
    prepareRenderingAgain(whole);
    if (m_keepAll && !keptAll) {
        // Blocks can no longer be rendered alone: render them all once more and keep them.
        m_all.clear();
        MarkdownRenderer::renderEach(m_utf8, [&](MarkdownBlock&& block, qsizetype, bool) { m_all.append(std::move(block)); });
    } else if (!m_keepAll) {
        m_all.clear();
    }
    findOpenFence();
    findOpenTable(tableLines, toText, std::move(beforeLast));
    // The open list: the list found last, when it ends the text or only a block on its
    // unfinished last line follows it.
    if (m_keepAll || found.index < 0 || found.index < m_starts.size() - 2) {
        m_openList = {};
    } else if (found.same) {
        m_openList.block = found.index;
    } else {
        setOpenList(found.index, found.rendering, found.last, found.item, found.ordered, found.number, found.loose,
                    found.count);
    }
    return firstChanged;
}

void MarkdownDocument::findOpenTable(const MarkdownRenderer::TableLines& lines,
                                     const std::function<qsizetype(qsizetype)>& toText, MarkdownBlock&& beforeLast)
{
    m_openTable = {};
    m_tableBlock = {};
    if (m_keepAll || m_starts.isEmpty() || lines.header < 0)
        return;
    // A table followed by a block on the text's unfinished last line ("|" is no row, "| 1"
    // is) takes that line back as it grows; a block after it on a line of its own ends it.
    if (lines.followed) {
        const char* data = m_utf8.constData();
        const qsizetype size = m_utf8.size();
        if (size == 0 || data[size - 1] == '\n' || data[size - 1] == '\r' || m_starts.size() < 2)
            return;
        qsizetype lastLine = size;
        while (lastLine > 0 && data[lastLine - 1] != '\n' && data[lastLine - 1] != '\r')
            --lastLine;
        if (m_starts.last() < lastLine || (m_starts.flags(m_starts.size() - 1) & sharesLines))
            return;
    }
    const MarkdownBlock& table = lines.followed ? beforeLast : m_last;
    if (table.quote || table.parts.size() != 1 || table.parts.first().kind != MarkdownPart::Kind::table
        || table.parts.first().indent != 0)
        return;
    const MarkdownRenderer::TableLines found{toText(lines.header), toText(lines.firstRow), toText(lines.lastRow),
                                             lines.followed};
    if (found.header < 0 || found.header >= found.firstRow || found.firstRow > found.lastRow)
        return;
    m_openTable = found;
    if (lines.followed)
        m_tableBlock = std::move(beforeLast);
}

bool MarkdownDocument::appendToOpenTable(qsizetype& first, const ChangedBlock& changed)
{
    if (m_openTable.header < 0 || m_keepAll)
        return false;
    // The table's head (its header and delimiter lines, as written) and its last row on, with
    // the definitions in front so that links in the rows resolve.
    const QByteArray prefix = m_definitions.prefix();
    const QByteArray head = m_utf8.sliced(m_openTable.header, m_openTable.firstRow - m_openTable.header);
    const QByteArray input = prefix + head + m_utf8.sliced(m_openTable.lastRow);
    const qsizetype tailAt = prefix.size() + head.size(); // where the last row's line is in `input`
    const MarkdownRenderer::TableLines open = m_openTable;
    const auto toText = [&](qsizetype at) {
        if (at < prefix.size())
            return qsizetype(-1);
        return at < tailAt ? open.header + at - prefix.size() : open.lastRow + at - tailAt;
    };
    struct Parsed {
        MarkdownBlock block;
        qsizetype start;
        bool shares;
    };
    QList<Parsed> parsed;
    MarkdownRenderer::TableLines lines;
    bool inOrder = true;
    MarkdownRenderer::renderEach(
        input,
        [&](MarkdownBlock&& block, qsizetype start, bool shares) {
            if (start < prefix.size())
                return;
            // Blocks after the table start below its rows, so they are where they were read.
            inOrder = inOrder && (parsed.isEmpty() ? start == prefix.size() : start >= tailAt);
            parsed.append({std::move(block), start, !parsed.isEmpty() && shares});
        },
        MarkdownRenderer::longListParagraphHtmlSize, &lines);
    const qsizetype count = m_starts.size();
    const qsizetype index = open.followed ? count - 2 : count - 1; // the table's
    MarkdownBlock& tableBlock = open.followed ? m_tableBlock : m_last;
    // Read through const: the view shares these rows, which a write would copy.
    const MarkdownPart& table = std::as_const(tableBlock.parts).first();
    // The same table, its old last row's line still a row of it: else the whole tail is parsed.
    if (!inOrder || parsed.isEmpty() || parsed.first().block.quote || parsed.first().block.parts.size() != 1)
        return false;
    const MarkdownPart& again = parsed.first().block.parts.first();
    if (again.kind != MarkdownPart::Kind::table || again.indent != 0 || again.rows.size() < 2
        || again.alignments != table.alignments || again.rows.constFirst() != table.rows.constFirst())
        return false;
    m_lastParsedBytes = input.size();
    const bool tableChanged = again.rows.size() != 2 || again.rows.at(1) != table.rows.constLast();
    if (!tableChanged && parsed.size() == 1 && !open.followed) {
        first = count;
        findOpenTable({open.header, open.firstRow, open.lastRow}, [](qsizetype at) { return at; }, {});
        return true;
    }
    if (tableChanged) {
        QList<QList<MarkdownPart::TableCell>>& rows = tableBlock.parts.first().rows;
        rows.removeLast();
        rows.append(again.rows.sliced(1));
    }
    // The blocks after the table are those parsed after it now.
    first = tableChanged ? index : index + 1;
    if (changed && tableChanged)
        changed(index, tableBlock);
    if (open.followed || parsed.size() > 1)
        m_sharedWithLast = {};
    if (open.followed) {
        m_starts.truncate(index + 1);
        m_hashes.truncate(index);
        m_last = std::move(m_tableBlock);
    }
    MarkdownBlock beforeLast;
    for (qsizetype i = 1; i < parsed.size(); ++i) {
        // The table's hash is left unknown: a row may yet be added (the block after it on the
        // last line may turn out to be one), and hashing all its rows at such chunks cost what
        // parsing them did. A whole parse that meets it again takes it for changed.
        m_hashes.append(i == 1 ? BlockHashes::unknown : hashOf(m_last));
        beforeLast = std::exchange(m_last, std::move(parsed[i].block));
        m_starts.append(toText(parsed.at(i).start),
                        quint8((parsed.at(i).shares ? sharesLines : 0) | kindOf(m_last)));
        if (changed)
            changed(m_starts.size() - 1, m_last);
    }
    prepareRenderingAgain(false);
    findOpenFence();
    m_openList = {};
    // The table near the end now: still this one (its first row in `input` is its old last
    // row: its head stays where it is), or one after it.
    if (lines.header >= 0 && lines.firstRow == tailAt)
        findOpenTable({open.header, open.firstRow, toText(lines.lastRow), lines.followed}, [](qsizetype at) { return at; },
                      std::move(beforeLast));
    else
        findOpenTable(lines, toText, std::move(beforeLast));
    return true;
}

void MarkdownDocument::setOpenList(qsizetype index, const MarkdownBlock& rendering, const MarkdownRenderer::ItemAt& last,
                                   qsizetype item, bool ordered, int number, bool loose, qsizetype count)
{
    m_openList = {};
    if (index < 0 || index >= m_starts.size() || rendering.quote || last.parts < 0 || last.html < 0
        || last.parts > rendering.parts.size() || item <= m_starts.at(index) || item >= m_utf8.size())
        return;
    // The items before the last: the parts before its own, and the rich text before its row.
    OpenList open;
    open.head.parts = rendering.parts.first(last.parts);
    if (last.html > 0) {
        if (last.parts >= rendering.parts.size())
            return;
        MarkdownPart part = rendering.parts.at(last.parts);
        if (part.kind != MarkdownPart::Kind::list || part.markerColumn != 0 || part.html.size() < last.html)
            return;
        part.html.truncate(last.html);
        open.head.parts.append(std::move(part));
        open.headGoesOn = true;
    }
    // The stand-in has the last item's marker, so that it is an item of the same list, and
    // the number before the last item's.
    const char* data = m_utf8.constData();
    const qsizetype size = m_utf8.size();
    qsizetype at = item;
    while (at < size && at - item < 3 && data[at] == ' ')
        ++at;
    if (ordered) {
        const qsizetype digits = at;
        while (at < size && data[at] >= '0' && data[at] <= '9')
            ++at;
        if (at == digits || at >= size || (data[at] != '.' && data[at] != ')') || number < 1 || number - 1 > 999'999'999)
            return;
        open.standIn = QByteArray::number(number - 1) + data[at];
    } else {
        if (at >= size || (data[at] != '-' && data[at] != '+' && data[at] != '*'))
            return;
        open.standIn = QByteArray(1, data[at]);
    }
    // Its text starts as far right as an item's may: an item of the list indented up to
    // three spaces, as the last item may be, is the next item of the list after it.
    open.standIn += "    x\n";
    const QByteArray line = open.standIn;
    if (loose && count > 0) {
        // A loose list is loose for good, but the stand-in carries that over only when the items
        // before the last make it loose: the list read with a stand-in in the last item's place.
        MarkdownRenderer::ListItems probe;
        MarkdownRenderer::renderEach(m_utf8.sliced(m_starts.at(index), item - m_starts.at(index)) + line,
                                     [](MarkdownBlock&&, qsizetype, bool) {}, MarkdownRenderer::longListParagraphHtmlSize,
                                     nullptr, &probe);
        if (probe.start != 0 || probe.tight || probe.count != count)
            return;
    }
    // A blank line after a loose list's stand-in makes the list it opens loose.
    if (loose)
        open.standIn += '\n';
    // What the stand-in's row is, read with an item after it.
    MarkdownRenderer::ListItems alone;
    MarkdownBlock rows;
    MarkdownRenderer::renderEach(
        open.standIn + line, [&](MarkdownBlock&& block, qsizetype, bool) { rows = std::move(block); },
        MarkdownRenderer::longListParagraphHtmlSize, nullptr, &alone);
    if (alone.count != 2 || alone.tight == loose || alone.second.parts != 0 || rows.parts.isEmpty()
        || rows.parts.first().kind != MarkdownPart::Kind::list || rows.parts.first().html.size() < alone.second.html)
        return;
    open.standInHtml = rows.parts.first().html.first(alone.second.html);
    open.loose = loose;
    open.block = index;
    open.item = item;
    open.number = number;
    m_openList = std::move(open);
}

std::optional<MarkdownBlock> MarkdownDocument::joinOpenList(const MarkdownBlock& tail, const MarkdownRenderer::ListItems& items,
                                                            qsizetype& firstPart, qsizetype& offset, qsizetype& base) const
{
    // The stand-in's row, as a tight list renders it, opens the tail, and the last item's row
    // comes right after it: the list is still the same one, and tight.
    const qsizetype standIn = m_openList.standInHtml.size();
    if (tail.quote || items.count < 2 || items.second.parts != 0 || items.second.html != standIn || tail.parts.isEmpty())
        return std::nullopt;
    const MarkdownPart& first = tail.parts.first();
    if (first.kind != MarkdownPart::Kind::list || first.markerColumn != 0 || first.headingLevel != 0 || first.indent != 0
        || !first.html.startsWith(m_openList.standInHtml))
        return std::nullopt;
    MarkdownBlock joined = m_openList.head;
    firstPart = -1;
    offset = 0;
    if (first.html.size() > standIn) {
        if (m_openList.headGoesOn) {
            QString& html = joined.parts.last().html;
            firstPart = joined.parts.size() - 1;
            offset = html.size() - standIn;
            html.append(QStringView(first.html).sliced(standIn));
        } else {
            MarkdownPart part = first;
            part.html.remove(0, standIn);
            firstPart = joined.parts.size();
            offset = -standIn;
            joined.parts.append(std::move(part));
        }
    }
    base = joined.parts.size() - 1;
    joined.parts.append(tail.parts.sliced(1));
    return joined;
}

void MarkdownDocument::finish(const QString& text)
{
    if (text != m_text)
        return;
    m_text = text;
    m_utf8 = QByteArray();
    m_finished = true;
    m_openList = {};
    // Nor is room kept for the last block to grow in.
    for (MarkdownPart& part : m_last.parts) {
        part.html.squeeze();
        part.code.squeeze();
    }
}

QList<MarkdownBlock> MarkdownDocument::blocks(qsizetype first, qsizetype end) const
{
    const qsizetype count = blockCount();
    first = qBound<qsizetype>(0, first, count);
    end = qBound(first, end, count);
    if (first == end)
        return {};
    if (m_keepAll)
        return m_all.mid(first, end - first);
    if (first == count - 1)
        return {m_last};
    if (end == count && (m_starts.flags(count - 1) & sharesLines) && !(m_starts.flags(count - 2) & sharesLines)
        && !m_sharedWithLast.parts.isEmpty()) {
        // A table made of a paragraph's last line and the paragraph before it: both at hand.
        QList<MarkdownBlock> rendered = blocks(first, count - 2);
        rendered << m_sharedWithLast << m_last;
        return rendered;
    }
    // A finished text's UTF-8 is made for the parse and let go after it.
    const bool madeForTheParse = m_finished && m_utf8.isEmpty();
    if (madeForTheParse)
        m_utf8 = m_text.toUtf8();
    const auto letGo = qScopeGuard([&] {
        if (madeForTheParse)
            m_utf8 = QByteArray();
    });
    if (end == count && !(m_starts.flags(count - 1) & sharesLines)) {
        // The last block's rendering is at hand: parsed again, a long last paragraph or code
        // block would cost its parse once more and be held twice.
        QList<MarkdownBlock> rendered = blocks(first, count - 1);
        rendered.append(m_last);
        return rendered;
    }
    // Blocks sharing lines are parsed together, from the first of them.
    qsizetype from = first;
    while (from > 0 && (m_starts.flags(from) & sharesLines))
        --from;
    qsizetype to = end;
    while (to < count && (m_starts.flags(to) & sharesLines))
        ++to;
    const qsizetype toByte = to < count ? m_starts.at(to) : m_utf8.size();
    const QByteArray input = m_renderPrefix + m_utf8.sliced(m_starts.at(from), toByte - m_starts.at(from));
    m_lastParsedBytes = input.size();
    QList<MarkdownBlock> rendered;
    rendered.reserve(to - from);
    qsizetype index = from;
    MarkdownRenderer::renderEach(input, [&](MarkdownBlock&& block, qsizetype start, bool) {
        if (start < m_renderPrefix.size())
            return;
        if (index >= first && index < end)
            rendered.append(std::move(block));
        ++index;
    });
    if (index == to)
        return rendered;
    // The blocks did not come out as they did in the text (which should not happen): the
    // whole text says what they are.
    m_lastParsedBytes = m_utf8.size();
    rendered.clear();
    index = 0;
    MarkdownRenderer::renderEach(m_utf8, [&](MarkdownBlock&& block, qsizetype, bool) {
        if (index >= first && index < end)
            rendered.append(std::move(block));
        ++index;
    });
    return rendered;
}

MarkdownBlock MarkdownDocument::block(qsizetype index) const
{
    return blocks(index, index + 1).value(0);
}
