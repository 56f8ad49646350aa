/*
 * Quotes a text in a word-wrapping plain-text label, cut to three lines ending in "…" until
 * expanded. measure() derives everything from the width: it counts wrapped lines with a
 * QTextDocument laid out like the label, stores the full and drawn heights, lets applyTruncation()
 * show or hide the expand button, then sets the label's height and text. toggleExpanded() animates
 * the label's fixed height between the two states, and measure() runs again when that animation
 * finishes, on resize and on hide.
 */
#include "result/ReferencedTextView.h"

#include "result/StringLineCount.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/ButtonStyles.h"
#include "ui/Motion.h"
#include "ui/SystemSymbol.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int maxCollapsedLines = 3;
// The label's left contents margin, which leaves room for the 3-wide quote bar painted at its left
// edge; measure() subtracts it from the width too.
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
        // 4 points of gap above an 18-point plate (2 padding, the 14-point chevron, 2 padding);
        // paintEvent draws the plate from y 4 to the bottom.
        setFixedHeight(4 + 2 + 14 + 2);
        Motion::apply(*m_hover, Motion::hoverPlate());
        connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_plate = value.toDouble();
            update();
        });
    }

    // How far the hover plate has come in (0 … 1).
    qreal plate() const { return m_plate; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        fadePlate(1);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        fadePlate(0);
        QAbstractButton::leaveEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        QAbstractButton::hideEvent(event);
        // The plate drops to 0 at once, so the button does not come back looking hovered.
        m_hover->stop();
        m_plate = 0;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = AppTheme::shared().selected().colors().textSecondary();
        const QRectF plate(0, 4, width(), height() - 4);
        if (m_plate > 0)
            painter.fillPath(roundedRect(plate, 1), KitColor::withOpacity(secondary, 0.15 * m_plate));
        const QPixmap chevron = SystemSymbol::pixmap(QStringLiteral("chevron.left.2"), QSize(14, 14), secondary,
                                                     devicePixelRatioF());
        // Translating to the plate's centre and drawing at (-7, -7) centres the 14×14 chevron; the
        // ±90 degree turn follows isExpanded().
        painter.translate(plate.center());
        painter.rotate(m_owner->isExpanded() ? 90 : -90);
        painter.drawPixmap(QPointF(-7, -7), chevron);
    }

private:
    void fadePlate(qreal to)
    {
        // Starting from the current m_plate lets a fade reversed midway go on from where it is;
        // off screen the value is set directly.
        m_hover->stop();
        if (!isVisible()) {
            m_plate = to;
            return;
        }
        m_hover->setStartValue(m_plate);
        m_hover->setEndValue(to);
        m_hover->start();
    }

    ReferencedTextView* m_owner;
    QVariantAnimation* m_hover = new QVariantAnimation(this);
    qreal m_plate = 0;
};

// The divider under the quote: a line of "default_divider" in a frame 4 points high.
class DividerLine final : public QWidget {
public:
    DividerLine() { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2 - 1, width(), 1), AppTheme::shared().selected().colors().divider());
    }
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
    // A block without a layout counts as one line, and maxLines 0 means no limit. For example, 5
    // wrapped lines at a lineSpacing of 17 give 85, or 51 with maxLines 3.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 1;
    return (maxLines > 0 ? qMin(lines, maxLines) : lines) * metrics.lineSpacing();
}

// `text` as the collapsed block shows it: its first `maxLines` lines as a word-wrapping label
// lays them out in `width`, the last of them ending in "…" where the text is cut.
QString collapsedText(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setPlainText(text);
    document.setTextWidth(width);
    document.size();
    const QString plain = document.toPlainText();
    QStringList lines;
    // cut becomes the text position of line number maxLines once it is reached, and paragraphEnd
    // the end of that line's paragraph without its separator; both stay -1 when the text has fewer
    // lines.
    int cut = -1;
    int paragraphEnd = -1;
    for (QTextBlock block = document.begin(); block.isValid() && cut < 0; block = block.next()) {
        QTextLayout* layout = block.layout();
        const int count = layout ? layout->lineCount() : 1;
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout ? layout->lineAt(i) : QTextLine();
            const int start = block.position() + (layout ? line.textStart() : 0);
            if (lines.size() == maxLines - 1) {
                cut = start;
                paragraphEnd = block.position() + block.length() - 1;
                break;
            }
            lines << plain.mid(start, layout ? line.textLength() : block.length() - 1);
        }
    }
    if (cut < 0)
        return text;
    // The last line shown holds the rest of its paragraph, cut to the width.
    const QString rest = plain.mid(cut, paragraphEnd - cut);
    const bool more = paragraphEnd < plain.size();
    const QFontMetricsF metrics(font);
    QString last = metrics.elidedText(rest, Qt::ElideRight, width);
    if (last == rest && !more)
        return text;
    if (last == rest) // the paragraph fits, but the paragraphs after it are left out
        last = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
    lines << last;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString ReferencedTextView::displayText(const QString& text)
{
    // For example, "\n  foo \n" becomes " foo", while "foo  " is returned as it is, trailing
    // spaces included.
    if (!text.isEmpty() && text.front().isSpace())
        return QStringLiteral(" ") + text.trimmed();
    return text;
}

