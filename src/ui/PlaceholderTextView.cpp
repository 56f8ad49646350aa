/*
 * Paints a placeholder string onto the viewport of a text edit, after the edit's own painting. The
 * placeholder shows only while the string is non-empty and the document is empty. setPlaceholder
 * repaints the viewport so that a change shows at once.
 */
#include "ui/PlaceholderTextView.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

PlaceholderTextView::PlaceholderTextView(QWidget* parent)
    : QTextEdit(parent)
{
}

void PlaceholderTextView::setPlaceholder(const QString& placeholder)
{
    m_placeholder = placeholder;
    viewport()->update();
}

bool PlaceholderTextView::isShowingPlaceholder() const
{
    return !m_placeholder.isEmpty() && document()->isEmpty();
}

void PlaceholderTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    if (!isShowingPlaceholder())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The document margin is the inset where typed text starts, so the placeholder lines up with
    // the first line.
    const int margin = int(document()->documentMargin());
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin), Qt::AlignTop | Qt::TextWordWrap,
                     m_placeholder);
}
