#include "result/MarkdownBlockView.h"

#include "result/CodeBlockView.h"
#include "result/GrowingText.h"
#include "result/LongParagraphView.h"
#include "result/MarkdownCodeHighlighter.h"
#include "result/MarkdownListView.h"
#include "result/MarkdownRenderer.h"
#include "result/MarkdownTableView.h"
#include "ui/AppTheme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QLatin1StringView paragraphEnd("</p>");

// Whether a paragraph is drawn by a LongParagraphView rather than a label: a long one, whose
// label would lay out all its text at every chunk, and a list item's paragraph beside its
// marker. In a quote a short item's paragraph stays a label, in the quote's font.
bool drawnAsLongParagraph(qsizetype htmlSize, bool itemParagraph, bool quote)
{
    return htmlSize > LongParagraphView::minimumHtmlSize || (itemParagraph && !quote);
}

// A thematic break: a one-point rule with room above and below.
class RuleView final : public QWidget {
public:
    RuleView() { setFixedHeight(MarkdownRenderer::bodyFontSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), KitColor::gray(0.4));
    }
};

// A list item's paragraph drawn on its own: the paragraph at the item's text column and the
// item's marker right-aligned in the column before it, spaced as the list's rows draw an
// item (a row's height is rounded to whole pixels once, with the space below it).
class ListItemPart final : public QWidget {
public:
    ListItemPart(QWidget* content, const MarkdownPart& part, const QFont* font)
        : m_content(content), m_indent(part.indent), m_column(part.markerColumn), m_spaceBelow(part.spaceBelow)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // It paints nothing itself: a growing paragraph repaints its own changed lines.
        setAttribute(Qt::WA_StaticContents);
        m_content->setParent(this);
        if (!part.marker.isEmpty()) {
            m_marker = new QLabel(this);
            m_marker->setTextFormat(Qt::RichText);
            m_marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
            if (font)
                m_marker->setFont(*font);
            m_marker->setText(part.marker.toHtmlEscaped());
        }
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int textWidth = qMax(0, width - m_indent);
        const auto* paragraph = dynamic_cast<const LongParagraphView*>(m_content);
        const qreal text = paragraph ? paragraph->preciseHeightForWidth(textWidth) : m_content->heightForWidth(textWidth);
        const qreal marker = m_marker ? m_marker->sizeHint().height() : 0;
        return qRound(qMax(text, marker) + m_spaceBelow);
    }
    // At the width the paragraph was laid out at (a long paragraph's size hint), not this
    // widget's own before its layout gave it one: at another width it lays out all its text.
    QSize sizeHint() const override
    {
        const int content = m_content->sizeHint().width();
        if (content <= 0)
            return {m_indent, 0}; // not laid out at any width yet
        return {m_indent + content, heightForWidth(m_indent + content)};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

    // Places the marker and the paragraph at the view's width, once the block's layout gave
    // it one: laid out at another width, a long paragraph would lay out all its text twice.
    void placeParts()
    {
        if (!testAttribute(Qt::WA_Resized))
            return;
        const int textWidth = qMax(0, width() - m_indent);
        m_content->setGeometry(m_indent, 0, textWidth, m_content->heightForWidth(textWidth));
        if (m_marker)
            m_marker->setGeometry(m_indent - m_column, 0, m_column - markerGap, m_marker->sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeParts(); }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            placeParts();
            updateGeometry();
        }
        return QWidget::event(event);
    }

private:
    static constexpr int markerGap = 5; // between the marker and the text

    QWidget* m_content = nullptr;
    QLabel* m_marker = nullptr;
    int m_indent = 0;
    int m_column = 0;
    int m_spaceBelow = 0;
};

} // namespace

QColor MarkdownBlockView::quoteColor()
{
    // The desktop's teal.
    return Appearances::current() == Appearance::dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
}

