#pragma once

#include "result/MarkdownBlock.h"

#include <QWidget>
#include <functional>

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

    const MarkdownBlock& block() const { return m_block; }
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
    QLabel* richTextLabel(const QString& html) const;

    MarkdownBlock m_block;
    Context m_context;
    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_parts;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
