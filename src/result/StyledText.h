#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Text made of runs, each with an optional foreground colour (none: the surrounding text
// colour). The highlighted code of a code block is one of these.
//
// The runs are kept in pieces, each an implicitly shared list: a later version of a growing
// text (a code block highlighted again as its answer streams in) shares the pieces it kept
// with the earlier one, so making, copying and comparing it costs the runs that changed, not
// the tens of thousands a large block holds. Two texts are equal when their runs are, however
// they are cut into pieces.
struct StyledText {
    struct Run {
        QString text;
        std::optional<QColor> color;
        friend bool operator==(const Run&, const Run&) = default;
    };
    using Piece = QList<Run>;

    StyledText() = default;
    explicit StyledText(Piece runs)
    {
        if (!runs.isEmpty())
            pieces.append(std::move(runs));
    }

    // Never an empty piece among them.
    QList<Piece> pieces;

    void append(const QString& text, std::optional<QColor> color = std::nullopt)
    {
        if (pieces.isEmpty())
            pieces.append(Piece{});
        pieces.last().append({text, color});
    }
    void appendPiece(Piece piece)
    {
        if (!piece.isEmpty())
            pieces.append(std::move(piece));
    }
    qsizetype runCount() const
    {
        qsizetype count = 0;
        for (const Piece& piece : pieces)
            count += piece.size();
        return count;
    }
    // All runs in one list (a copy of each).
    QList<Run> runs() const
    {
        QList<Run> all;
        all.reserve(runCount());
        for (const Piece& piece : pieces)
            all.append(piece);
        return all;
    }
    QString plainText() const
    {
        QString all;
        for (const Piece& piece : pieces) {
            for (const Run& run : piece)
                all += run.text;
        }
        return all;
    }
    // Rich text for a label: every run escaped, coloured runs in a span. Line feeds become
    // line breaks, so the label keeps the lines as written.
    QString toHtml() const;

    friend bool operator==(const StyledText& a, const StyledText& b);
};
