#pragma once

#include "result/MarkdownCodeHighlighter.h"
#include "result/MarkdownDocument.h"
#include "ui/AppTheme.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>
#include <deque>
#include <functional>
#include <map>

class MarkdownBlockView;
class QScrollBar;

// An answer rendered as GitHub-flavoured Markdown: each top-level block is its own widget,
// stacked at the view's full width. Every setContent parses again, but only blocks whose
// rendering changed get new widgets, so while an answer streams in only the growing last
// block is rebuilt and laid out. Text can be selected; links open, when clicked, in the
// default browser (http, https and mailto only).
//
// Only the blocks in or near the part of the view that is shown (what the enclosing scroll
// area's viewport or the window leaves visible) have widgets, so an answer of tens of
// thousands of blocks costs about what a screenful costs. A block without a widget keeps the
// height it was last measured at, or an estimate from its text until it is first measured.
// Scrolling or a resize that brings a block near makes (and measures) its widget; widgets
// far from view are dropped. When blocks above what is shown change height as they are
// measured, the enclosing scroll area is moved by as much, so what the user reads stays put.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr);
    ~MarkdownView() override;

    // None renders an empty view, as does the empty text.
    void setContent(const std::optional<QString>& markdown);
    void setContent(const QString& markdown) { setContent(std::optional<QString>(markdown)); }
    // The content grows by `added` (none grows from the empty text): as setContent with the
    // content and `added`, without comparing the content with what it was.
    void appendContent(QStringView added);
    // The content will not change any more (a finished answer): copies kept so that it could
    // grow cheaply are let go. `markdown` is the content as the caller holds it.
    void finishContent(const QString& markdown);
    std::optional<QString> content() const
    {
        return m_hasContent ? std::optional<QString>(m_document.text()) : std::nullopt;
    }

    // The widgets of the blocks that have one (those in or near view), in order.
    QList<MarkdownBlockView*> blockWidgets() const;
    qsizetype blockCount() const { return qsizetype(m_words.size()); }
    // The widget of block `index`, or null while the block is far from view.
    MarkdownBlockView* blockWidget(qsizetype index) const;
    // Where block `index` sits in the view: its measured height once it has been near view,
    // an estimate before.
    QRect blockGeometry(qsizetype index) const;
    const MarkdownDocument& document() const { return m_document; }

    // Opens an answer's link in the default browser when it is http, https or mailto; any
    // other address is ignored. Returns whether it was handed to the browser.
    static bool openLink(const QString& link);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a block's height is estimated from, read once from its parts.
    struct Estimate {
        int fixed = 0;      // points that do not depend on the width: code, tables, headings, padding
        int lines = 0;      // lines of body text at any width (one per paragraph or item)
        int characters = 0; // characters of body text, which wrap at the width
        int inset = 0;      // points of the width the body text does not get (a quote's bar and padding)
    };
    // What the view keeps of a block, in two bytes: the height it was measured at (at any
    // width: a block far from view keeps it until it comes near), or, until it is first
    // measured, which of the view's estimates is its own (the blocks of an answer of tens of
    // thousands of tiny blocks have a handful of different estimates, each kept once).
    // Heights and estimates that do not fit are kept aside (their blocks are large).
    static constexpr quint16 measuredBit = 0x8000;
    static constexpr quint16 keptAside = 0x7fff;
    // The blocks with widgets, and the width each was measured at (-1: not yet).
    struct Made {
        MarkdownBlockView* widget = nullptr;
        int measuredWidth = -1;
    };
    // Blocks are positioned in groups: the view keeps the top of every group's first block;
    // the others' tops follow from the heights before them in their group.
    static constexpr qsizetype groupSize = 64;

    quint16 pack(qsizetype index, const Estimate& estimate);
    const Estimate& unpack(qsizetype index, quint16 word) const;
    int heightOf(qsizetype index, int width) const;
    int heightOf(qsizetype index) const { return heightOf(index, m_layoutWidth); }
    int topOf(qsizetype index) const;
    void setMeasured(qsizetype index, int height);
    Made& made(qsizetype index) { return m_made[size_t(index - m_madeFirst)]; }
    // Makes [first, end) the blocks that may have widgets; blocks leaving it must have none.
    void setMadeRange(qsizetype first, qsizetype end);

    // Applies `change` to the document, which hands it the blocks that changed, and follows it.
    void changeContent(const std::function<qsizetype(const MarkdownDocument::ChangedBlock&)>& change);
    void followAppearance();
    // Drops the slots from `first` on, with their widgets.
    void dropSlotsFrom(qsizetype first);
    // Places the blocks from `first` on, whose slots were made again; with `keepFirst` the
    // widget at `first` has taken its new block in place and is only measured and laid out again.
    void rebuiltFrom(qsizetype first, bool keepFirst);
    // Whether every block from `first` on has its measured height (none is an estimate).
    bool measuredFrom(qsizetype first) const;
    // Heights of blocks never measured follow the width; positions follow the heights.
    void layoutFrom(qsizetype first);
    // Makes and measures the widgets of the blocks near view, drops those far from it.
    void placeNearView();
    bool placeNearViewOnce();
    void dropWidget(Made& made);
    // The part of the view its ancestors leave visible, in its own coordinates (not cut to
    // the view's own rectangle).
    QRect shownArea() const;
    // The last block whose top is at or above `y` (the first block for y above the view).
    qsizetype blockAt(int y) const;
    int totalHeight() const;
    int estimatedHeight(const Estimate& estimate, int width) const;
    Estimate estimate(const MarkdownBlock& block) const;
    MarkdownBlockView* makeBlock(const MarkdownBlock& block);
    void watchAncestors();
    void scrollBy(int delta);
    void applyScrollDebt();

    bool m_hasContent = false; // the text itself is the document's
    MarkdownDocument m_document;
    Appearance m_appearance;
    MarkdownCodeHighlighter m_highlighter;
    // In pieces: an answer of many blocks never copies them all to grow.
    std::deque<quint16> m_words;
    std::map<qsizetype, Estimate> m_largeEstimates;
    std::map<qsizetype, int> m_largeHeights;
    QList<Estimate> m_estimates; // every different estimate, once
    QHash<quint64, quint16> m_estimateIndex;
    std::deque<int> m_groupTops;
    std::deque<Made> m_made; // for the blocks [m_madeFirst, m_madeEnd)
    int m_layoutWidth = -1;
    // Blocks outside [m_madeFirst, m_madeEnd) have no widget.
    qsizetype m_madeFirst = 0;
    qsizetype m_madeEnd = 0;
    bool m_placing = false;
    bool m_placeAgain = false;
    // Body text metrics for the estimates.
    double m_lineHeight = 0;
    double m_characterWidth = 0;

    QList<QPointer<QWidget>> m_watched;
    QPointer<QScrollBar> m_scrollBar;
    // Points the scroll area still has to move to keep what is shown in place: its range
    // grows only once the page's layout has taken the view's new height.
    int m_scrollDebt = 0;
    // While the view scrolls, and where it scrolled to: scrolls of others end the debt.
    bool m_scrolling = false;
    int m_scrolledTo = -1;
};