ReferencedTextView::ReferencedTextView(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_label(new QLabel)
    , m_expandButton(new ExpandButton(this))
    , m_divider(new DividerLine)
    , m_heightAnimation(new QVariantAnimation(this))
    , m_count(new QLabel)
{
    const auto secondary = [] { return AppTheme::shared().selected().colors().textSecondary(); };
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
    AppearanceChange::setColor(m_label, QPalette::WindowText, secondary);
    layout->addWidget(m_label);

    // Hidden until applyTruncation() finds the text cut or expanded.
    m_expandButton->hide();
    connect(m_expandButton, &QAbstractButton::clicked, this, &ReferencedTextView::toggleExpanded);
    layout->addWidget(m_expandButton);

    // No space above the divider while the expand button stands there.
    m_dividerSpacing = new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addItem(m_dividerSpacing);
    layout->addWidget(m_divider);
    layout->addSpacing(8);

    Motion::apply(*m_heightAnimation, Motion::expandCollapse());
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_label->setFixedHeight(qCeil(value.toDouble())); });
    // stop() emits no finished, so this runs only when the animation completes; measure() then
    // sets the final height and, when collapsed, the cut text.
    connect(m_heightAnimation, &QAbstractAnimation::finished, this, [this] { measure(); });

    m_count->setTextFormat(Qt::PlainText);
    m_count->setText(lineAndWordCounts(text));
    QFont countFont;
    countFont.setPixelSize(12);
    m_count->setFont(countFont);
    AppearanceChange::setColor(m_count, QPalette::WindowText, secondary);
    layout->addWidget(m_count);
}

void ReferencedTextView::toggleExpanded()
{
    m_isExpanded = !m_isExpanded;
    m_expandButton->update();
    // The lines open and close with the default animation; a hidden view just changes.
    const qreal from = m_label->height();
    // With the animation stopped, measure() sets the label's fixed height for the new state, which
    // is then read as the target.
    measure();
    if (!isVisible())
        return;
    const qreal to = m_label->height();
    // The full text shows while the height moves, so expanding reveals lines as it grows; when
    // collapsing, the cut text comes back only once finished calls measure().
    m_label->setText(displayText(m_text));
    // Back to the starting height, so the first frame does not jump to the target.
    m_label->setFixedHeight(qCeil(from));
    m_heightAnimation->stop();
    m_heightAnimation->setStartValue(from);
    m_heightAnimation->setEndValue(to);
    m_heightAnimation->start();
}

void ReferencedTextView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A stopped animation emits no finished, so measure() here brings the label to its final
    // height and text.
    if (m_heightAnimation->state() == QAbstractAnimation::Running) {
        m_heightAnimation->stop();
        measure();
    }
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
    m_truncatedHeight = drawn;
    applyTruncation();
    // While the lines open or close, the animation sets the height.
    if (m_heightAnimation->state() != QAbstractAnimation::Stopped)
        return;
    m_label->setFixedHeight(qCeil(drawn));
    // The 1-point slack keeps rounding differences between the two measurements from counting as a
    // cut.
    const bool cut = !m_isExpanded && m_fullHeight > drawn + 1;
    m_label->setText(cut ? collapsedText(shown, quoteFont(), available, maxCollapsedLines) : shown);
}

void ReferencedTextView::applyTruncation()
{
    // Only while collapsed: once expanded both heights are equal, so textTruncated keeps the value
    // measured collapsed.
    if (!m_isExpanded)
        m_textTruncated = m_fullHeight > m_truncatedHeight + 1;
    const bool button = m_textTruncated || m_isExpanded;
    m_expandButton->setVisible(button);
    // The spacer changes and the layout is invalidated only on a real change, since measure() runs
    // on every resize.
    if (m_dividerSpacing && m_dividerSpacing->sizeHint().height() != (button ? 0 : 8)) {
        m_dividerSpacing->changeSize(0, button ? 0 : 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout()->invalidate();
    }
}

void ReferencedTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor divider = AppTheme::shared().selected().colors().divider();
    // The quote bar beside the text.
    const QRect quote = m_label->geometry();
    // A 3-wide bar of radius 1 along the label's left edge, in the space barInset leaves.
    painter.fillPath(roundedRect(QRectF(quote.left(), quote.top(), 3, quote.height()), 1),
                     KitColor::withOpacity(divider, 0.5));
    painter.setPen(QPen(AppTheme::shared().selected().colors().borderSearchBar(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
}
