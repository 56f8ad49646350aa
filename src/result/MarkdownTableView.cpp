#include "result/MarkdownTableView.h"

#include "result/TableCellLabel.h"
#include "ui/AppTheme.h"

#include <QHash>
#include <QPaintEvent>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QtMath>
#include <QScrollArea>
#include <QScrollBar>
#include <vector>

namespace {

// Draws the rules around and between the cells, and the header's wash: those of the rows the
// painted area crosses (a cell's rule lies on its outline and the pixels just past it).
class TableGrid final : public QWidget {
public:
    TableGrid(const QList<QList<QLabel*>>& cells, const QList<int>& rowTops) : m_cells(cells), m_rowTops(rowTops) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        if (!m_cells.isEmpty()) {
            QRect header;
            for (QLabel* cell : m_cells.first())
                header = header.united(cell->geometry());
            painter.fillRect(header, KitColor::gray(0.12));
        }
        const QColor rule = KitColor::gray(0.35);
        // The first row whose rule reaches the painted area: rows before it end above it.
        qsizetype first = std::lower_bound(m_rowTops.cbegin() + qMin<qsizetype>(1, m_rowTops.size()), m_rowTops.cend(),
                                           exposed.top())
                          - m_rowTops.cbegin() - 1;
        first = qBound<qsizetype>(0, first, m_cells.size());
        for (qsizetype r = first; r < m_cells.size(); ++r) {
            const QList<QLabel*>& row = m_cells.at(r);
            if (!row.isEmpty() && row.first()->geometry().top() > exposed.bottom())
                break;
            for (QLabel* cell : row)
                MarkdownTableView::drawCellRule(painter, cell->geometry(), rule);
        }
    }

private:
    const QList<QList<QLabel*>>& m_cells;
    const QList<int>& m_rowTops;
};

// What a grid layout takes a label to ask for, width and height: its size hint, at least its
// smallest, within the sizes it may take; and the height its text needs at a width.
int hintedWidth(const QLabel* label)
{
    if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        return 0;
    const int width = qMax(label->sizeHint().width(), label->minimumSizeHint().width());
    return qMax(qMin(width, label->maximumWidth()), label->minimumWidth());
}

int heightAt(const QLabel* label, int width)
{
    if (!label->hasHeightForWidth()) {
        const int height = qMax(label->sizeHint().height(), label->minimumSizeHint().height());
        return qMax(qMin(height, label->maximumHeight()), label->minimumHeight());
    }
    return qMax(0, qBound(label->minimumHeight(), label->heightForWidth(width), label->maximumHeight()));
}

// The one-pixel margin around the grid, where its outer rules are drawn.
constexpr int gridMargin = 1;

// A big table: each cell's plain text on one line, measured once and drawn only where the
// view is exposed.
class PlainTextGrid final : public QWidget {
public:
    explicit PlainTextGrid(const MarkdownPart& table, QWidget* parent)
        : QWidget(parent), m_metrics(font()), m_headerMetrics(headerFont())
    {
        for (const auto& row : table.rows)
            m_columns = qMax(m_columns, row.size());
        m_columns = qMax(m_columns, table.alignments.size());
        m_rowHeight = rowHeight();
        setTable(table, 0);
    }

    // Where cell (row, column) is drawn.
    QRect cellRect(qsizetype row, qsizetype column) const
    {
        if (row < 0 || row >= m_table.rows.size() || column < 0 || column + 1 >= m_columnX.size())
            return {};
        return {m_columnX[column], int(row) * m_rowHeight, m_columnX[column + 1] - m_columnX[column], m_rowHeight};
    }

    // Shows `table`, whose rows before `from` are the ones shown: only the others are
    // measured. Returns false, changing nothing, when a row has more cells than the columns.
    bool setTable(const MarkdownPart& table, qsizetype from)
    {
        for (qsizetype r = from; r < table.rows.size(); ++r) {
            if (table.rows.at(r).size() > m_columns)
                return false;
        }
        // Each cell keeps the widest text of its column down to its row, so that rows taken in
        // from a chunk on measure only themselves, not the thousands above them.
        m_widest.resize(size_t(from * m_columns));
        for (qsizetype r = from; r < table.rows.size(); ++r) {
            const auto& row = table.rows.at(r);
            for (qsizetype c = 0; c < m_columns; ++c) {
                const int width = c >= row.size() ? 0 : r == 0 ? advance(m_headerMetrics, row.at(c).text) : widthOf(row.at(c).text);
                m_widest.push_back(r == 0 ? width : qMax(width, m_widest[size_t((r - 1) * m_columns + c)]));
            }
        }
        m_table = table;
        QList<int> columnX(m_columns + 1, 0);
        for (qsizetype c = 0; c < m_columns; ++c) {
            const int width = m_widest.empty() ? 0 : m_widest[m_widest.size() - size_t(m_columns) + size_t(c)];
            columnX[c + 1] = columnX[c] + qMin(width, MarkdownTableView::maximumCellWidth) + 2 * padding;
        }
        const bool columnsMoved = columnX != m_columnX;
        m_columnX = std::move(columnX);
        setFixedSize(m_columnX.last() + 1, int(table.rows.size()) * m_rowHeight + 1);
        update(columnsMoved ? rect() : QRect(0, int(from) * m_rowHeight, width(), height()));
        return true;
    }