MarkdownBlockView::MarkdownBlockView(const MarkdownBlock& block, const Context& context, QWidget* parent)
    : QWidget(parent), m_block(block), m_context(context)
{
    // A growing last block keeps what it painted when it is resized: its parts repaint what
    // changes in them, and the quote's plate is the same all the way down.
    setAttribute(Qt::WA_StaticContents);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    if (m_block.quote)
        m_layout->setContentsMargins(quoteBarWidth + quotePadding, quotePadding, quotePadding, quotePadding);
    else
        m_layout->setContentsMargins(0, 0, 0, 0);

    for (const MarkdownPart& part : m_block.parts) {
        QWidget* widget = nullptr;
        switch (part.kind) {
        case MarkdownPart::Kind::code:
            widget = new CodeBlockView(part.language, highlight(part), m_context.codeLabelColor);
            break;
        case MarkdownPart::Kind::table:
            // Made in the block, so that its cells are measured in the block's font once.
            widget = new MarkdownTableView(part, [this](QLabel* label) {
                label->setTextFormat(Qt::RichText);
                label->setWordWrap(true);
                label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
                connect(label, &QLabel::linkActivated, this, [this](const QString& link) {
                    if (m_context.openLink)
                        m_context.openLink(link);
                });
            }, this);
            break;
        case MarkdownPart::Kind::rule:
            widget = new RuleView;
            break;
        case MarkdownPart::Kind::list:
            if (part.markerColumn == 0) {
                // A list's rows: one label each, so that a growing list lays out only its end.
                widget = new MarkdownListView(part.html, [this](const QString& html) { return richTextLabel(html); });
                break;
            }
            [[fallthrough]];
        default:
            widget = richText(part.html, part.markerColumn > 0);
        }
        if (part.markerColumn > 0) {
            const QFont font = richTextFont(this->font());
            m_layout->addWidget(new ListItemPart(widget, part, m_block.quote ? &font : nullptr));
        } else if (part.indent > 0) {
            // Code blocks and tables inside list items line up with the item's text.
            auto* holder = new QWidget;
            auto* row = new QVBoxLayout(holder);
            row->setContentsMargins(part.indent, 0, 0, 0);
            row->addWidget(widget);
            m_layout->addWidget(holder);
        } else {
            m_layout->addWidget(widget);
        }
        m_parts.append(widget);
    }
    dropHeldRichText();
}

void MarkdownBlockView::dropHeldRichText()
{
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        if (qobject_cast<LongParagraphView*>(m_parts.at(i)))
            m_block.parts[i].html = QString();
    }
}

MarkdownBlock MarkdownBlockView::block() const
{
    MarkdownBlock block = m_block;
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        if (const auto* view = qobject_cast<const LongParagraphView*>(m_parts.at(i)))
            block.parts[i].html = view->html();
    }
    return block;
}

bool MarkdownBlockView::showsPart(qsizetype index, const MarkdownPart& part) const
{
    const auto* view = qobject_cast<const LongParagraphView*>(m_parts.at(index));
    if (!view)
        return part == m_block.parts.at(index);
    if (part.html != view->html())
        return false;
    MarkdownPart mine = m_block.parts.at(index);
    mine.html = part.html;
    return mine == part;
}

StyledText MarkdownBlockView::highlight(const MarkdownPart& part, qsizetype knownSame) const
{
    if (m_context.highlighter) {
        // The view's blocks share one highlighter: the caller's word on the code holds only
        // while it was this block that the highlighter was given last.
        const SyntaxHighlighter& shared = m_context.highlighter->syntaxHighlighter;
        const bool highlightedLast = m_highlightedAt == shared.lastCall();
        StyledText styled = m_context.highlighter->highlightCode(part.code, part.language, highlightedLast ? knownSame : 0);
        m_highlightedAt = shared.lastCall();
        return styled;
    }
    StyledText plain;
    plain.append(part.code);
    return plain;
}

bool MarkdownBlockView::updateBlock(const MarkdownBlock& block)
{
    const qsizetype count = m_block.parts.size();
    if (block.quote != m_block.quote || block.parts.size() != count || count == 0)
        return false;
    for (qsizetype i = 0; i + 1 < count; ++i) {
        if (!showsPart(i, block.parts.at(i)))
            return false;
    }
    if (showsPart(count - 1, block.parts.last())) {
        // The same block: it is held as given, so that one buffer holds each of its texts.
        for (qsizetype i = 0; i < count; ++i) {
            if (auto* view = qobject_cast<LongParagraphView*>(m_parts.at(i)))
                view->setHtml(block.parts.at(i).html);
        }
        m_block = block;
        dropHeldRichText();
        return true;
    }
    bool codeGrew = false;
    if (!updatePart(count - 1, block.parts.last(), codeGrew))
        return false;
    // A growing code block's code, or a paragraph's rich text, is kept in a buffer of this
    // view's own, grown in place: sharing the document's would make the document copy it at
    // its next chunk.
    const bool code = block.parts.last().kind == MarkdownPart::Kind::code;
    QString kept = code ? std::move(m_block.parts.last().code) : std::move(m_block.parts.last().html);
    m_block = block;
    if (code) {
        if (codeGrew && !kept.isEmpty())
            kept.append(QStringView(block.parts.last().code).sliced(kept.size())); // compared once, in updatePart
        else
            followGrowingText(kept, block.parts.last().code);
        m_block.parts.last().code = std::move(kept);
    } else {
        const QString& html = block.parts.last().html;
        followGrowingText(kept, html, html.endsWith(paragraphEnd) && kept.endsWith(paragraphEnd) ? paragraphEnd.size() : 0);
        m_block.parts.last().html = std::move(kept);
    }
    dropHeldRichText();
    m_cachedWidth = -1;
    m_layout->invalidate();
    updateGeometry();
    return true;
}

