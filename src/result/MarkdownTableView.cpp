#include "result/MarkdownTableView.h"

#include "ui/AppTheme.h"

#include <QGridLayout>
#include <QPaintEvent>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Draws the rules around and between the cells, and the header's wash.
class TableGrid final : public QWidget {
public:
    TableGrid(const QList<QList<QLabel*>>& cells) : m_cells(cells) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_cells.isEmpty()) {
            QRect header;
            for (QLabel* cell : m_cells.first())
                header = header.united(cell->geometry());
            painter.fillRect(header, KitColor::gray(0.12));
        }
        painter.setPen(QPen(KitColor::gray(0.35), 1));
        for (const QList<QLabel*>& row : m_cells) {
            for (QLabel* cell : row)
                painter.drawRect(cell->geometry().adjusted(0, 0, 0, 0));
        }
    }

private:
    const QList<QList<QLabel*>>& m_cells;
};

// A big table: each cell's plain text on one line, measured once and drawn only where the
// view is exposed.
class PlainTextGrid final : public QWidget {
public:
    explicit PlainTextGrid(const MarkdownPart& table) : m_table(table)
    {
        const QFontMetrics metrics(font());
        qsizetype columns = table.alignments.size();
        for (const auto& row : table.rows)
            columns = qMax(columns, row.size());
        m_columnX.fill(0, columns + 1);
        for (qsizetype c = 0; c < columns; ++c) {
            int width = 0;
            for (const auto& row : table.rows) {
                if (c < row.size())
                    width = qMax(width, metrics.horizontalAdvance(row.at(c).text));
            }
            m_columnX[c + 1] = m_columnX[c] + qMin(width, MarkdownTableView::maximumCellWidth) + 2 * padding;
        }
        m_rowHeight = metrics.height() + padding;
        setFixedSize(m_columnX.last() + 1, int(table.rows.size()) * m_rowHeight + 1);
    }

    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        const auto first = std::upper_bound(m_columnX.begin(), m_columnX.end(), exposed.left()) - m_columnX.begin() - 1;
        painter.fillRect(QRect(0, 0, width(), m_rowHeight), KitColor::gray(0.12));
        for (qsizetype r = 0; r < m_table.rows.size(); ++r) {
            const auto& row = m_table.rows.at(r);
            QFont font = this->font();
            font.setBold(r == 0);
            painter.setFont(font);
            for (qsizetype c = qMax<qsizetype>(0, first); c + 1 < m_columnX.size() && m_columnX[c] <= exposed.right();
                 ++c) {
                const QRect cell(m_columnX[c], int(r) * m_rowHeight, m_columnX[c + 1] - m_columnX[c], m_rowHeight);
                painter.setPen(QPen(KitColor::gray(0.35), 1));
                painter.drawRect(cell);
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
    static constexpr int padding = 8;
    const MarkdownPart m_table;
    QList<int> m_columnX;
    int m_rowHeight = 0;
};

} // namespace

MarkdownTableView::MarkdownTableView(const MarkdownPart& table, const std::function<void(QLabel*)>& prepareLabel,
                                     QWidget* parent)
    : QWidget(parent)
{
    qsizetype cellCount = 0;
    for (const auto& row : table.rows)
        cellCount += qMax(row.size(), table.alignments.size());
    if (cellCount > maximumLabelCells) {
        m_grid = new PlainTextGrid(table);
        setUpScrollArea();
        return;
    }

    m_grid = new TableGrid(m_cells);
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    grid->setSizeConstraint(QLayout::SetMinAndMaxSize);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        QList<QLabel*> row;
        const QList<MarkdownPart::TableCell>& cells = table.rows.at(r);
        // Rows shorter than the header get empty cells, as the parser pads them.
        for (qsizetype c = 0; c < qMax(cells.size(), table.alignments.size()); ++c) {
            auto* label = new QLabel;
            prepareLabel(label);
            const QString html = c < cells.size() ? cells.at(c).html : QString();
            label->setText(r == 0 ? QLatin1String("<b>") + html + QLatin1String("</b>") : html);
            label->setContentsMargins(8, 4, 8, 4);
            label->setAlignment(table.alignments.value(c, Qt::AlignLeft) | Qt::AlignVCenter);
            label->setMaximumWidth(maximumCellWidth);
            grid->addWidget(label, int(r), int(c));
            row.append(label);
        }
        m_cells.append(row);
    }

    m_grid->adjustSize();
    setUpScrollArea();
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
}

int MarkdownTableView::heightForWidth(int width) const
{
    const QSize grid = m_grid->sizeHint();
    return grid.height() + (grid.width() > width ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
}

QSize MarkdownTableView::sizeHint() const
{
    const QSize grid = m_grid->sizeHint();
    return {grid.width(), grid.height()};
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
