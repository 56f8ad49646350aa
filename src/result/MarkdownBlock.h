#pragma once

#include <QList>
#include <QString>
#include <optional>

// One piece of a rendered block, drawn by one widget: rich text (already escaped and
// styled), a code block, a table or a rule. A list that holds a code block is split into
// rich text before it, the code block and rich text after it.
struct MarkdownPart {
    enum class Kind { paragraph, heading, list, html, code, table, rule };

    struct TableCell {
        QString html;
        QString text; // the cell's plain text
        friend bool operator==(const TableCell&, const TableCell&) = default;
    };

    Kind kind = Kind::paragraph;
    int indent = 0;  // points from the block's leading edge (nested code blocks and tables)
    QString html;    // paragraph, heading, list, html
    int headingLevel = 0;
    std::optional<QString> language; // code: the fence's info word; none for no info or indented code
    QString code;                    // code: the raw code text
    QList<QList<TableCell>> rows;    // table: the first row is the header
    QList<Qt::Alignment> alignments; // table: per column
    // A list item's long paragraph, a part of its own (its html one paragraph): the item's
    // marker beside its first line (none where the item began above it), the width of the
    // marker column, which ends at `indent`, and the points kept below the paragraph.
    QString marker;
    int markerColumn = 0;
    int spaceBelow = 0;

    friend bool operator==(const MarkdownPart&, const MarkdownPart&) = default;
};

// One top-level block of the document. Blocks compare by what they show, so an unchanged
// block keeps its widget when the document is parsed again.
struct MarkdownBlock {
    bool quote = false; // a block quote: its parts sit on the quote's background
    QList<MarkdownPart> parts;

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};