bool MarkdownBlockView::updatePart(qsizetype index, const MarkdownPart& part, bool& codeGrew)
{
    const MarkdownPart& old = m_block.parts.at(index);
    if (part.kind != old.kind || part.indent != old.indent || part.marker != old.marker
        || part.markerColumn != old.markerColumn || part.spaceBelow != old.spaceBelow)
        return false;
    switch (part.kind) {
    case MarkdownPart::Kind::code: {
        auto* code = qobject_cast<CodeBlockView*>(m_parts.at(index));
        if (!code || part.language != old.language)
            return false;
        // The block's highlighter was given its code as shown last: grown at its end, the code
        // is highlighted on from there.
        codeGrew = part.code.size() >= old.code.size() && QStringView(part.code).startsWith(old.code);
        code->setCode(highlight(part, codeGrew ? old.code.size() : 0));
        return true;
    }
    case MarkdownPart::Kind::paragraph:
    case MarkdownPart::Kind::heading:
    case MarkdownPart::Kind::list:
    case MarkdownPart::Kind::html: {
        if (part.headingLevel != old.headingLevel)
            return false;
        QWidget* widget = m_parts.at(index);
        if (auto* list = qobject_cast<MarkdownListView*>(widget)) {
            list->setHtml(part.html);
            return true;
        }
        if (auto* view = qobject_cast<LongParagraphView*>(widget)) {
            // Grown short (a paragraph of many inline pieces turned to its plain text): built
            // again as a label, as the paragraph given whole is.
            if (!drawnAsLongParagraph(part.html.size(), part.markerColumn > 0, m_block.quote) || !view->setHtml(part.html))
                return false;
        } else {
            auto* label = qobject_cast<QLabel*>(widget);
            if (!label || drawnAsLongParagraph(part.html.size(), part.markerColumn > 0, m_block.quote))
                return false; // grown long: built again as a long paragraph
            label->setText(part.html);
        }
        if (auto* item = dynamic_cast<ListItemPart*>(widget->parentWidget())) {
            item->placeParts();
            item->updateGeometry(); // the block's layout keeps the heights its items had
        }
        return true;
    }
    case MarkdownPart::Kind::table: {
        // A table growing at its end keeps the rows it shows.
        auto* table = qobject_cast<MarkdownTableView*>(m_parts.at(index));
        return table && table->updateTable(part);
    }
    default:
        return false;
    }
}

QWidget* MarkdownBlockView::richText(const QString& html, bool itemParagraph)
{
    // A long paragraph gets a view that lays out only what changes as it grows. It is made
    // inside the block, so that it reads its text in the block's font once, not in the
    // application's and then again when put into the block.
    if (drawnAsLongParagraph(html.size(), itemParagraph, m_block.quote)) {
        auto* view = new LongParagraphView(this);
        if (m_block.quote)
            view->setFont(richTextFont(view->font()));
        if (view->setHtml(html)) {
            connect(view, &LongParagraphView::linkActivated, this, [this](const QString& link) {
                if (m_context.openLink)
                    m_context.openLink(link);
            });
            return view;
        }
        delete view;
    }
    return richTextLabel(html);
}

QFont MarkdownBlockView::richTextFont(QFont font) const
{
    if (m_block.quote) {
        // Quotes: lower-case small caps, semibold, 14 points, on the quote's own background.
        font.setPixelSize(MarkdownRenderer::bodyFontSize);
        font.setWeight(QFont::DemiBold);
        font.setCapitalization(QFont::SmallCaps);
    }
    return font;
}

QLabel* MarkdownBlockView::richTextLabel(const QString& html) const
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (m_block.quote)
        label->setFont(richTextFont(label->font()));
    label->setText(html);
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_context.openLink)
            m_context.openLink(link);
    });
    return label;
}

int MarkdownBlockView::heightForWidth(int width) const
{
    // One measurement per width holds until the block takes a new version of itself.
    if (width != m_cachedWidth) {
        m_cachedWidth = width;
        m_cachedHeight = m_layout->totalHeightForWidth(width);
        if (m_cachedHeight < 0)
            m_cachedHeight = m_layout->totalSizeHint().height();
    }
    return m_cachedHeight;
}

QSize MarkdownBlockView::sizeHint() const
{
    // At the width the block has: a long paragraph asked its height at another width lays
    // out all its text there, and again at the block's own width when it is drawn.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : qMax(100, m_layout->totalSizeHint().width());
    return {width, heightForWidth(width)};
}

QSize MarkdownBlockView::minimumSizeHint() const
{
    return {0, 0};
}

int MarkdownBlockView::bottomMargin()
{
    // 0.8 em below paragraphs, code blocks and the renderer's other blocks alike.
    return qRound(0.8 * MarkdownRenderer::bodyFontSize);
}

void MarkdownBlockView::paintEvent(QPaintEvent*)
{
    if (!m_block.quote)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), KitColor::withOpacity(quoteColor(), 0.5));
    painter.fillRect(QRect(0, 0, quoteBarWidth, height()), quoteColor());
}
