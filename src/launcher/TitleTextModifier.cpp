/*
 * Paints a section title itself instead of letting the label draw it. The constructor fixes a
 * monospaced 14-pixel plain-text font and a fixed size policy. paintEvent turns the text into a
 * path and fills it with a horizontal gradient whose colours come from the two function pointers
 * on each paint.
 */
#include "launcher/TitleTextModifier.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TitleTextModifier::TitleTextModifier(const QString& text, QColor (*startColor)(), QColor (*endColor)(), QWidget* parent)
    : QLabel(text, parent)
    , m_startColor(startColor)
    , m_endColor(endColor)
{
    setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    mono.setWeight(QFont::Normal);
    setFont(mono);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TitleTextModifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = contentsRect();
    QLinearGradient gradient(box.left(), 0, box.right(), 0);
    gradient.setColorAt(0, startColor());
    gradient.setColorAt(1, endColor());
    QPainterPath path;
    const QFontMetricsF metrics(font());
    // Centres one text line in the contents box and puts the baseline one ascent below that line's
    // top; e.g. a 30-pixel box with a 17-pixel line gives top + 6.5 + ascent.
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    path.addText(QPointF(box.left(), baseline), font(), text());
    painter.fillPath(path, gradient);
}
