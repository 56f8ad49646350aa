#include "result/MarkdownListView.h"

#include <QLabel>
#include <QEvent>

namespace {

// How the renderer opens a row and a quote inside a list item. Text taken from the answer is
// escaped, so these only ever come from the renderer.
constexpr QStringView rowStart(u"<table");
constexpr QStringView quoteStart(u"<blockquote>");
constexpr QStringView quoteEnd(u"</blockquote>");

} // namespace

QList<QStringView> MarkdownListView::rowsOf(QStringView html)
{
    QList<QStringView> rows;
    qsizetype pieceStart = 0;
    qsizetype quoteDepth = 0;
    qsizetype at = 0; // where the part not yet read for quotes starts
    for (qsizetype next = html.indexOf(rowStart, 1); next >= 0; next = html.indexOf(rowStart, next + 1)) {
        const QStringView read = html.sliced(at, next - at);
        quoteDepth += read.count(quoteStart) - read.count(quoteEnd);
        at = next;
        if (quoteDepth > 0)
            continue;
        rows.append(html.sliced(pieceStart, next - pieceStart));
        pieceStart = next;
    }
    if (pieceStart < html.size())
        rows.append(html.sliced(pieceStart));
    return rows;
}

MarkdownListView::MarkdownListView(const QString& html, LabelMaker makeLabel, QWidget* parent)
    : QWidget(parent), m_makeLabel(std::move(makeLabel))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A growing list repaints its changed rows; the others stay where they were drawn.
    setAttribute(Qt::WA_StaticContents);
    setHtml(html);
}

void MarkdownListView::setHtml(const QString& html)
{
    const QList<QStringView> rows = rowsOf(html);
    m_lastChanged = 0;
    bool dropped = false;
    const qsizetype kept = qMin(rows.size(), m_rows.size());
    for (qsizetype i = 0; i < kept; ++i) {
        QLabel* label = m_rows.at(i);
        if (QStringView(label->text()) == rows.at(i))
            continue;
        label->setText(rows.at(i).toString());
        if (i < m_heights.size())
            m_heights[i] = -1;
        ++m_lastChanged;
    }
    while (m_rows.size() > rows.size()) {
        // A label may be handling an event (a link being clicked): it goes once that is over.
        QLabel* label = m_rows.takeLast();
        label->hide();
        label->deleteLater();
        dropped = true;
    }
    for (qsizetype i = m_rows.size(); i < rows.size(); ++i) {
        QLabel* label = m_makeLabel(rows.at(i).toString());
        label->setParent(this);
        // Shown now, not when the event loop next turns: a shown list leaves a hidden row out
        // of its size.
        if (isVisible())
            label->show();
        m_rows.append(label);
        ++m_lastChanged;
    }
    m_heights.resize(m_rows.size(), -1);
    // Rows dropped change the height too: the layout holding the list keeps its old height
    // until told.
    if (m_lastChanged > 0 || dropped) {
        placeRows();
        updateGeometry();
    }
}

int MarkdownListView::rowHeight(qsizetype row, int width) const
{
    if (width != m_heightsWidth) {
        m_heights.fill(-1, m_rows.size());
        m_heightsWidth = width;
    }
    int& height = m_heights[row];
    if (height < 0)
        height = qMax(0, m_rows.at(row)->heightForWidth(width));
    return height;
}

int MarkdownListView::heightForWidth(int width) const
{
    int height = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        height += rowHeight(i, width);
    return height;
}

QSize MarkdownListView::sizeHint() const
{
    // Its height is asked for at the width it gets: a size hint of its own would lay out every
    // row at a width it never has.
    return {0, testAttribute(Qt::WA_Resized) ? heightForWidth(width()) : 0};
}

void MarkdownListView::placeRows()
{
    if (!testAttribute(Qt::WA_Resized))
        return;
    const int width = this->width();
    int y = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const QRect geometry(0, y, width, rowHeight(i, width));
        if (m_rows.at(i)->geometry() != geometry)
            m_rows.at(i)->setGeometry(geometry);
        y += geometry.height();
    }
}

void MarkdownListView::resizeEvent(QResizeEvent*)
{
    placeRows();
}

void MarkdownListView::changeEvent(QEvent* event)
{
    // The rows have taken the new font: each is measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_heightsWidth = -1;
        placeRows();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

QString MarkdownListView::html() const
{
    QString html;
    for (const QLabel* label : m_rows)
        html += label->text();
    return html;
}
