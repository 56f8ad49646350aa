/*
 * Shows highlighted code as unwrapped lines in one font at a fixed pitch, and answers the offset
 * queries a selection needs. setStyledText cuts the text's pieces and runs into Line records. Each
 * record holds where its line starts (piece, run, offset in the run) and its offset in the shown
 * text, where a tab counts as four characters and each line feed as one. Lines before the first
 * change, and matching lines after it, keep their widths and layouts. Layouts are made lazily by
 * laidOut when a line is measured, hit-tested or drawn, and remember keeps only the most recent
 * ones within a count and a character budget.
 */
#include "result/CodeTextView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Wide enough for any line: lines never wrap.
constexpr qreal unwrappedWidth = 1e7;

// Rich-text layout keeps positions in 1/64 of a pixel, dropping the rest.
qreal fixedPoint(qreal value)
{
    // Truncation moves toward zero: 19.05 becomes 1219/64, that is 19.046875.
    return std::trunc(value * 64.0) / 64.0;
}

} // namespace

CodeTextView::CodeTextView(const QFont& font, int lineHeightPercent, int padding, QWidget* parent)
    : SelectableTextView(parent), m_font(font), m_padding(padding)
{
    // Lines are as far apart as in rich text whose block has this proportional line height.
    QTextLayout sample(QStringLiteral("x"), m_font);
    sample.beginLayout();
    QTextLine line = sample.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(unwrappedWidth);
    sample.endLayout();
    // The line height is that of one unwrapped line of "x", leading included. The pitch scales it
    // by the percentage and snaps it to the 1/64 grid: 15.24 px at 125 gives 19.05, then
    // 19.046875.
    m_lineHeight = line.height();
    m_pitch = fixedPoint(m_lineHeight * lineHeightPercent / 100.0);
    setFont(m_font);
    // Empty text still yields one empty line, so m_lines is never empty from here on. textLength,
    // offsetAt and paintEvent use its last line or index 0 without checking.
    setStyledText(StyledText{});
}

CodeTextView::~CodeTextView() = default;

