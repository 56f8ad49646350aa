#include "result/SelectableTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <utility>

SelectableTextView::SelectableTextView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::IBeamCursor);
    // Like a selectable label: a click gives the focus, for Ctrl+C and Ctrl+A.
    setFocusPolicy(Qt::ClickFocus);
}

void SelectableTextView::setSelection(qsizetype start, qsizetype length)
{
    const qsizetype size = textLength();
    setSelectionOffsets(qBound<qsizetype>(0, start, size), qBound<qsizetype>(0, start + length, size));
}

void SelectableTextView::setSelectionOffsets(qsizetype anchor, qsizetype cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    update();
}

void SelectableTextView::clampSelection()
{
    const qsizetype size = textLength();
    m_anchor = qMin(m_anchor, size);
    m_cursor = qMin(m_cursor, size);
}

QTextCharFormat SelectableTextView::selectionFormat() const
{
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat format;
    format.setBackground(palette().brush(group, QPalette::Highlight));
    format.setForeground(palette().brush(group, QPalette::HighlightedText));
    return format;
}

bool SelectableTextView::isWordCharacter(qsizetype offset) const
{
    const QChar c = characterAt(offset);
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

void SelectableTextView::publishSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void SelectableTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const bool thirdClick = m_sinceDoubleClick.isValid()
                            && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()
                            && (point.toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance();
    m_sinceDoubleClick.invalidate();
    m_byWords = false;
    m_pressedAt = point.toPoint();
    const qsizetype at = offsetAt(point);
    if (thirdClick) {
        const auto [start, end] = unitAround(at);
        setSelectionOffsets(start, end);
        m_selecting = false;
        publishSelection();
        return;
    }
    m_pressedLink = linkAt(point);
    setSelectionOffsets(at, at);
    m_selecting = true;
}

void SelectableTextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        if (hasMouseTracking())
            setCursor(linkAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qsizetype at = offsetAt(point);
    if (!m_byWords) {
        setSelectionOffsets(m_anchor, at);
        return;
    }
    // Dragging on from a double click selects whole words.
    qsizetype edge = at;
    if (at < m_wordStart) {
        while (edge > 0 && isWordCharacter(edge - 1))
            --edge;
        setSelectionOffsets(m_wordEnd, edge);
    } else {
        const qsizetype size = textLength();
        while (edge < size && isWordCharacter(edge))
            ++edge;
        setSelectionOffsets(m_wordStart, qMax(edge, m_wordEnd));
    }
}

void SelectableTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    const QString link = std::exchange(m_pressedLink, QString());
    if (!link.isEmpty() && !hasSelectedText() && linkAt(event->position()) == link) {
        Q_EMIT linkActivated(link);
        return;
    }
    publishSelection();
}

void SelectableTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const qsizetype size = textLength();
    const qsizetype at = qMin(offsetAt(event->position()), size);
    qsizetype start = at;
    qsizetype end = at;
    if (at < size && isWordCharacter(at)) {
        while (start > 0 && isWordCharacter(start - 1))
            --start;
        while (end < size && isWordCharacter(end))
            ++end;
    } else if (at < size) {
        ++end;
    }
    m_wordStart = start;
    m_wordEnd = end;
    m_byWords = true;
    m_selecting = true;
    m_pressedLink.clear();
    setSelectionOffsets(start, end);
    m_sinceDoubleClick.start();
    m_pressedAt = event->position().toPoint();
    publishSelection();
}

void SelectableTextView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedText());
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
        publishSelection();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SelectableTextView::focusInEvent(QFocusEvent* event)
{
    update(); // the selection takes the active colours
    QWidget::focusInEvent(event);
}

void SelectableTextView::focusOutEvent(QFocusEvent* event)
{
    // The selection goes when the focus moves on within the window, not when a menu opens
    // or the window is left.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setSelectionOffsets(m_cursor, m_cursor);
    update();
    QWidget::focusOutEvent(event);
}

void SelectableTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(selectedText()); });
    const QString link = linkAt(event->pos());
    if (!link.isEmpty()) {
        QAction* copyLink = menu.addAction(tr("Copy &Link Location"));
        connect(copyLink, &QAction::triggered, this, [link] { QGuiApplication::clipboard()->setText(link); });
    }
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(textLength() > 0);
    connect(all, &QAction::triggered, this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}
