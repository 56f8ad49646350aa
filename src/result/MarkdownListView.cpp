#include "result/MarkdownListView.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <cstring>

namespace {

// How the renderer opens a row and a quote inside a list item. Text taken from the answer is
// escaped, so these only ever come from the renderer.
constexpr QStringView rowStart(u"<table");
constexpr QStringView quoteStart(u"<blockquote>");
constexpr QStringView quoteEnd(u"</blockquote>");

// How many characters `a` and `b` share from their start: compared a block at a time, as a
// list's rich text of a megabyte is compared at every chunk of a growing answer.
qsizetype commonPrefixSize(const QString& a, const QString& b)
{
    const qsizetype size = qMin(a.size(), b.size());
    if (a.constData() == b.constData())
        return size;
    constexpr qsizetype block = 2048;
    qsizetype at = 0;
    while (at + block <= size && std::memcmp(a.constData() + at, b.constData() + at, block * sizeof(QChar)) == 0)
        at += block;
    while (at < size && a.at(at) == b.at(at))
        ++at;
    return at;
}

} // namespace

void MarkdownListView::appendRowStarts(QStringView html, qsizetype from, QList<qsizetype>& starts)
{
    if (from >= html.size())
        return;
    starts.append(from);
    qsizetype quoteDepth = 0;
    qsizetype at = from; // where the part not yet read for quotes starts
    for (qsizetype next = html.indexOf(rowStart, from + 1); next >= 0; next = html.indexOf(rowStart, next + 1)) {
        const QStringView read = html.sliced(at, next - at);
        quoteDepth += read.count(quoteStart) - read.count(quoteEnd);
        at = next;
        if (quoteDepth > 0)
            continue;
        starts.append(next);
    }
}

QList<QStringView> MarkdownListView::rowsOf(QStringView html)
{
    QList<qsizetype> starts;
    appendRowStarts(html, 0, starts);
    QList<QStringView> rows;
    for (qsizetype i = 0; i < starts.size(); ++i)
        rows.append(html.sliced(starts.at(i), (i + 1 < starts.size() ? starts.at(i + 1) : html.size()) - starts.at(i)));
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
    m_lastChanged = 0;
    // The rows before the first character that differs from the text shown read as before:
    // only the rows from the one holding it on are split again and compared with their labels.
    const qsizetype same = commonPrefixSize(m_html, html);
    if (same == html.size() && same == m_html.size())
        return;
    qsizetype first = std::upper_bound(m_starts.cbegin(), m_starts.cend(), same) - m_starts.cbegin() - 1;
    // A difference inside a row's opening tag may move where that row starts.
    if (first > 0 && same < m_starts.at(first) + rowStart.size())
        --first;
    first = qMax<qsizetype>(0, first);
    // A piece starts outside any quote, so the split goes on from it as from the start.
    const qsizetype from = first < m_starts.size() ? m_starts.at(first) : 0;
    m_starts.resize(first);
    appendRowStarts(html, from, m_starts);
    m_html = html;
    const qsizetype count = m_starts.size();
    const auto row = [&](qsizetype i) {
        return QStringView(m_html).sliced(m_starts.at(i), (i + 1 < count ? m_starts.at(i + 1) : m_html.size()) - m_starts.at(i));
    };

    const qsizetype kept = qMin(count, m_rows.size());
    for (qsizetype i = first; i < kept; ++i) {
        QLabel* label = m_rows.at(i);
        const QStringView text = row(i);
        if (QStringView(label->text()) == text)
            continue;
        label->setText(text.toString());
        if (i < m_heights.size())
            m_heights[i] = -1;
        ++m_lastChanged;
    }
    bool dropped = false;
    while (m_rows.size() > count) {
        // A label may be handling an event (a link being clicked): it goes once that is over.
        QLabel* label = m_rows.takeLast();
        label->hide();
        label->deleteLater();
        dropped = true;
    }
    for (qsizetype i = m_rows.size(); i < count; ++i) {
        QLabel* label = m_makeLabel(row(i).toString());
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
        placeRows(first);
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

void MarkdownListView::placeRows(qsizetype from)
{
    if (!testAttribute(Qt::WA_Resized))
        return;
    const int width = this->width();
    // Rows before `from` stand where they were placed at this width.
    from = qBound<qsizetype>(0, from, m_rows.size());
    if (from > 0 && m_rows.at(from - 1)->width() != width)
        from = 0;
    int y = from > 0 ? m_rows.at(from - 1)->geometry().bottom() + 1 : 0;
    for (qsizetype i = from; i < m_rows.size(); ++i) {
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
    return m_html;
}
