#include "result/MarkdownListView.h"

#include <QLabel>
#include <QVBoxLayout>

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
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setHtml(html);
}

void MarkdownListView::setHtml(const QString& html)
{
    const QList<QStringView> rows = rowsOf(html);
    m_lastChanged = 0;
    const qsizetype kept = qMin(rows.size(), m_rows.size());
    for (qsizetype i = 0; i < kept; ++i) {
        QLabel* label = m_rows.at(i);
        if (QStringView(label->text()) == rows.at(i))
            continue;
        label->setText(rows.at(i).toString());
        ++m_lastChanged;
    }
    while (m_rows.size() > rows.size()) {
        // A label may be handling an event (a link being clicked): it goes once that is over.
        QLabel* label = m_rows.takeLast();
        m_layout->removeWidget(label);
        label->hide();
        label->deleteLater();
    }
    for (qsizetype i = m_rows.size(); i < rows.size(); ++i) {
        QLabel* label = m_makeLabel(rows.at(i).toString());
        m_layout->addWidget(label);
        // Shown now, not when the event loop next turns: a shown list leaves a hidden row out
        // of its size.
        if (isVisible())
            label->show();
        m_rows.append(label);
        ++m_lastChanged;
    }
    if (m_lastChanged > 0) {
        // A row not shown yet tells no layout that it changed.
        m_layout->invalidate();
        updateGeometry();
    }
}

QString MarkdownListView::html() const
{
    QString html;
    for (const QLabel* label : m_rows)
        html += label->text();
    return html;
}
