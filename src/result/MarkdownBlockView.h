#pragma once

#include "result/MarkdownBlock.h"
#include "result/StyledText.h"

#include <QWidget>
#include <functional>
#include <optional>

class MarkdownCodeHighlighter;
class QLabel;
class QVBoxLayout;

// The widget of one top-level block: its parts stacked (rich-text labels, code blocks,
// tables, rules). A block quote draws its teal background and leading bar behind them.
class MarkdownBlockView : public QWidget {
    Q_OBJECT
public:
    struct Context {
        const MarkdownCodeHighlighter* highlighter = nullptr;
        QColor codeLabelColor;
        std::function<void(const QString&)> openLink;
    };

    MarkdownBlockView(const MarkdownBlock& block, const Context& context, QWidget* parent = nullptr);

    // The block it shows.
    MarkdownBlock block() const;
    // Takes `block`, a later version of this block, in place when it differs only in its
    // last part and that part's widget can follow the change (a paragraph or code block
    // growing while the answer streams in): the parts before it keep their widgets and
    // layout. Returns false, changing nothing, when the block must be built again.
    bool updateBlock(const MarkdownBlock& block);
    // One widget per part, in order.
    const QList<QWidget*>& partWidgets() const { return m_parts; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Space kept below the block when another block follows.
    static int bottomMargin();

    static QColor quoteColor();
    static constexpr int quoteBarWidth = 4;
    static constexpr int quotePadding = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // `itemParagraph`: a list item's paragraph drawn on its own, long enough for the
    // long-paragraph view at any size.
    QWidget* richText(const QString& html, bool itemParagraph = false);
    QLabel* richTextLabel(const QString& html) const;
    QFont richTextFont(QFont font) const;
    // `codeGrew`: set when the part is a code block whose new code extends the one shown.
    bool updatePart(qsizetype index, const MarkdownPart& part, bool& codeGrew);
    // Whether part `index` shows `part`.
    bool showsPart(qsizetype index, const MarkdownPart& part) const;
    // Drops the rich text of the parts a long-paragraph view shows: the view holds it.
    void dropHeldRichText();
    // `knownSame`: how many of the code's first characters read as the block's last code part
    // as shown, which is what the block had highlighted last (see SyntaxHighlighter::highlight).
    StyledText highlight(const MarkdownPart& code, qsizetype knownSame = 0) const;

    // The block, but for the rich text of parts shown by a long-paragraph view: that view's
    // is read instead, so a long paragraph's text is held once.
    MarkdownBlock m_block;
    Context m_context;
    // The view's highlighter's last call once this block's last one was made: while it is
    // still the last, what the highlighter remembers is this block's code.
    mutable std::optional<quint64> m_highlightedAt;
    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_parts;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
