#include "result/ReferencedTextView.h"

#include "result/StringLineCount.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int maxCollapsedLines = 3;
constexpr int barInset = 10;

// The chevron that points down when collapsed and up when expanded.
class ExpandButton : public QAbstractButton {
public:
    explicit ExpandButton(ReferencedTextView* owner)
        : QAbstractButton(owner)
        , m_owner(owner)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(4 + 2 + 14 + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = AppTheme::shared().selected().colors().textSecondary();
        const QRectF plate(0, 4, width(), height() - 4);
        if (underMouse())
            painter.fillPath(roundedRect(plate, 1), KitColor::withOpacity(secondary, 0.15));
        const QPixmap chevron = SystemSymbol::pixmap(QStringLiteral("chevron.left.2"), QSize(14, 14), secondary,
                                                     devicePixelRatioF());
        painter.translate(plate.center());
        painter.rotate(m_owner->isExpanded() ? 90 : -90);
        painter.drawPixmap(QPointF(-7, -7), chevron);
    }

private:
    ReferencedTextView* m_owner;
};

QFont quoteFont()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

qreal textHeight(const QString& text, const QFont& font, qreal width, int maxLines)
{
    // The same wrapping a word-wrapping label uses.
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setPlainText(text);
    document.setTextWidth(width);
    document.size(); // lays the text out, so its blocks know their lines
    const QFontMetricsF metrics(font);
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 1;
    return (maxLines > 0 ? qMin(lines, maxLines) : lines) * metrics.lineSpacing();
}

} // namespace

QString ReferencedTextView::displayText(const QString& text)
{
    if (!text.isEmpty() && text.front().isSpace())
        return QStringLiteral(" ") + text.trimmed();
    return text;
}

ReferencedTextView::ReferencedTextView(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_label(new QLabel)
    , m_expandButton(new ExpandButton(this))
    , m_divider(new QWidget)
    , m_count(new QLabel)
{
    const QColor secondary = AppTheme::shared().selected().colors().textSecondary();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);

    // Selected text from another application: shown as it is, never as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(displayText(text));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setFont(quoteFont());
    m_label->setContentsMargins(barInset, 0, 0, 0);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, secondary);
    m_label->setPalette(palette);
    layout->addWidget(m_label);

    m_expandButton->hide();
    connect(m_expandButton, &QAbstractButton::clicked, this, &ReferencedTextView::toggleExpanded);
    layout->addWidget(m_expandButton);

    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, AppTheme::shared().selected().colors().divider());
    m_divider->setPalette(dividerPalette);
    layout->addSpacing(8);
    layout->addWidget(m_divider);
    layout->addSpacing(8);

    m_count->setTextFormat(Qt::PlainText);
    m_count->setText(QStringLiteral("%1 lines %2 words").arg(lineCount(text)).arg(wordCount(text)));
    QFont countFont;
    countFont.setPixelSize(12);
    m_count->setFont(countFont);
    m_count->setPalette(palette);
    layout->addWidget(m_count);
}

void ReferencedTextView::toggleExpanded()
{
    m_isExpanded = !m_isExpanded;
    measure();
    m_expandButton->update();
}

void ReferencedTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    measure();
}

void ReferencedTextView::measure()
{
    // The width the label gets from the layout (the view's own padding is 12 on each side).
    const qreal available = qMax(1, width() - 24 - barInset);
    const QString shown = displayText(m_text);
    m_fullHeight = textHeight(shown, quoteFont(), available, 0);
    const qreal drawn = m_isExpanded ? m_fullHeight : textHeight(shown, quoteFont(), available, maxCollapsedLines);
    m_label->setFixedHeight(qCeil(drawn));
    m_truncatedHeight = drawn;
    applyTruncation();
}

void ReferencedTextView::applyTruncation()
{
    if (!m_isExpanded)
        m_textTruncated = m_fullHeight > m_truncatedHeight + 1;
    m_expandButton->setVisible(m_textTruncated || m_isExpanded);
}

void ReferencedTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor divider = AppTheme::shared().selected().colors().divider();
    // The quote bar beside the text.
    const QRect quote = m_label->geometry();
    painter.fillPath(roundedRect(QRectF(quote.left(), quote.top(), 3, quote.height()), 1),
                     KitColor::withOpacity(divider, 0.5));
    painter.setPen(QPen(AppTheme::shared().selected().colors().borderSearchBar(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
}
