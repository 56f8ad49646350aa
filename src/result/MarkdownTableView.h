#pragma once

#include "result/MarkdownBlock.h"

#include <QRect>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QColor;
class QScrollArea;

// A table of an answer as a grid of rich-text cells with thin rules between them, the
// header row in bold on a light wash. A table wider than the answer scrolls sideways.
class MarkdownTableView : public QWidget {
    Q_OBJECT
public:
    MarkdownTableView(const MarkdownPart& table, const std::function<void(QLabel*)>& prepareLabel,
                      QWidget* parent = nullptr);

    // Takes `table`, a later version of the table shown (rows added or changed at its end,
    // as an answer streams in), changing only the rows that differ. Returns false, changing
    // nothing, when the table must be built again (another header, or grown past the cells a
    // grid of labels takes).
    bool updateTable(const MarkdownPart& table);

    // The table shown.
    const MarkdownPart& table() const { return m_table; }
    // Cells row by row; the first row is the header. Empty for a table drawn as plain text.
    const QList<QList<QLabel*>>& cells() const { return m_cells; }
    // Whether the table is too big for a label per cell and draws its cells' plain text.
    bool drawsPlainText() const { return m_cells.isEmpty() && m_grid; }
    // How many cells' labels the last change of the table (made, updated, or its font changed)
    // measured: those it added or changed, and those of a column that changed width.
    qsizetype lastMeasuredCells() const { return m_lastMeasured; }
    // Where cell (row, column) is drawn, in the coordinates of the grid the table scrolls
    // sideways (its top left corner is the table's when not scrolled). Empty for no such cell.
    QRect cellGeometry(qsizetype row, qsizetype column) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws the rule around `cell`: exactly the outline a one-pixel pen of `color` draws around it.
    static void drawCellRule(QPainter& painter, const QRect& cell, const QColor& color);

    // Cells wider than this wrap (or, drawn as plain text, are cut short).
    static constexpr int maximumCellWidth = 320;
    // Beyond this many cells a label per cell would take seconds to build (a table of
    // thousands of columns): such a table draws its cells itself.
    static constexpr int maximumLabelCells = 1000;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUpScrollArea();
    // The size the grid takes: its columns as wide as their cells ask (each at most the
    // widest a cell may be), its rows as tall as their cells' text needs at those widths.
    QSize gridSize() const;
    // Makes the labels of rows [from, end) of `table`.
    void addLabelRows(const MarkdownPart& table, qsizetype from);
    // Measures the cells of rows [from, end), which are new, and those of any column whose width
    // that changes; then places the rows whose place or height changed and sizes the grid.
    // A grid layout would ask every label of the table again at every row added.
    void placeCells(qsizetype from);
    static qsizetype cellCount(const MarkdownPart& table);

    std::function<void(QLabel*)> m_prepareLabel;
    MarkdownPart m_table;
    QWidget* m_grid = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<QList<QLabel*>> m_cells;
    // What a label asks for, measured once: the width it would take (within the widest a cell
    // may be), and the height its text needs at its column's width.
    struct CellSize {
        int width = -1;
        int height = -1;
        int heightAt = -1; // the width `height` was measured at
    };
    QList<QList<CellSize>> m_sizes; // row by row, as m_cells
    QList<int> m_columnWidths;
    QList<int> m_rowTops; // of each row and, last, the grid's contents' bottom
    qsizetype m_lastMeasured = 0;
};
