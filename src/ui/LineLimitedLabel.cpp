/*
 * Wraps plain text with QTextLayout, paragraph by paragraph, into at most a set number of lines.
 * lines() does the work, and heightForWidth, sizeHint and paintEvent all call it, so the measured
 * lines and the drawn lines are the same. A change of width therefore changes the height through
 * height-for-width layout. When more text follows the last allowed line, that line is cut to end
 * in an ellipsis.
 */
#include "ui/LineLimitedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr QChar ellipsis(0x2026);

// The paragraphs of a text: split at line feeds, a carriage return before one dropped.
QStringList paragraphs(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString& part : parts) {
        if (part.endsWith(QLatin1Char('\r')))
            part.chop(1);
    }
    return parts;
}

} // namespace

LineLimitedLabel::LineLimitedLabel(QString text, QFont font, Color color, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(std::move(color))
    , m_maxLines(qMax(1, maxLines))
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void LineLimitedLabel::setMaxLines(int maxLines)
{
    // Clamped to at least one line, as in the constructor; an unchanged value skips the relayout.
    maxLines = qMax(1, maxLines);
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    updateGeometry();
    update();
}

void LineLimitedLabel::setAlignment(Qt::Alignment alignment)
{
    // The vertical bits are dropped, since lines always start from the top.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QStringList LineLimitedLabel::lines(int width) const
{
    QStringList shown;
    if (m_text.isEmpty())
        return shown;
    // A width of zero or less is treated as one pixel.
    const qreal available = qMax(1, width);
    const QFontMetricsF metrics(font());
    // The last line allowed when text is left after it: as much of the rest as fits before
    // an ellipsis.
    auto cut = [&](QString rest) {
        // There are two cases. A rest wider than the line is elided by the metrics. A rest that
        // fits but is followed by more paragraphs loses characters from its end until the rest
        // plus the ellipsis fits, so "Hello" with room for only four letters and the ellipsis
        // becomes "Hell…".
        if (metrics.horizontalAdvance(rest) > available)
            return metrics.elidedText(rest, Qt::ElideRight, available);
        while (!rest.isEmpty() && metrics.horizontalAdvance(rest + ellipsis) > available)
            rest.chop(1);
        return rest + ellipsis;
    };
    const QStringList parts = paragraphs(m_text);
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QString& paragraph = parts.at(p);
        const bool lastParagraph = p + 1 == parts.size();
        if (paragraph.isEmpty()) {
            // An empty paragraph that reaches the last allowed line, with more paragraphs after
            // it, shows just the ellipsis.
            if (shown.size() + 1 == m_maxLines && !lastParagraph) {
                shown << cut(QString());
                return shown;
            }
            shown << QString();
            continue;
        }
        QTextLayout layout(paragraph, font());
        QTextOption option;
        // Words wrap at spaces, and a word longer than the line breaks anywhere.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(available);
            const int end = line.textStart() + line.textLength();
            // The cut comes here when this is the last allowed line and text remains, in this
            // paragraph or a later one; the whole rest of the paragraph goes to cut.
            if (shown.size() + 1 == m_maxLines && (end < paragraph.size() || !lastParagraph)) {
                shown << cut(paragraph.mid(line.textStart()));
                layout.endLayout();
                return shown;
            }
            shown << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return shown;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    // At least one line high, so an empty label keeps one line's height.
    const int count = qMax(1, int(lines(width).size()));
    return int(std::ceil(count * QFontMetricsF(font()).lineSpacing()));
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    int widest = 0;
    for (const QString& paragraph : paragraphs(m_text))
        widest = qMax(widest, int(std::ceil(metrics.horizontalAdvance(paragraph))));
    // The natural width is the widest paragraph, capped at 400 so long text wraps rather than
    // stretching the hint.
    const int width = qMin(widest, 400);
    return {width, heightForWidth(qMax(1, width))};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    // No minimum width, since narrowing only adds wrapped lines; the minimum height is one line.
    return {0, int(std::ceil(QFontMetricsF(font()).lineSpacing()))};
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color ? m_color() : palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const QString& line : lines(width())) {
        qreal x = 0;
        if (m_alignment.testFlag(Qt::AlignHCenter)) {
            // Centred by its ink: the space a line was broken after takes no room.
            QString ink = line;
            while (ink.endsWith(QLatin1Char(' ')))
                ink.chop(1);
            x = (width() - metrics.horizontalAdvance(ink)) / 2;
        }
        // Each line's baseline is its top plus the ascent, and the lines lie lineSpacing apart
        // from the top edge.
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}
