#include "result/MarkdownTableView.h"

#include "ui/AppTheme.h"

#include <QGridLayout>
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

} // namespace

MarkdownTableView::MarkdownTableView(const MarkdownPart& table, const std::function<void(QLabel*)>& prepareLabel,
                                     QWidget* parent)
    : QWidget(parent)
{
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

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    m_grid->adjustSize();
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