void CodeTextView::setStyledText(const StyledText& text)
{
    // Pieces shared with the old text read as before (they are compared without reading
    // them); after them, runs before the first that differs read and are coloured as before,
    // and so are the characters the differing run shares with the old one. Lines starting
    // before that point start where they did, and only the last of them and the lines after
    // it can change.
    const QList<StyledText::PiecePointer>& pieces = text.pieces();
    const QList<StyledText::PiecePointer>& old = m_text.pieces();
    // samePiece counts the leading pieces that are the same shared pointer or compare equal.
    qsizetype samePiece = 0;
    while (samePiece < pieces.size() && samePiece < old.size()
           && (pieces.at(samePiece) == old.at(samePiece) || *pieces.at(samePiece) == *old.at(samePiece)))
        ++samePiece;
    qsizetype same = 0; // runs of piece samePiece
    qsizetype sameCharacters = 0;
    if (samePiece < pieces.size() && samePiece < old.size()) {
        const StyledText::Piece& runs = *pieces.at(samePiece);
        const StyledText::Piece& before = *old.at(samePiece);
        const qsizetype common = qMin(runs.runCount(), before.runCount());
        qsizetype start = 0;
        const auto sameRun = [&](qsizetype run) {
            const qsizetype length = runs.runLength(run);
            return length == before.runLength(run) && runs.sameColor(run, before, run)
                   && runs.text().sliced(start, length) == before.text().sliced(start, length);
        };
        // same counts the leading runs of that piece equal in length, colour and text. start ends
        // at the first character of the first run that differs.
        while (same < common && sameRun(same))
            start += runs.runLength(same++);
        // When that run keeps its colour, sameCharacters is the length of the text it shares with
        // the old run from its start: old "ab\ncd" and new "ab\ncx" share 4.
        if (same < common && runs.sameColor(same, before, same)) {
            const QStringView now = runs.text().sliced(start, runs.runLength(same));
            const QStringView was = before.text().sliced(start, before.runLength(same));
            sameCharacters = std::mismatch(now.begin(), now.begin() + qMin(now.size(), was.size()), was.begin()).first
                             - now.begin();
        }
    }
    // A line starts unchanged when its start lies before the first difference, or on it within the
    // shared characters. Lines are in text order, so these lines form a prefix, which
    // partition_point finds.
    const auto startsUnchanged = [&](const Line& line) {
        return line.piece < samePiece
               || (line.piece == samePiece && (line.run < same || (line.run == same && line.runOffset <= sameCharacters)));
    };
    // The last unchanged-start line is re-read too, since its text runs into the change. In the
    // example above, lines at run offsets 0 and 3 both start unchanged, so firstChanged is 1. With
    // none unchanged it is 0.
    const qsizetype firstChanged =
        qMax<qsizetype>(0, (std::partition_point(m_lines.begin(), m_lines.end(), startsUnchanged) - m_lines.begin()) - 1);

    Line current;
    // The re-read starts where that line started. On the first call m_lines is empty, and current
    // keeps its defaults.
    if (firstChanged < qsizetype(m_lines.size())) {
        const Line& from = m_lines[size_t(firstChanged)];
        current.offset = from.offset;
        current.piece = from.piece;
        current.run = from.run;
        current.runStart = from.runStart;
        current.runOffset = from.runOffset;
    }
    // Lines after the change that still read and look the same (code a highlighting pass
    // left plain before and leaves plain now) keep their layout too.
    std::vector<Line> previous(std::make_move_iterator(m_lines.begin() + firstChanged),
                               std::make_move_iterator(m_lines.end()));
    m_lines.resize(size_t(firstChanged));
    // Entries for discarded lines leave the kept list, and the character total is summed again
    // from those left, so remember's budget counts only live entries.
    std::erase_if(m_withLayout, [&](const Kept& kept) { return kept.index >= size_t(firstChanged); });
    m_keptCharacters = 0;
    for (const Kept& kept : m_withLayout)
        m_keptCharacters += kept.characters;
    const StyledText oldText = m_text;
    m_text = text;
    // m_lastLaidOut counts the lines this call lays out or leaves to be laid out again. The
    // one-line read cache is dropped because its line may have changed.
    m_lastLaidOut = 0;
    m_readLine = -1;
    m_readText.clear();

    const auto place = [&](Line& line) {
        const size_t index = m_lines.size() - size_t(firstChanged);
        bool sameColours = false;
        if (index < previous.size() && previous[index].length == line.length
            && sameLine(oldText, previous[index], m_text, line, sameColours)) {
            line.width = previous[index].width; // colours do not change a line's width
            if (sameColours)
                line.layout = std::move(previous[index].layout);
            else
                ++m_lastLaidOut; // recoloured: laid out again when it is drawn (highlighting
                                 // catching up recolours hundreds of lines, mostly out of view)
        } else {
            layOut(line);
            ++m_lastLaidOut;
        }
        m_lines.push_back(std::move(line));
        // Only lines holding a layout enter the kept list.
        if (m_lines.back().layout)
            remember(m_lines.size() - 1);
    };
    const auto finishLine = [&](qsizetype nextPiece, qsizetype nextRun, qsizetype nextRunStart, qsizetype nextRunOffset) {
        // The next line starts one past this line's end, after its line feed. The arguments say
        // where in the runs its first character lies.
        const qsizetype next = current.offset + current.length + 1;
        place(current);
        current = Line{.offset = next,
                       .piece = int(nextPiece),
                       .run = int(nextRun),
                       .runStart = int(nextRunStart),
                       .runOffset = int(nextRunOffset)};
    };
    // Reading resumes at current's position: only the first piece and the first run start part
    // way, and later ones start at run 0, offset 0.
    for (qsizetype piece = current.piece, first = current.run, runStart = current.runStart, from = current.runOffset;
         piece < pieces.size(); ++piece, first = 0, runStart = 0) {
        const StyledText::Piece& runs = *pieces.at(piece);
        const QStringView pieceText = runs.text();
        for (qsizetype run = first; run < runs.runCount(); runStart += runs.runLength(run), ++run, from = 0) {
            const QStringView runText = pieceText.sliced(runStart, runs.runLength(run));
            for (qsizetype at = from;;) {
                const qsizetype lineFeed = runText.indexOf(QLatin1Char('\n'), at);
                const qsizetype end = lineFeed < 0 ? runText.size() : lineFeed;
                if (end > at) {
                    const QStringView part = runText.sliced(at, end - at);
                    // A tab adds four, as read shows it as four spaces: "a\tb" is 6 long.
                    current.length += int(part.size() + 3 * part.count(QLatin1Char('\t')));
                }
                if (lineFeed < 0)
                    break;
                // The next line starts after the feed in this run, at the next run, or at the next
                // piece when the feed ends its piece. A feed ending the whole text leaves an empty
                // last line.
                if (lineFeed + 1 < runText.size())
                    finishLine(piece, run, runStart, lineFeed + 1);
                else if (run + 1 < runs.runCount())
                    finishLine(piece, run + 1, runStart + runText.size(), 0);
                else
                    finishLine(piece + 1, 0, 0, 0);
                at = lineFeed + 1;
            }
        }
    }
    // Places the line after the last feed, or the only line of a text with none.
    place(current);

    m_width = 0;
    for (const Line& line : m_lines)
        m_width = qMax(m_width, line.width);
    clampSelection();
    updateGeometry();
    // Repaints only from the first re-read line down.
    update(QRect(0, int(lineTop(firstChanged)), width(), height()));
    notifyTextChanged();
}

