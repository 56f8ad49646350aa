#pragma once

// The reference a table of labels is held to: where a grid layout puts the same labels.

#include "result/MarkdownTableView.h"
#include "result/TableCellLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QWidget>

namespace support {

// Where a grid layout (one-pixel margins, no spacing), sized as it asks, puts labels made as
// the table's are (cells' labels, which break a word too long for them), row by row; the last
// entry is the size the grid asks for.
inline QList<QRect> gridLayoutPlaces(const MarkdownTableView& table)
{
    QWidget grid;
    grid.setFont(table.font());
    auto* layout = new QGridLayout(&grid);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    QList<QLabel*> labels;
    for (qsizetype r = 0; r < table.cells().size(); ++r) {
        for (qsizetype c = 0; c < table.cells().at(r).size(); ++c) {
            const QLabel* cell = table.cells().at(r).at(c);
            auto* label = new TableCellLabel;
            label->setTextFormat(cell->textFormat());
            label->setWordWrap(cell->wordWrap());
            label->setContentsMargins(cell->contentsMargins());
            label->setAlignment(cell->alignment());
            label->setMaximumWidth(cell->maximumWidth());
            label->setCellText(cell->text());
            layout->addWidget(label, int(r), int(c));
            labels.append(label);
        }
    }
    grid.show();
    const int width = layout->totalSizeHint().width();
    const QSize size(width, layout->totalHeightForWidth(width));
    grid.resize(size);
    layout->activate();
    layout->setGeometry(QRect(QPoint(), size));
    QList<QRect> places;
    for (QLabel* label : labels)
        places.append(label->geometry());
    places.append(QRect(QPoint(), size));
    return places;
}

} // namespace support
