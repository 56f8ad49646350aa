#pragma once

#include "result/MarkdownCodeHighlighter.h"
#include "result/MarkdownDocument.h"
#include "ui/AppTheme.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class MarkdownBlockView;

// An answer rendered as GitHub-flavoured Markdown: each top-level block is its own widget,
// stacked at the view's full width. Every setContent parses again, but only blocks whose
// rendering changed get new widgets, so while an answer streams in only the growing last
// block is rebuilt and laid out. Text can be selected; links open, when clicked, in the
// default browser (http, https and mailto only).
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr);
    ~MarkdownView() override;

    // None renders an empty view, as does the empty text.
    void setContent(const std::optional<QString>& markdown);
    void setContent(const QString& markdown) { setContent(std::optional<QString>(markdown)); }
    std::optional<QString> content() const { return m_content; }

    // The widgets of the top-level blocks, in order.
    QList<MarkdownBlockView*> blockWidgets() const;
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
    bool event(QEvent* event) override;

private:
    struct Slot {
        MarkdownBlockView* widget = nullptr;
        int y = 0;
        int height = 0;
    };

    void followAppearance();
    // Builds new widgets for the blocks from `first` on; with `keepFirst` the widget at
    // `first` has taken its new block in place and is only laid out again.
    void rebuildFrom(qsizetype first, bool keepFirst = false);
    void layoutFrom(qsizetype first);
    int totalHeight() const;
    MarkdownBlockView* makeBlock(qsizetype index);

    std::optional<QString> m_content;
    MarkdownDocument m_document;
    Appearance m_appearance;
    MarkdownCodeHighlighter m_highlighter;
    std::vector<Slot> m_slots;
    int m_layoutWidth = -1;
};