const QTextLayout& CodeTextView::laidOut(const Line& line) const
{
    // The layout is made on demand, even from const code, through the layout member. The index
    // comes from the address, so line must be an element of m_lines.
    if (!line.layout) {
        line.layout = makeLayout(line);
        remember(size_t(&line - m_lines.data()));
    }
    return *line.layout;
}

void CodeTextView::remember(size_t index) const
{
    // A block of thousands of lines keeps the layouts of the lines laid out or drawn last,
    // a few screenfuls of them, and of lines thousands of characters long fewer: the others
    // are laid out again when they are drawn.
    const qsizetype characters = m_lines[index].length;
    m_withLayout.push_back({index, characters});
    m_keptCharacters += characters;
    // Oldest entries go first while the list is longer than keptLayoutLimit or its lines total
    // more than keptLayoutCharacters. The newest entry always stays, even a single line longer
    // than the whole budget, and its own layout is never reset here.
    while (m_withLayout.size() > 1
           && (m_withLayout.size() > keptLayoutLimit || m_keptCharacters > keptLayoutCharacters)) {
        const Kept oldest = m_withLayout.front();
        m_withLayout.pop_front();
        m_keptCharacters -= oldest.characters;
        if (oldest.index != index && oldest.index < m_lines.size())
            m_lines[oldest.index].layout.reset();
    }
}

qsizetype CodeTextView::keptLayouts() const
{
    // Counts by scanning the lines themselves, not the kept list.
    return std::count_if(m_lines.begin(), m_lines.end(), [](const Line& line) { return line.layout != nullptr; });
}

qsizetype CodeTextView::keptLayoutLength() const
{
    qsizetype length = 0;
    for (const Line& line : m_lines)
        length += line.layout ? line.length : 0;
    return length;
}

void CodeTextView::layOut(Line& line) const
{
    line.layout = makeLayout(line);
    line.width = line.layout->lineAt(0).horizontalAdvance(); // trailing spaces included, as a label counts them
}

namespace {

// Reads a line of a styled text run by run, from where it starts to its line feed.
struct LineReader {
    const QList<StyledText::PiecePointer>& pieces;
    // Where reading stands: the piece and run, the run's first character in the piece's text, and
    // the offset within the run.
    qsizetype piece = 0;
    qsizetype run = 0;
    qsizetype runStart = 0;
    qsizetype offset = 0; // in the run

    // The characters of the current run from `offset` on, up to the line's end: empty where
    // the line ends.
    QStringView segment()
    {
        // A used-up run moves the reader to the next run or piece; a run of zero length is skipped
        // the same way.
        for (;;) {
            if (piece >= pieces.size())
                return {};
            const StyledText::Piece& runs = *pieces.at(piece);
            if (run >= runs.runCount()) {
                ++piece;
                run = runStart = offset = 0;
                continue;
            }
            const qsizetype length = runs.runLength(run);
            if (offset >= length) {
                runStart += length;
                ++run;
                offset = 0;
                continue;
            }
            const QStringView rest = runs.text().sliced(runStart + offset, length - offset);
            const qsizetype lineFeed = rest.indexOf(QLatin1Char('\n'));
            // The reader stops before the line feed without consuming it, so the next call returns
            // empty there and the line ends.
            return lineFeed < 0 ? rest : rest.first(lineFeed);
        }
    }
    // This is meaningful only after segment has returned text, when piece is in range.
    std::optional<QColor> color() const { return pieces.at(piece)->runColor(run); }
};

} // namespace

