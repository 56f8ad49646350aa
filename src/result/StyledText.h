#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

// Text made of runs, each with an optional foreground colour (none: the surrounding text
// colour). The highlighted code of a code block is one of these.
//
// The runs are kept in pieces. A piece holds its runs' text in one string and, per run, its
// length and colour in four bytes: a run is a few characters of code, so a string and a
// colour of its own for each would cost many times the code. Pieces are shared, never
// changed once made: a later version of a growing text (a code block highlighted again as
// its answer streams in) shares the pieces it kept with the earlier one, so making, copying
// and comparing it costs the runs that changed, not the tens of thousands a large block
// holds. Two texts are equal when their runs are, however they are cut into pieces.
class StyledText {
public:
    // One run as read out of a piece.
    struct Run {
        QString text;
        std::optional<QColor> color;
        friend bool operator==(const Run&, const Run&) = default;
    };

    class Piece {
    public:
        qsizetype runCount() const { return m_spans.size(); }
        // The text of every run, in order.
        QStringView text() const { return QStringView(m_text).sliced(m_from, m_length); }
        qsizetype runLength(qsizetype run) const { return qsizetype(m_spans.at(run) >> colourBits); }
        std::optional<QColor> runColor(qsizetype run) const
        {
            const quint32 colour = m_spans.at(run) & colourMask;
            return colour == 0 ? std::nullopt : std::optional<QColor>(m_colours.at(colour - 1));
        }
        // Whether run `a` of this piece and run `b` of `other` have the same colour.
        bool sameColor(qsizetype a, const Piece& other, qsizetype b) const { return runColor(a) == other.runColor(b); }
        // Whether they hold the same runs.
        friend bool operator==(const Piece& a, const Piece& b);
        Run run(qsizetype index, qsizetype start) const
        {
            return {text().sliced(start, runLength(index)).toString(), runColor(index)};
        }

    private:
        friend class StyledText;
        static constexpr int colourBits = 8;
        static constexpr quint32 colourMask = (1u << colourBits) - 1;
        static constexpr qsizetype longestSpan = (qsizetype(1) << (32 - colourBits)) - 1;

        QString m_text;       // holds the runs' text from m_from on (the rest of a larger
        qsizetype m_from = 0; // text, for a run that is the rest of a block's code)
        qsizetype m_length = 0;
        QList<quint32> m_spans;   // per run: its length, shifted, and its colour (0: none,
        QList<QColor> m_colours;  // else the index into these, plus one)
    };
    using PiecePointer = std::shared_ptr<const Piece>;

    // Collects runs into a piece.
    class Builder {
    public:
        Builder() = default;
        // Runs are coloured by index into these (more are added as runs bring them): the
        // pieces of one highlighter then share one list.
        explicit Builder(QList<QColor> colours) { m_piece.m_colours = std::move(colours); }

        void append(QStringView text, const std::optional<QColor>& color);
        // Runs [first, end) of `piece`.
        void append(const Piece& piece, qsizetype first, qsizetype end);
        qsizetype runCount() const { return m_piece.m_spans.size(); }
        qsizetype length() const { return m_piece.m_length; }
        void reserve(qsizetype characters) { m_piece.m_text.reserve(characters); }
        // A piece of the runs [first, end), whose text starts at `start`.
        PiecePointer piece(qsizetype first, qsizetype end, qsizetype start) const;
        PiecePointer piece() const { return piece(0, runCount(), 0); }
        // A piece of the first `runs` runs, which takes the text collected (no copy of it),
        // leaving this builder empty.
        PiecePointer takeFirst(qsizetype runs);

    private:
        quint32 colourIndex(const std::optional<QColor>& color);
        Piece m_piece;
    };
    // One run of `text` from `from` to its end, read from `text` itself (shared, not copied).
    static PiecePointer restOf(const QString& text, qsizetype from, const std::optional<QColor>& color);

    StyledText() = default;
    explicit StyledText(const QList<Run>& runs);

    const QList<PiecePointer>& pieces() const { return m_pieces; }
    void appendPiece(PiecePointer piece)
    {
        if (piece && piece->runCount() > 0)
            m_pieces.append(std::move(piece));
    }
    void setPieces(QList<PiecePointer> pieces) { m_pieces = std::move(pieces); }

    // Adds a run: to the last piece while it is small, else in a piece of its own.
    void append(const QString& text, std::optional<QColor> color = std::nullopt);
    qsizetype runCount() const;
    // All runs in one list (a copy of each).
    QList<Run> runs() const;
    QString plainText() const;
    // Rich text for a label: every run escaped, coloured runs in a span. Line feeds become
    // line breaks, so the label keeps the lines as written.
    QString toHtml() const;

    friend bool operator==(const StyledText& a, const StyledText& b);

private:
    // Never an empty piece among them.
    QList<PiecePointer> m_pieces;
};
