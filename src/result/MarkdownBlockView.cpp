#include "result/MarkdownBlockView.h"

#include "result/CodeBlockView.h"
#include "result/MarkdownCodeHighlighter.h"
#include "result/MarkdownRenderer.h"
#include "result/MarkdownTableView.h"
#include "ui/AppTheme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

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

} // namespace

QColor MarkdownBlockView::quoteColor()
{
    // The desktop's teal.
    return Appearances::current() == Appearance::dark ? QColor(64, 200, 224) : QColor(48, 176, 199);
}

MarkdownBlockView::MarkdownBlockView(const MarkdownBlock& block, const Context& context, QWidget* parent)
    : QWidget(parent), m_block(block), m_context(context)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    if (m_block.quote)
        m_layout->setContentsMargins(quoteBarWidth + quotePadding, quotePadding, quotePadding, quotePadding);
    else
        m_layout->setContentsMargins(0, 0, 0, 0);

    for (const MarkdownPart& part : m_block.parts) {
        QWidget* widget = nullptr;
        switch (part.kind) {
        case MarkdownPart::Kind::code: {
            const StyledText highlighted = m_context.highlighter
                                               ? m_context.highlighter->highlightCode(part.code, part.language)
                                               : StyledText{{{part.code, std::nullopt}}};
            widget = new CodeBlockView(part.language, part.code, highlighted, m_context.codeLabelColor);
            break;
        }
        case MarkdownPart::Kind::table:
            widget = new MarkdownTableView(part, [this](QLabel* label) {
                label->setTextFormat(Qt::RichText);
                label->setWordWrap(true);
                label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
                connect(label, &QLabel::linkActivated, this, [this](const QString& link) {
                    if (m_context.openLink)
                        m_context.openLink(link);
                });
            });
            break;
        case MarkdownPart::Kind::rule:
            widget = new RuleView;
            break;
        default:
            widget = richTextLabel(part.html);
        }
        if (part.indent > 0) {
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
    if (m_block.quote) {
        // Quotes: lower-case small caps, semibold, 14 points, on the quote's own background.
        QFont font = label->font();
        font.setPixelSize(MarkdownRenderer::bodyFontSize);
        font.setWeight(QFont::DemiBold);
        font.setCapitalization(QFont::SmallCaps);
        label->setFont(font);
    }
    label->setText(html);
    connect(label, &QLabel::linkActivated, this, [this](const QString& link) {
        if (m_context.openLink)
            m_context.openLink(link);
    });
    return label;
}

int MarkdownBlockView::heightForWidth(int width) const
{
    // Blocks never change after they are built, so one measurement per width holds.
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
    const int width = qMax(100, m_layout->totalSizeHint().width());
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
