#include "result/MarkdownView.h"

#include "platform/Platform.h"
#include "result/MarkdownBlockView.h"
#include "result/MarkdownRenderer.h"

#include <QEvent>
#include <QUrl>

MarkdownView::MarkdownView(QWidget* parent)
    : QWidget(parent),
      m_appearance(Appearances::current()),
      m_highlighter(MarkdownCodeHighlighter::forAppearance(m_appearance))
{
    QFont body = font();
    body.setPixelSize(MarkdownRenderer::bodyFontSize);
    setFont(body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

MarkdownView::~MarkdownView() = default;

bool MarkdownView::openLink(const QString& link)
{
    const QUrl url(link);
    if (!MarkdownRenderer::isOpenableLink(url))
        return false;
    return platform::current().workspace().openURL(MarkdownRenderer::linkToOpen(url));
}

void MarkdownView::setContent(const std::optional<QString>& markdown)
{
    m_content = markdown;
    const qsizetype first = m_document.setText(markdown.value_or(QString()));
    if (first < qsizetype(m_slots.size()) || m_document.blocks().size() != qsizetype(m_slots.size())) {
        // The last block, growing while the answer streams in, keeps its widget when it can.
        const bool grown = first + 1 == qsizetype(m_slots.size()) && first < m_document.blocks().size()
                           && m_slots[size_t(first)].widget->updateBlock(m_document.blocks().at(first));
        rebuildFrom(first, grown);
    }
}

QList<MarkdownBlockView*> MarkdownView::blockWidgets() const
{
    QList<MarkdownBlockView*> widgets;
    for (const Slot& slot : m_slots)
        widgets.append(slot.widget);
    return widgets;
}

MarkdownBlockView* MarkdownView::makeBlock(qsizetype index)
{
    MarkdownBlockView::Context context;
    context.highlighter = &m_highlighter;
    context.codeLabelColor = MarkdownCodeHighlighter::codeTheme(m_appearance).plainTextColor;
    context.openLink = [](const QString& link) { openLink(link); };
    auto* widget = new MarkdownBlockView(m_document.blocks().at(index), context, this);
    return widget;
}

void MarkdownView::rebuildFrom(qsizetype first, bool keepFirst)
{
    const qsizetype count = m_document.blocks().size();
    first = qMin(first, qsizetype(m_slots.size()));
    const qsizetype built = keepFirst ? first + 1 : first;
    for (qsizetype i = built; i < qsizetype(m_slots.size()); ++i)
        delete m_slots[size_t(i)].widget;
    m_slots.resize(size_t(built));
    for (qsizetype i = built; i < count; ++i)
        m_slots.push_back({makeBlock(i), 0, 0});
    layoutFrom(first);
    for (qsizetype i = built; i < count; ++i)
        m_slots[size_t(i)].widget->show();
    updateGeometry();
}

void MarkdownView::layoutFrom(qsizetype first)
{
    const int width = this->width();
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        first = 0;
    }
    int y = 0;
    if (first > 0) {
        const Slot& previous = m_slots[size_t(first - 1)];
        y = previous.y + previous.height + previous.widget->bottomMargin();
    }
    for (size_t i = size_t(first); i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        slot.y = y;
        slot.height = slot.widget->heightForWidth(width);
        slot.widget->setGeometry(0, y, width, slot.height);
        y += slot.height + slot.widget->bottomMargin();
    }
}

int MarkdownView::totalHeight() const
{
    if (m_slots.empty())
        return 0;
    return m_slots.back().y + m_slots.back().height;
}

int MarkdownView::heightForWidth(int width) const
{
    if (width == m_layoutWidth)
        return totalHeight();
    int height = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        height += m_slots[i].widget->heightForWidth(width);
        if (i + 1 < m_slots.size())
            height += m_slots[i].widget->bottomMargin();
    }
    return height;
}

QSize MarkdownView::sizeHint() const
{
    const int width = m_layoutWidth > 0 ? m_layoutWidth : 400;
    return {width, heightForWidth(width)};
}

QSize MarkdownView::minimumSizeHint() const
{
    return {0, 0};
}

void MarkdownView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() != m_layoutWidth) {
        layoutFrom(0);
        updateGeometry();
    }
}

bool MarkdownView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
        || event->type() == QEvent::StyleChange)
        followAppearance();
    return handled;
}

void MarkdownView::followAppearance()
{
    const Appearance appearance = Appearances::current();
    if (appearance == m_appearance)
        return;
    // A new appearance recolours the code blocks and their labels: build every block again.
    m_appearance = appearance;
    m_highlighter = MarkdownCodeHighlighter::forAppearance(appearance);
    rebuildFrom(0);
}