    QSize sizeHint() const override { return minimumSize(); }

protected:
    void changeEvent(QEvent* event) override
    {
        // Measured in the font it draws with: the one it takes from the answer once it is
        // placed in it, or any it is given later.
        if (event->type() == QEvent::FontChange && QFontMetricsF(font()) != m_metrics) {
            m_metrics = QFontMetricsF(font());
            m_headerMetrics = QFontMetricsF(headerFont());
            m_measured.clear();
            m_rowHeight = rowHeight();
            const MarkdownPart table = m_table;
            setTable(table, 0);
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        const auto first = std::upper_bound(m_columnX.begin(), m_columnX.end(), exposed.left()) - m_columnX.begin() - 1;
        painter.fillRect(QRect(0, 0, width(), m_rowHeight), KitColor::gray(0.12));
        // Rows are all alike in height: only those the exposed area crosses are drawn (a
        // table of tens of thousands of rows shows a few dozen).
        const qsizetype firstRow = qMax(0, exposed.top() / m_rowHeight);
        const qsizetype endRow = qMin<qsizetype>(m_table.rows.size(), exposed.bottom() / m_rowHeight + 1);
        const QColor rule = KitColor::gray(0.35);
        for (qsizetype r = firstRow; r < endRow; ++r) {
            const auto& row = m_table.rows.at(r);
            painter.setFont(r == 0 ? headerFont() : font());
            for (qsizetype c = qMax<qsizetype>(0, first); c + 1 < m_columnX.size() && m_columnX[c] <= exposed.right();
                 ++c) {
                const QRect cell(m_columnX[c], int(r) * m_rowHeight, m_columnX[c + 1] - m_columnX[c], m_rowHeight);
                MarkdownTableView::drawCellRule(painter, cell, rule);
                if (c < row.size()) {
                    painter.setPen(palette().color(QPalette::WindowText));
                    const QRect text = cell.adjusted(padding, 0, -padding, 0);
                    painter.drawText(text, int(m_table.alignments.value(c, Qt::AlignLeft) | Qt::AlignVCenter),
                                     painter.fontMetrics().elidedText(row.at(c).text, Qt::ElideRight, text.width()));
                }
            }
        }
    }

private:
    QFont headerFont() const
    {
        QFont bold = font();
        bold.setBold(true);
        return bold;
    }
    int rowHeight() const { return qCeil(qMax(m_metrics.height(), m_headerMetrics.height())) + padding; }
    // Whole pixels that hold the text: drawn into fewer, it would be cut short by a fraction.
    static int advance(const QFontMetricsF& metrics, const QString& text) { return qCeil(metrics.horizontalAdvance(text)); }

    // Tables of thousands of rows often repeat their cells' texts: each is measured once.
    int widthOf(const QString& text)
    {
        if (const auto known = m_measured.constFind(text); known != m_measured.cend())
            return *known;
        const int width = advance(m_metrics, text);
        if (m_measured.size() < maximumMeasured)
            m_measured.insert(text, width);
        return width;
    }

    static constexpr int padding = 8;
    static constexpr qsizetype maximumMeasured = 4096;
    MarkdownPart m_table;
    QHash<QString, int> m_measured;
    QFontMetricsF m_metrics;       // of the font the grid draws its rows with
    QFontMetricsF m_headerMetrics; // and its header with
    qsizetype m_columns = 0;
    std::vector<int> m_widest; // row by row, of each column: its widest text down to that row
    QList<int> m_columnX;
    int m_rowHeight = 0;
};

} // namespace