void CodeTextView::read(const StyledText& text, const Line& line, QString* shown, QList<Colour>* colours)
{
    // As setStyledText cuts the runs into lines: a tab reads as four spaces.
    int column = 0;
    LineReader reader{text.pieces(), line.piece, line.run, line.runStart, line.runOffset};
    // Each segment is one run's share of the line. Moving offset past it makes segment go on to
    // the next run.
    for (QStringView part = reader.segment(); !part.isEmpty(); reader.offset += part.size(), part = reader.segment()) {
        const int length = int(part.size() + 3 * part.count(QLatin1Char('\t')));
        if (shown) {
            for (const QChar c : part) {
                if (c == QLatin1Char('\t'))
                    shown->append(QLatin1String("    "));
                else
                    shown->append(c);
            }
        }
        if (colours) {
            // Runs without a colour get no range and are drawn with the painter's pen. Columns
            // count tabs as four: in "\tx" with only x coloured, x's range starts at 4.
            if (const std::optional<QColor> color = reader.color())
                colours->append({column, length, *color});
        }
        column += length;
    }
}

bool CodeTextView::sameLine(const StyledText& a, const Line& x, const StyledText& b, const Line& y, bool& sameColours)
{
    // Read side by side, without copying either: catching up, highlighting hands over
    // hundreds of lines at once, most of them as before.
    LineReader left{a.pieces(), x.piece, x.run, x.runStart, x.runOffset};
    LineReader right{b.pieces(), y.piece, y.run, y.runStart, y.runOffset};
    sameColours = true;
    for (;;) {
        // Both readers advance by the shorter segment, so runs cut at different places still
        // compare: "ab" then "c" reads equal to "abc". The lines match only if both end together.
        const QStringView one = left.segment();
        const QStringView other = right.segment();
        if (one.isEmpty() || other.isEmpty())
            return one.isEmpty() && other.isEmpty();
        const qsizetype length = qMin(one.size(), other.size());
        if (one.first(length) != other.first(length))
            return false;
        // sameColours means something only when the text matches; it turns false at the first
        // shared chunk whose run colours differ.
        if (sameColours && left.color() != right.color())
            sameColours = false;
        left.offset += length;
        right.offset += length;
    }
}

QString CodeTextView::textOf(const StyledText& text, const Line& line)
{
    QString shown;
    shown.reserve(line.length);
    read(text, line, &shown, nullptr);
    return shown;
}

QList<CodeTextView::Colour> CodeTextView::coloursOf(const StyledText& text, const Line& line)
{
    QList<Colour> colours;
    read(text, line, nullptr, &colours);
    return colours;
}

const QString& CodeTextView::lineText(qsizetype index) const
{
    // Only the last line read is cached; the returned reference changes with the next call for
    // another line.
    if (index != m_readLine) {
        m_readText = textOf(m_text, m_lines[size_t(index)]);
        m_readLine = index;
    }
    return m_readText;
}

