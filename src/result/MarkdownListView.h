#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <functional>

class QLabel;

// A list's rich text drawn as one label per item row, stacked. The renderer writes a list as
// rows side by side (one small table per item, nested levels indented), and the rich-text
// layout puts nothing between two tables, so the rows stacked look exactly as one label
// holding them all shows them. A label lays out all its text at every change: a list growing
// at its end while an answer streams in changes only its last row's label, whatever the
// list's length, where one label for the whole list would lay out every item again.
class MarkdownListView : public QWidget {
    Q_OBJECT
public:
    // Makes the label of one row, with the row's rich text set.
    using LabelMaker = std::function<QLabel*(const QString& html)>;

    MarkdownListView(const QString& html, LabelMaker makeLabel, QWidget* parent = nullptr);

    // Shows `html`, a later version of the list: rows that read as before keep their labels
    // untouched, a changed row's label takes its new text, rows are added or dropped at the end.
    void setHtml(const QString& html);
    // The list's rich text, as given.
    QString html() const;
    // One label per row, in order.
    const QList<QLabel*>& rowLabels() const { return m_rows; }
    // How many rows' labels the last setHtml gave new text or made.
    qsizetype lastChangedRows() const { return m_lastChanged; }

    // The pieces of a list's rich text drawn by a label each: its rows, but a quote opened in
    // one row and closed in a later one (a list inside a quote inside an item) keeps the rows
    // between in one piece, so that each piece is whole rich text.
    static QList<QStringView> rowsOf(QStringView html);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Appends where the rows of `html` start from `from` on, a row's start (see rowsOf).
    static void appendRowStarts(QStringView html, qsizetype from, QList<qsizetype>& starts);
    // Stacks the rows at the view's width, from row `from` on (those before it stand where
    // they were). Each row's height is measured once a width and kept until its text changes:
    // a layout of the rows would ask every label again.
    void placeRows(qsizetype from = 0);
    int rowHeight(qsizetype row, int width) const;

    LabelMaker m_makeLabel;
    QString m_html;            // as given
    QList<qsizetype> m_starts; // where each row's rich text starts in it
    QList<QLabel*> m_rows;
    mutable QList<int> m_heights; // of each row at m_heightsWidth, -1 where not measured
    mutable int m_heightsWidth = -1;
    qsizetype m_lastChanged = 0;
};
