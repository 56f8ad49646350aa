/*
 * Builds, slices and compares the run pieces of StyledText. A Builder collects text and packed
 * spans into one private Piece, then hands out immutable shared pieces. Colours are stored once
 * per piece list and referenced by a 1-based index in the span's low bits; copying runs between
 * pieces re-indexes colours only when the lists differ.
 */
#include "result/StyledText.h"

namespace {

// Escapes for a rich-text label where spaces and line breaks must stay as written.
QString escapeKeepingSpaces(const QString& text)
{
    QString out;
    // An eighth more room for the entities escaping adds.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // Line feeds become breaks and spaces non-breaking spaces (a tab four), so rich text does
        // not collapse them.
        case '\n': out += QLatin1String("<br>"); break;
        case '\t': out += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"); break;
        case ' ': out += QLatin1String("&nbsp;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// 0 means no colour; otherwise a colour's position plus one, found by value, so each colour is
// stored once: with [red] held, blue is added and gets 2.
quint32 StyledText::Builder::colourIndex(const std::optional<QColor>& color)
{
    if (!color)
        return 0;
    qsizetype index = m_piece.m_colours.indexOf(*color);
    if (index < 0) {
        // Code is coloured by a theme of a dozen colours: a piece never holds more than fit.
        Q_ASSERT(m_piece.m_colours.size() < qsizetype(Piece::colourMask));
        index = m_piece.m_colours.size();
        m_piece.m_colours.append(*color);
    }
    return quint32(index + 1);
}

void StyledText::Builder::append(QStringView text, const std::optional<QColor>& color)
{
    // A span packs length << 8 with the colour: 5 characters of colour 2 are 1282.
    const quint32 colour = colourIndex(color);
    m_piece.m_text.append(text);
    m_piece.m_length += text.size();
    // A run longer than a span holds (megabytes of one line) takes several.
    for (qsizetype left = text.size(); left > 0 || text.isEmpty(); left -= Piece::longestSpan) {
        const qsizetype length = qMin(left, Piece::longestSpan);
        m_piece.m_spans.append(quint32(length) << Piece::colourBits | colour);
        if (text.isEmpty())
            break;
    }
}

void StyledText::Builder::append(const Piece& piece, qsizetype first, qsizetype end)
{
    // The source's text offset of run `first` is the sum of the lengths before it.
    qsizetype start = 0;
    for (qsizetype run = 0; run < first; ++run)
        start += piece.runLength(run);
    qsizetype length = 0;
    for (qsizetype run = first; run < end; ++run)
        length += piece.runLength(run);
    m_piece.m_text.append(piece.text().sliced(start, length));
    m_piece.m_length += length;
    // With the same colour list (shared or equal) the spans are copied as they are; otherwise each
    // colour is looked up or added in this builder's list.
    const bool sameColours = piece.m_colours.constData() == m_piece.m_colours.constData()
                             || piece.m_colours == m_piece.m_colours;
    for (qsizetype run = first; run < end; ++run) {
        const quint32 span = piece.m_spans.at(run);
        m_piece.m_spans.append(sameColours ? span
                                           : (span & ~Piece::colourMask) | colourIndex(piece.runColor(run)));
    }
}

// `start` must be where run `first` begins in the builder's text; the colour list is given whole,
// so indexes stay valid.
StyledText::PiecePointer StyledText::Builder::piece(qsizetype first, qsizetype end, qsizetype start) const
{
    auto piece = std::make_shared<Piece>();
    for (qsizetype run = first; run < end; ++run)
        piece->m_length += m_piece.runLength(run);
    // Of its own size: the builder's text has room to grow.
    piece->m_text = QString(m_piece.m_text.constData() + start, piece->m_length);
    piece->m_spans = m_piece.m_spans.sliced(first, end - first);
    piece->m_colours = m_piece.m_colours;
    return piece;
}

// The text is moved, cut to the first `runs` runs and squeezed; runs after them are dropped with
// their text. The builder starts afresh but keeps the colour list, so later pieces index the same
// colours.
StyledText::PiecePointer StyledText::Builder::takeFirst(qsizetype runs)
{
    auto piece = std::make_shared<Piece>();
    for (qsizetype run = 0; run < runs; ++run)
        piece->m_length += m_piece.runLength(run);
    piece->m_text = std::move(m_piece.m_text);
    piece->m_text.truncate(piece->m_length);
    piece->m_text.squeeze();
    piece->m_spans = m_piece.m_spans.first(runs);
    piece->m_colours = m_piece.m_colours;
    m_piece = Piece{};
    m_piece.m_colours = piece->m_colours;
    return piece;
}

// Holds `text` itself and reads it from `from`; colour index 1 refers to the single colour stored.
StyledText::PiecePointer StyledText::restOf(const QString& text, qsizetype from, const std::optional<QColor>& color)
{
    auto piece = std::make_shared<Piece>();
    if (color)
        piece->m_colours.append(*color);
    piece->m_text = text;
    piece->m_from = from;
    piece->m_length = text.size() - from;
    const quint32 colour = color ? 1 : 0;
    // Split at longestSpan like Builder::append; a zero length still gives one empty span, the
    // loop running while no span exists.
    for (qsizetype left = piece->m_length; left > 0 || piece->m_spans.isEmpty(); left -= Piece::longestSpan)
        piece->m_spans.append(quint32(qMax<qsizetype>(0, qMin(left, Piece::longestSpan))) << Piece::colourBits | colour);
    return piece;
}

// Colours are compared by value, not index, so pieces with different colour lists can be equal.
bool operator==(const StyledText::Piece& a, const StyledText::Piece& b)
{
    if (&a == &b)
        return true;
    if (a.m_length != b.m_length || a.m_spans.size() != b.m_spans.size() || a.text() != b.text())
        return false;
    for (qsizetype run = 0; run < a.m_spans.size(); ++run) {
        if (a.runLength(run) != b.runLength(run) || !a.sameColor(run, b, run))
            return false;
    }
    return true;
}

// All runs go into one piece, which appendPiece drops if it holds none.
StyledText::StyledText(const QList<Run>& runs)
{
    Builder builder;
    for (const Run& run : runs)
        builder.append(run.text, run.color);
    appendPiece(builder.piece());
}

void StyledText::append(const QString& text, std::optional<QColor> color)
{
    constexpr qsizetype smallPiece = 256;
    // Below 256 runs the last piece is rebuilt with the new run added, leaving the shared old
    // piece unchanged; the copy is bounded by that size.
    if (m_pieces.isEmpty() || m_pieces.last()->runCount() >= smallPiece) {
        // A run of its own reads the text given, shared.
        m_pieces.append(restOf(text, 0, color));
        return;
    }
    Builder builder;
    const Piece& last = *m_pieces.last();
    builder.append(last, 0, last.runCount());
    builder.append(text, color);
    m_pieces.last() = builder.piece();
}

qsizetype StyledText::runCount() const
{
    qsizetype count = 0;
    for (const PiecePointer& piece : m_pieces)
        count += piece->runCount();
    return count;
}

QList<StyledText::Run> StyledText::runs() const
{
    QList<Run> all;
    all.reserve(runCount());
    for (const PiecePointer& piece : m_pieces) {
        for (qsizetype run = 0, start = 0; run < piece->runCount(); start += piece->runLength(run), ++run)
            all.append(piece->run(run, start));
    }
    return all;
}

QString StyledText::plainText() const
{
    if (m_pieces.size() == 1 && m_pieces.first()->m_from == 0
        && m_pieces.first()->m_length == m_pieces.first()->m_text.size())
        return m_pieces.first()->m_text; // shared
    QString all;
    qsizetype length = 0;
    for (const PiecePointer& piece : m_pieces)
        length += piece->m_length;
    all.reserve(length);
    for (const PiecePointer& piece : m_pieces)
        all += piece->text();
    return all;
}

QString StyledText::toHtml() const
{
    QString html;
    for (const PiecePointer& piece : m_pieces) {
        for (qsizetype run = 0, start = 0; run < piece->runCount(); start += piece->runLength(run), ++run) {
            const QString text = piece->text().sliced(start, piece->runLength(run)).toString();
            if (const std::optional<QColor> color = piece->runColor(run)) {
                // HexRgb writes #rrggbb, so a colour's alpha is left out.
                html += QLatin1String("<span style=\"color:") + color->name(QColor::HexRgb) + QLatin1String("\">")
                        + escapeKeepingSpaces(text) + QLatin1String("</span>");
            } else {
                html += escapeKeepingSpaces(text);
            }
        }
    }
    return html;
}

bool operator==(const StyledText& a, const StyledText& b)
{
    // Pieces shared by both compare at once; elsewhere run by run, across the pieces' edges.
    const QList<StyledText::PiecePointer>& pa = a.m_pieces;
    const QList<StyledText::PiecePointer>& pb = b.m_pieces;
    qsizetype ia = 0;
    qsizetype ib = 0;
    // Leading pieces are compared by content, which returns at once when both point to the same
    // piece.
    while (ia < pa.size() && ib < pb.size() && *pa.at(ia) == *pb.at(ib)) {
        ++ia;
        ++ib;
    }
    // Position in each: piece, run, the run's start in the piece's text.
    qsizetype ra = 0;
    qsizetype rb = 0;
    qsizetype sa = 0;
    qsizetype sb = 0;
    for (;;) {
        // Passes exhausted pieces, starting the next at its first run and text offset 0.
        while (ia < pa.size() && ra == pa.at(ia)->runCount()) {
            ++ia;
            ra = sa = 0;
        }
        while (ib < pb.size() && rb == pb.at(ib)->runCount()) {
            ++ib;
            rb = sb = 0;
        }
        const bool aEnded = ia == pa.size();
        const bool bEnded = ib == pb.size();
        // Equal only if both run out together; one left with runs differs.
        if (aEnded || bEnded)
            return aEnded && bEnded;
        const StyledText::Piece& x = *pa.at(ia);
        const StyledText::Piece& y = *pb.at(ib);
        const qsizetype length = x.runLength(ra);
        // Runs must match one for one: a run whole in one text and split in two in the other makes
        // them differ.
        if (length != y.runLength(rb) || !x.sameColor(ra, y, rb)
            || x.text().sliced(sa, length) != y.text().sliced(sb, length))
            return false;
        sa += length;
        sb += length;
        ++ra;
        ++rb;
    }
}