MarkdownTableView::MarkdownTableView(const MarkdownPart& table, const std::function<void(QLabel*)>& prepareLabel,
                                     QWidget* parent)
    : QWidget(parent), m_prepareLabel(prepareLabel), m_table(table)
{
    // The grid is made in the table, so that it measures its cells in the table's font.
    if (cellCount(table) > maximumLabelCells) {
        m_grid = new PlainTextGrid(table, this);
        setUpScrollArea();
        return;
    }

    m_grid = new TableGrid(m_cells, m_rowTops);
    m_grid->setParent(this);
    addLabelRows(table, 0);
    setUpScrollArea();
    placeCells(0);
}

QRect MarkdownTableView::cellGeometry(qsizetype row, qsizetype column) const
{
    if (const auto* plain = dynamic_cast<const PlainTextGrid*>(m_grid))
        return plain->cellRect(row, column);
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= m_cells.at(row).size())
        return {};
    return m_cells.at(row).at(column)->geometry();
}

QSize MarkdownTableView::gridSize() const
{
    if (m_cells.isEmpty() || m_rowTops.isEmpty())
        return m_grid->size(); // plain text: sized by the grid itself
    int width = 0;
    for (const int column : m_columnWidths)
        width += column;
    return {width + 2 * gridMargin, m_rowTops.last() + gridMargin};
}

void MarkdownTableView::placeCells(qsizetype from)
{
    m_lastMeasured = 0;
    qsizetype columns = 0;
    for (const QList<QLabel*>& row : std::as_const(m_cells))
        columns = qMax(columns, row.size());
    from = qBound<qsizetype>(0, from, m_sizes.size());
    m_sizes.resize(from);
    for (qsizetype r = from; r < m_cells.size(); ++r) {
        QList<CellSize> sizes(m_cells.at(r).size());
        for (qsizetype c = 0; c < sizes.size(); ++c)
            sizes[c].width = hintedWidth(m_cells.at(r).at(c));
        m_sizes.append(std::move(sizes));
    }
    // Each column as wide as its widest cell asks (a cell asks for at most the widest it may be).
    QList<int> widths(columns, 0);
    for (const QList<CellSize>& row : std::as_const(m_sizes)) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], row.at(c).width);
    }
    const bool columnsChanged = widths != m_columnWidths;
    m_columnWidths = std::move(widths);
    QList<int> lefts(columns);
    int x = gridMargin;
    for (qsizetype c = 0; c < columns; ++c) {
        lefts[c] = x;
        x += m_columnWidths.at(c);
    }
    // Rows before `from` keep their place and height while the columns keep their widths.
    const qsizetype first = columnsChanged ? 0 : from;
    m_rowTops.resize(first + 1, gridMargin);
    int top = m_rowTops.at(first);
    for (qsizetype r = first; r < m_cells.size(); ++r) {
        const QList<QLabel*>& row = m_cells.at(r);
        QList<CellSize>& sizes = m_sizes[r];
        int height = 0;
        for (qsizetype c = 0; c < row.size(); ++c) {
            CellSize& size = sizes[c];
            const int width = m_columnWidths.at(c);
            if (size.heightAt != width) {
                size.height = heightAt(row.at(c), width);
                size.heightAt = width;
                ++m_lastMeasured;
            }
            height = qMax(height, size.height);
        }
        for (qsizetype c = 0; c < row.size(); ++c) {
            QLabel* label = row.at(c);
            const QRect geometry(lefts.at(c), top, qMin(m_columnWidths.at(c), label->maximumWidth()),
                                 qMin(height, label->maximumHeight()));
            if (label->geometry() != geometry)
                label->setGeometry(geometry);
            // A new cell is shown once placed: shown unplaced, it would first be given the size
            // it hints at, a layout of its text thrown away at once. (In a grid not shown yet,
            // it is shown with the grid.)
            if (r >= from && m_grid->isVisible() && label->isHidden())
                label->show();
        }
        top += height;
        m_rowTops.append(top);
    }
    const QSize size = gridSize();
    if (m_grid->size() != size)
        m_grid->resize(size);
    // The rules of the rows placed again (those of the row above meet the first of them).
    if (columnsChanged)
        m_grid->update();
    else
        m_grid->update(QRect(0, m_rowTops.at(first) - 1, m_grid->width(), m_grid->height()));
    updateGeometry();
}

void MarkdownTableView::changeEvent(QEvent* event)
{
    // The cells have taken the new font by now: each is measured again.
    if (event->type() == QEvent::FontChange && !m_cells.isEmpty()) {
        m_sizes.clear();
        m_columnWidths.clear();
        placeCells(0);
    }
    QWidget::changeEvent(event);
}

qsizetype MarkdownTableView::cellCount(const MarkdownPart& table)
{
    qsizetype count = 0;
    for (const auto& row : table.rows)
        count += qMax(row.size(), table.alignments.size());
    return count;
}