std::unique_ptr<QTextLayout> CodeTextView::makeLayout(const Line& line) const
{
    auto layout = std::make_unique<QTextLayout>(textOf(m_text, line), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // Colour ranges use shown columns, matching the text, where tabs are already four spaces.
    if (const QList<Colour> colours = coloursOf(m_text, line); !colours.isEmpty()) {
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(colours.size());
        for (const Colour& colour : colours) {
            QTextLayout::FormatRange range;
            range.start = colour.start;
            range.length = colour.length;
            range.format.setForeground(colour.color);
            formats.append(range);
        }
        layout->setFormats(formats);
    }
    layout->setCacheEnabled(false); // shaped again when drawn: a block may hold thousands of lines
    layout->beginLayout();
    QTextLine textLine = layout->createLine();
    textLine.setLeadingIncluded(true);
    textLine.setLineWidth(unwrappedWidth);
    textLine.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

qreal CodeTextView::lineTop(qsizetype line) const
{
    // The exact product is snapped once per line, as sizeHint does, so errors in the pitch do not
    // add up over thousands of lines.
    return m_padding + fixedPoint(line * m_pitch);
}

qsizetype CodeTextView::lineOf(qsizetype offset) const
{
    // Finds the last line whose offset is at most the given one. A line feed's offset belongs to
    // the line it ends.
    const auto after = std::partition_point(m_lines.begin(), m_lines.end(),
                                            [&](const Line& line) { return line.offset <= offset; });
    return qMax<qsizetype>(0, (after - m_lines.begin()) - 1);
}

qsizetype CodeTextView::textLength() const
{
    return m_lines.back().offset + m_lines.back().length;
}

QChar CodeTextView::characterAt(qsizetype offset) const
{
    const qsizetype index = lineOf(offset);
    const Line& line = m_lines[size_t(index)];
    const qsizetype column = offset - line.offset;
    // Past a line's last character is its line feed: with "ab" at 0 and "cd" at 3, offset 2 reads
    // '\n'.
    return column < line.length ? lineText(index).at(column) : QChar(QLatin1Char('\n'));
}

QString CodeTextView::textBetween(qsizetype from, qsizetype to) const
{
    QString text;
    // The range is half-open, in shown offsets, with tabs as four spaces; with the lines above, 1
    // to 4 gives "b\nc".
    for (qsizetype i = lineOf(from); i < qsizetype(m_lines.size()) && m_lines[size_t(i)].offset <= to; ++i) {
        const Line& line = m_lines[size_t(i)];
        const qsizetype start = qMax(from, line.offset) - line.offset;
        const qsizetype end = qMin(to, line.offset + line.length + 1) - line.offset;
        text += QStringView(lineText(i)).mid(start, end - start);
        if (end > line.length)
            text += QLatin1Char('\n');
    }
    return text;
}

qsizetype CodeTextView::offsetAt(const QPointF& point) const
{
    const qsizetype last = qsizetype(m_lines.size()) - 1;
    // The row comes from the pitch alone and is clamped, so points above or below the text land on
    // the first or last line. The column comes from the layout, which is remade if it was evicted.
    const qsizetype index = qBound<qsizetype>(0, qsizetype(std::floor((point.y() - m_padding) / m_pitch)), last);
    const Line& line = m_lines[size_t(index)];
    return line.offset + laidOut(line).lineAt(0).xToCursor(point.x() - m_padding);
}

std::pair<qsizetype, qsizetype> CodeTextView::unitAround(qsizetype offset) const
{
    const Line& line = m_lines[size_t(lineOf(offset))];
    // The unit around an offset is its whole line, without the line feed.
    return {line.offset, line.offset + line.length};
}

QSize CodeTextView::sizeHint() const
{
    // The height equals lineTop of one past the last line plus the bottom padding.
    return {int(std::ceil(m_width)) + 2 * m_padding,
            int(std::ceil(fixedPoint(qsizetype(m_lines.size()) * m_pitch))) + 2 * m_padding};
}

void CodeTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect exposed = event->rect();
    const qsizetype last = qsizetype(m_lines.size()) - 1;
    // Only the rows the exposed rectangle touches are drawn, clamped to existing lines.
    const qsizetype from = qBound<qsizetype>(0, qsizetype(std::floor((exposed.top() - m_padding) / m_pitch)), last);
    const qsizetype to = qBound<qsizetype>(0, qsizetype(std::floor((exposed.bottom() + 1 - m_padding) / m_pitch)), last);
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    const QTextCharFormat selected = selectionFormat();
    const qreal spaceWidth = QFontMetricsF(m_font).horizontalAdvance(QLatin1Char(' '));
    for (qsizetype i = from; i <= to; ++i) {
        const Line& line = m_lines[size_t(i)];
        const QPointF origin(m_padding, lineTop(i));
        QList<QTextLayout::FormatRange> selections;
        // A line takes part when the selection reaches into its characters or its end. The layout
        // draws the selected characters, and a selected line feed becomes a space-wide box after
        // the line's width.
        if (start < end && start <= line.offset + line.length && end > line.offset) {
            const qsizetype first = qMax(start, line.offset) - line.offset;
            const qsizetype past = qMin(end, line.offset + line.length) - line.offset;
            if (past > first)
                selections.append({int(first), int(past - first), selected});
            if (end > line.offset + line.length) // the line break is selected too
                painter.fillRect(QRectF(origin.x() + line.width, origin.y(), spaceWidth, m_lineHeight),
                                 selected.background());
        }
        // Drawing may lay a line out again and evict older layouts.
        laidOut(line).draw(&painter, origin, selections, exposed);
    }
}

QRectF CodeTextView::characterRect(qsizetype offset) const
{
    const qsizetype index = lineOf(offset);
    const Line& line = m_lines[size_t(index)];
    const int column = int(offset - line.offset);
    const QTextLine textLine = laidOut(line).lineAt(0);
    // At a line's end the box has zero width; its height is the line's own height, not the pitch.
    const qreal x = textLine.cursorToX(qMin(column, int(line.length)));
    const qreal next = column < line.length ? textLine.cursorToX(column + 1) : x;
    return {m_padding + x, lineTop(index), next - x, m_lineHeight};
}
