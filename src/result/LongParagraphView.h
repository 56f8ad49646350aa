#pragma once

#include "result/MarkdownRenderer.h"
#include "result/SelectableTextView.h"

#include <QTextLayout>
#include <memory>
#include <vector>

// A long paragraph of rich text (one block of inline text: emphasis, code spans, links,
// line breaks), drawn as a word-wrapped label draws it. Its lines are laid out in runs
// of about a kilobyte of text each: when the paragraph changes at its end (an answer
// streaming in), runs that end two lines before the change keep their layout, since
// text appended after a line never moves the breaks before it, and only the runs from
// there on are laid out again. The text is selectable and its links open as in a label
// (a third click takes the paragraph).
class LongParagraphView : public SelectableTextView {
    Q_OBJECT
public:
    explicit LongParagraphView(QWidget* parent = nullptr);
    ~LongParagraphView() override;

    // Shows `html`, one paragraph of rich text. Returns false, changing nothing, when it
    // holds anything but one paragraph (a list, a table, several blocks).
    bool setHtml(const QString& html);
    const QString& html() const { return m_html; }
    // The paragraph's text as copied (a line break reads as a line feed).
    QString text() const { return textBetween(0, textLength()); }
    // How many lines the last change laid out.
    qsizetype lastLaidOutLines() const { return m_lastLaidOut; }
    // How many runs of lines keep their layout: the last one, and the few drawn latest.
    qsizetype keptLayouts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height of the text's lines at `width`, before it is rounded up to whole pixels.
    qreal preciseHeightForWidth(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paragraphs of more rich text than this are shown by this view rather than a label,
    // whose every change lays out the whole text several times.
    static constexpr qsizetype minimumHtmlSize = MarkdownRenderer::longParagraphHtmlSize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    qsizetype textLength() const override { return m_parsed.text.size(); }
    QChar characterAt(qsizetype offset) const override { return m_parsed.text.at(offset); }
    QString textBetween(qsizetype from, qsizetype to) const override;
    qsizetype offsetAt(const QPointF& point) const override;
    std::pair<qsizetype, qsizetype> unitAround(qsizetype) const override { return {0, textLength()}; }
    QString linkAt(const QPointF& point) const override;
    QRectF characterRect(qsizetype offset) const override;

private:
    // Lines [first line's text start, end) of the paragraph, laid out in one text layout.
    struct Run {
        qsizetype start = 0;
        qsizetype end = 0;
        // Where the text its layout holds ends: `end`, but for a line holding a word wider than
        // the view, laid out only as far as the view shows it.
        qsizetype laidOutEnd = 0;
        qreal top = 0;
        qreal height = 0;
        int lines = 0; // lines of the layout that belong to the run
        mutable std::unique_ptr<QTextLayout> layout; // none while the run is not drawn
    };
    struct Parsed {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        qreal lineHeightPercent = 100;
        bool proportional = false;
        qreal topMargin = 0;
        bool keepsWhiteSpace = false; // white-space: pre-wrap, as an HTML block's text
        QFont font; // the view's font the text was read with
    };

    bool parse(const QString& html, Parsed& parsed) const;
    // Takes `html` when it is the shown rich text with plain text added at its end, setting
    // `changed` to where the text changed.
    bool appendPlainText(const QString& html, qsizetype& changed);
    // Lays out the runs from `first` on at the view's width.
    void layOutFrom(size_t first);
    // Text [start, end) laid out at the view's width; `height`, if given, takes its lines' height.
    std::unique_ptr<QTextLayout> makeLayout(qsizetype start, qsizetype end, qreal* height) const;
    // The run's layout, made again if it was dropped.
    const QTextLayout& layoutOf(const Run& run) const;
    void layOutAll();
    // Where the line that starts at `from` with a word wider than the view ends: at the first
    // place after `after` the text may break (after the word and the spaces after it), or
    // the text's end.
    qsizetype lineBreakAfter(qsizetype from, qsizetype after);
    qreal lineAdvance(const QTextLine& line) const;
    // The run and its line at `point`, if the point is on the text's lines.
    std::pair<const Run*, int> lineAt(const QPointF& point) const;

    QString m_html;
    Parsed m_parsed;
    std::vector<Run> m_runs;
    // Runs laid out again to be drawn, the latest last: only the latest few keep their layout.
    mutable std::vector<size_t> m_laidOut;
    static constexpr size_t drawnLayouts = 8;
    // No line may break at the text's places in (m_unbrokenFrom, m_unbrokenTo]: read once, so
    // that a word of hundreds of kilobytes growing at every chunk is not read again.
    qsizetype m_unbrokenFrom = -1;
    qsizetype m_unbrokenTo = -1;
    int m_width = -1;
    qreal m_height = 0;
    qsizetype m_lastLaidOut = 0;
};