void MarkdownTableView::addLabelRows(const MarkdownPart& table, qsizetype from)
{
    for (qsizetype r = from; r < table.rows.size(); ++r) {
        QList<QLabel*> row;
        const QList<MarkdownPart::TableCell>& cells = table.rows.at(r);
        // Rows shorter than the header get empty cells, as the parser pads them.
        for (qsizetype c = 0; c < qMax(cells.size(), table.alignments.size()); ++c) {
            auto* label = new TableCellLabel;
            m_prepareLabel(label);
            label->setContentsMargins(8, 4, 8, 4);
            label->setAlignment(table.alignments.value(c, Qt::AlignLeft) | Qt::AlignVCenter);
            label->setMaximumWidth(maximumCellWidth);
            // In the grid before it is measured, so that it is measured in the table's font;
            // shown once placed (see placeCells).
            label->setParent(m_grid);
            const QString html = c < cells.size() ? cells.at(c).html : QString();
            label->setCellText(r == 0 ? QLatin1String("<b>") + html + QLatin1String("</b>") : html);
            row.append(label);
        }
        m_cells.append(row);
    }
}

// The rule around a cell: the outline a one-pixel pen draws around `cell`, its right and bottom
// edges on the pixels just past it. The rules' colour is translucent, and the pen's stroker
// blends such an outline in runs of one pixel, handed to the painting threads a few hundred at a
// time: a screenful of cells cost milliseconds at every chunk of a growing table. Filled as four
// one-pixel bars, each pixel of the outline is blended once, as by the pen, in runs as long as
// the edges. A cell too thin for four bars, or a painter that scales, takes the pen.
void MarkdownTableView::drawCellRule(QPainter& painter, const QRect& cell, const QColor& color)
{
    const QTransform device = painter.deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == qRound(device.dx())
                             && device.dy() == qRound(device.dy());
    if (!wholePixels || cell.width() < 2 || cell.height() < 2) {
        painter.save();
        painter.setPen(QPen(color, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell);
        painter.restore();
        return;
    }
    const int x = cell.x();
    const int y = cell.y();
    const int w = cell.width();
    const int h = cell.height();
    painter.fillRect(QRect(x, y, w + 1, 1), color);
    painter.fillRect(QRect(x, y + h, w + 1, 1), color);
    painter.fillRect(QRect(x, y + 1, 1, h - 1), color);
    painter.fillRect(QRect(x + w, y + 1, 1, h - 1), color);
}

bool MarkdownTableView::updateTable(const MarkdownPart& table)
{
    if (table.alignments != m_table.alignments || table.rows.isEmpty() || m_table.rows.isEmpty()
        || table.rows.constFirst() != m_table.rows.constFirst())
        return false;
    // Rows share their cells with the version before: most compare by identity.
    const qsizetype kept = qMin(table.rows.size(), m_table.rows.size());
    const qsizetype from =
        std::mismatch(table.rows.cbegin(), table.rows.cbegin() + kept, m_table.rows.cbegin()).first - table.rows.cbegin();
    if (auto* plain = dynamic_cast<PlainTextGrid*>(m_grid)) {
        if (!plain->setTable(table, from))
            return false;
    } else {
        if (cellCount(table) > maximumLabelCells)
            return false;
        for (qsizetype r = from; r < m_cells.size(); ++r)
            qDeleteAll(m_cells.at(r));
        m_cells.resize(from);
        addLabelRows(table, from);
        placeCells(from);
    }
    m_table = table;
    updateGeometry();
    return true;
}

void MarkdownTableView::setUpScrollArea()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    // A streaming table grows by rows at its bottom at every chunk, and all of these are resized
    // with it: they paint nothing that depends on their height, so a resize repaints only what
    // it uncovers (the grid repaints its changed rows, and all of it when its columns move).
    for (QWidget* grows : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_scroll), m_scroll->viewport(), m_grid})
        grows->setAttribute(Qt::WA_StaticContents);
}

int MarkdownTableView::heightForWidth(int width) const
{
    const QSize grid = gridSize();
    return grid.height() + (grid.width() > width ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
}

QSize MarkdownTableView::sizeHint() const
{
    return gridSize();
}

QSize MarkdownTableView::minimumSizeHint() const
{
    return {0, heightForWidth(0)};
}

void MarkdownTableView::resizeEvent(QResizeEvent* event)
{
    m_scroll->setGeometry(rect());
    QWidget::resizeEvent(event);
}
