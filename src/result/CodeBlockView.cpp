#include "result/CodeBlockView.h"

#include "platform/Platform.h"
#include "result/CodeTextView.h"
#include "result/CopyButton.h"
#include "result/MarkdownRenderer.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int defaultPadding = 8;
constexpr double codeFontEm = 0.85;
constexpr double codeLineSpacingEm = 0.25;

QFont codeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qRound(codeFontEm * MarkdownRenderer::bodyFontSize));
    return font;
}

} // namespace

void CodeBlockView::copyToPasteboard(const QString& code)
{
    platform::Pasteboard& pasteboard = platform::current().pasteboard();
    pasteboard.clearContents();
    pasteboard.setString(code);
}

CodeBlockView::CodeBlockView(const std::optional<QString>& language, const StyledText& code, const QColor& labelColor,
                             QWidget* parent)
    : QWidget(parent)
{
    // The parts sit in a body of their own: a layout on this widget would answer the
    // height-for-width questions in place of heightForWidth below.
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, outerPadding, 0, outerPadding);
    column->setSpacing(0);

    m_header = new QWidget;
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(defaultPadding, defaultPadding, defaultPadding, defaultPadding);
    m_languageLabel = new QLabel(language.value_or(QStringLiteral("plain text")));
    m_languageLabel->setTextFormat(Qt::PlainText);
    QFont labelFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    labelFont.setPixelSize(12);
    labelFont.setWeight(QFont::Normal);
    m_languageLabel->setFont(labelFont);
    AppearanceChange::setColor(m_languageLabel, QPalette::WindowText, [labelColor] { return labelColor; });
    m_languageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_languageLabel);
    row->addStretch(1);
    m_copyButton = new CopyButton([this] { copyToPasteboard(this->code()); }, QStringLiteral("Copy to Clipboard"));
    row->addWidget(m_copyButton);
    column->addWidget(m_header);
    column->addSpacing(1); // the divider, drawn by paintEvent

    const QFontMetricsF metrics(codeFont());
    const int lineHeight =
        qRound(100.0 * (metrics.lineSpacing() + codeLineSpacingEm * codeFont().pixelSize()) / metrics.lineSpacing());
    m_codeText = new CodeTextView(codeFont(), lineHeight, defaultPadding);
    m_codeText->setObjectName(QStringLiteral("codeText"));
    m_codeText->setStyledText(code);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_codeText);
    // The answer's background shows through the code area.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_codeText->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A block growing with its answer keeps what it painted when it is resized: the code
    // repaints its changed lines, the outline's edges that move are repainted by hand
    // (resizeEvent), and the rest of the chain paints nothing of its own.
    for (QWidget* grows : {static_cast<QWidget*>(this), m_body, static_cast<QWidget*>(m_scroll), m_scroll->viewport(),
                           static_cast<QWidget*>(m_codeText)})
        grows->setAttribute(Qt::WA_StaticContents);
}

QString CodeBlockView::code() const
{
    return m_codeText->styledText().plainText();
}

void CodeBlockView::setCode(const StyledText& code)
{
    m_codeText->setStyledText(code);
    m_scroll->setFixedHeight(codeAreaHeight(width()));
    updateGeometry();
}

int CodeBlockView::codeAreaHeight(int width) const
{
    const QSize label = m_codeText->sizeHint();
    const bool scrolls = label.width() > width;
    return label.height() + (scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
}

int CodeBlockView::heightForWidth(int width) const
{
    return outerPadding + m_header->sizeHint().height() + 1 + codeAreaHeight(width) + outerPadding;
}

QSize CodeBlockView::sizeHint() const
{
    const int width = qMax(200, m_header->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize CodeBlockView::minimumSizeHint() const
{
    return {m_header->minimumSizeHint().width(), heightForWidth(m_header->minimumSizeHint().width())};
}

void CodeBlockView::resizeEvent(QResizeEvent* event)
{
    m_scroll->setFixedHeight(codeAreaHeight(width()));
    m_body->setGeometry(rect());
    // The outline's bottom edge and corners move with the height: where they were and where
    // they are now are painted again (the block keeps the rest). Another width moves the
    // right edge and the header's plate: all of it.
    const QSize old = event->oldSize();
    if (old.width() != width()) {
        update();
    } else if (old.height() != height()) {
        const int edge = outerPadding + cornerRadius + 1;
        const int top = qMin(old.height(), height()) - edge;
        update(QRect(0, top, width(), qMax(old.height(), height()) - top));
    }
    QWidget::resizeEvent(event);
}

void CodeBlockView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, outerPadding + 0.5, -0.5, -outerPadding - 0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    const QRectF header(box.left(), box.top(), box.width(), m_header->geometry().bottom() + 1 - box.top());
    painter.fillRect(header, AppTheme::shared().selected().colors().bgBar());
    painter.fillRect(QRectF(box.left(), header.bottom(), box.width(), 1),
                     AppTheme::shared().selected().colors().divider());
    painter.restore();
    painter.setPen(QPen(KitColor::gray(0.4), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
