#pragma once

#include <QLabel>

// The label of a table's cell: its rich text wraps at word boundaries as any word-wrapped
// label's does, and a word too long for the cell's widest (a commit hash, a long address) is
// broken where the line ends; a label would cut it off at its edge, without a sign, the rest
// of it nowhere to be seen. The widths it asks for are those of a label (a long word asks for
// all of its width, the cell's widest at most); only its lines break otherwise.
//
// A label lays its text out with word wrapping only, set on its text document again whenever
// its text, font, margins or size change: the wrapping is set over it each time, once the label
// has laid its text out. Its text is set with setCellText, after its alignment, margins and
// indent.
class TableCellLabel final : public QLabel {
public:
    using QLabel::QLabel;

    void setCellText(const QString& text);

protected:
    bool event(QEvent* event) override;

private:
    void breakLongWords();
};
