/*
 * A base widget for text that draws itself but selects like a selectable label. Subclasses supply
 * the text, its geometry and its links through the pure virtuals, and this code turns mouse, key
 * and focus events into an anchor and cursor offset pair. Nearly every change goes through
 * setSelectionOffsets, which repaints and tells assistive technology; clampSelection writes the
 * fields directly. A press, double click and third click share m_pressedAt and the
 * m_sinceDoubleClick timer, so a third click counts only when it follows a double click closely in
 * time and place. SelectableTextAccessible reads and sets the same state through the friend
 * declaration.
 */
#include "result/SelectableTextView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <utility>

// What assistive technology reads of a selectable text view: a static text whose name is
// its text, with the text interface a selectable label's text has (characters, selection,
// character geometry).
class SelectableTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Exposed with the static text role; the text interface comes through interface_cast below.
    explicit SelectableTextAccessible(SelectableTextView* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

    // Installed as a Qt accessibility factory, so it is asked about every object; anything but a
    // SelectableTextView gets nullptr and is left to other factories.
    static QAccessibleInterface* create(const QString&, QObject* object)
    {
        auto* view = qobject_cast<SelectableTextView*>(object);
        return view ? new SelectableTextAccessible(view) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        // The whole text is the name only when no accessible name was set on the widget.
        if (type == QAccessible::Name && view()->accessibleName().isEmpty())
            return view()->textBetween(0, view()->textLength());
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        state.multiLine = true;
        return state;
    }

    void selection(int index, int* start, int* end) const override
    {
        // The view has at most one selection, so only index 0 reports offsets; any other index, or
        // no selection, gives 0 and 0.
        const bool has = index == 0 && view()->hasSelectedText();
        *start = has ? int(view()->selectionStart()) : 0;
        *end = has ? int(view()->selectionEnd()) : 0;
    }
    int selectionCount() const override { return view()->hasSelectedText() ? 1 : 0; }
    // Adding a selection replaces the only one there is.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Collapses the selection onto the cursor, keeping the caret where it was.
        if (index == 0)
            view()->setSelectionOffsets(view()->m_cursor, view()->m_cursor);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        // Start becomes the anchor and end the cursor, so an end before the start makes a backward
        // selection; both are clamped into the text first.
        view()->setSelectionOffsets(clamped(start), clamped(end));
    }
    int cursorPosition() const override { return int(view()->m_cursor); }
    // An empty selection at the position is how the caret moves here.
    void setCursorPosition(int position) override
    {
        view()->setSelectionOffsets(clamped(position), clamped(position));
    }

    QString text(int start, int end) const override
    {
        // An end before the start is raised to it, giving an empty string: on a 10-character text,
        // (5, 2) reads textBetween(5, 5).
        return view()->textBetween(clamped(start), qMax(clamped(start), clamped(end)));
    }
    int characterCount() const override { return int(view()->textLength()); }

    QRect characterRect(int offset) const override
    {
        // The end offset and beyond hold no character, so they get an empty rectangle.
        if (offset < 0 || offset >= view()->textLength())
            return {};
        // The rectangle is moved to screen coordinates with its size unchanged.
        const QRect local = view()->characterRect(offset).toAlignedRect();
        return {view()->mapToGlobal(local.topLeft()), local.size()};
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->mapFromGlobal(point);
        // Points outside the view report -1.
        if (!view()->rect().contains(local))
            return -1;
        // offsetAt may return the offset after the last character; this caps it at the last one.
        return int(qMin(view()->offsetAt(local), view()->textLength() - 1));
    }

    void scrollToSubstring(int start, int end) override
    {
        // The end is exclusive; the last character taken is end - 1, held between start and the
        // text's last index, so start 3 and end 3 still cover character 3.
        if (start < 0 || start >= view()->textLength())
            return;
        const QRectF first = view()->characterRect(start);
        const QRectF last = view()->characterRect(qBound(start, end - 1, int(view()->textLength()) - 1));
        const QRect wanted = first.united(last).toAlignedRect();
        // Every scroll area around the view (a code block's, the page's) brings it into sight.
        for (QWidget* ancestor = view()->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(ancestor);
            // Only areas whose scrolled widget contains the view can bring it into sight.
            if (!area || !area->widget() || !area->widget()->isAncestorOf(view()))
                continue;
            // ensureVisible keeps a point plus margins in sight: the centre with half the width
            // and height (plus 1 for rounding) as margins covers the whole rectangle.
            const QPoint centre = view()->mapTo(area->widget(), wanted.center());
            area->ensureVisible(centre.x(), centre.y(), wanted.width() / 2 + 1, wanted.height() / 2 + 1);
        }
    }

    QString attributes(int offset, int* start, int* end) const override
    {
        // No run reads differently to assistive technology: the text is one range.
        *start = offset < 0 ? -1 : 0;
        *end = offset < 0 ? -1 : int(view()->textLength());
        return {};
    }

private:
    SelectableTextView* view() const { return static_cast<SelectableTextView*>(widget()); }
    // Keeps an offset within [0, textLength]: on 10 characters, -3 becomes 0 and 50 becomes 10.
    qsizetype clamped(int offset) const { return std::clamp<qsizetype>(offset, 0, view()->textLength()); }
};

SelectableTextView::SelectableTextView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::IBeamCursor);
    // Like a selectable label: a click gives the focus, for Ctrl+C and Ctrl+A.
    setFocusPolicy(Qt::ClickFocus);
    // A function-local static, so the factory is installed once, when the first view is made.
    static const bool accessible = [] {
        QAccessible::installFactory(&SelectableTextAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible);
}

void SelectableTextView::notifyTextChanged()
{
    // Only while assistive technology listens: an answer changes at every chunk.
    if (!QAccessible::isActive())
        return;
    // The name is the text, so a text change is reported as a name change.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// A negative length gives a backward selection: start 5, length -3 sets anchor 5, cursor 2; start
// 8, length 5 on 10 characters ends at 10.
void SelectableTextView::setSelection(qsizetype start, qsizetype length)
{
    const qsizetype size = textLength();
    setSelectionOffsets(qBound<qsizetype>(0, start, size), qBound<qsizetype>(0, start + length, size));
}

void SelectableTextView::setSelectionOffsets(qsizetype anchor, qsizetype cursor)
{
    // An unchanged selection causes no repaint and no accessibility event.
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    update();
    if (QAccessible::isActive()) {
        // The event carries the ordered ends and, separately, the cursor, so a backward selection
        // still reports where the caret is.
        QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
        event.setCursorPosition(int(m_cursor));
        QAccessible::updateAccessibility(&event);
    }
}

// Only lowers offsets past the end; unlike setSelectionOffsets it neither repaints nor sends an
// accessibility event.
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
    // Letters, digits, underscore and combining marks: "foo_bar2" is one word, while "a-b" breaks
    // at the hyphen.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark();
}

void SelectableTextView::publishSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only a non-empty selection, and only where the platform has a selection clipboard.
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
    // A third click falls within the double-click interval after the double click, and within the
    // drag distance of where it landed (m_pressedAt is set there).
    const bool thirdClick = m_sinceDoubleClick.isValid()
                            && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()
                            && (point.toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance();
    // Invalidated at once, so a fourth click starts a plain selection instead of another unit.
    m_sinceDoubleClick.invalidate();
    m_byWords = false;
    m_pressedAt = point.toPoint();
    const qsizetype at = offsetAt(point);
    if (thirdClick) {
        const auto [start, end] = unitAround(at);
        setSelectionOffsets(start, end);
        // Not selecting, so moving with the button held keeps the unit as selected.
        m_selecting = false;
        publishSelection();
        return;
    }
    // Kept for the release, which activates it only if the pointer is still on the same link.
    m_pressedLink = linkAt(point);
    // Collapses at the press; this offset stays the anchor while dragging.
    setSelectionOffsets(at, at);
    m_selecting = true;
}

void SelectableTextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        // Only with mouse tracking do moves arrive without a button, so only then does the pointer
        // shape follow links.
        if (hasMouseTracking())
            setCursor(linkAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qsizetype at = offsetAt(point);
    if (!m_byWords) {
        // Character dragging moves the cursor and keeps the anchor.
        setSelectionOffsets(m_anchor, at);
        return;
    }
    // Dragging on from a double click selects whole words.
    qsizetype edge = at;
    // Dragging back anchors at the end of the double-clicked word and extends to the start of the
    // word under the pointer: in "foo bar" with "bar" (4..7) taken, moving to offset 1 selects
    // from 7 back to 0.
    if (at < m_wordStart) {
        while (edge > 0 && isWordCharacter(edge - 1))
            --edge;
        setSelectionOffsets(m_wordEnd, edge);
    } else {
        // Dragging forward anchors at the word's start and reaches the end of the word under the
        // pointer, never short of the double-clicked word's end.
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
    // The pressed link is cleared whatever happens next.
    const QString link = std::exchange(m_pressedLink, QString());
    // A link fires only when nothing was dragged over and the release is on the link pressed.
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
    // Capped at the text's length, so the tests below never read past the end.
    const qsizetype at = qMin(offsetAt(event->position()), size);
    qsizetype start = at;
    qsizetype end = at;
    // A word character spreads to its whole word; any other character is selected alone (in "a, b"
    // a click on the comma selects 1..2); at the end of the text the selection is empty.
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
    // These let a drag that follows extend by words, and clearing the link keeps the release from
    // activating one.
    m_byWords = true;
    m_selecting = true;
    m_pressedLink.clear();
    setSelectionOffsets(start, end);
    // Starts the window in which a further click counts as a third click.
    m_sinceDoubleClick.start();
    m_pressedAt = event->position().toPoint();
    publishSelection();
}

void SelectableTextView::keyPressEvent(QKeyEvent* event)
{
    // Copy without a selection falls through to the base handler.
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
    // The selection, if kept, takes the inactive colours.
    update();
    QWidget::focusOutEvent(event);
}

void SelectableTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes, so the menu and its actions can live on the stack.
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(selectedText()); });
    // Captured by value into the action, so the link copied is the one under the pointer when the
    // menu opened.
    const QString link = linkAt(event->pos());
    if (!link.isEmpty()) {
        QAction* copyLink = menu.addAction(tr("Copy &Link Location"));
        connect(copyLink, &QAction::triggered, this, [link] { QGuiApplication::clipboard()->setText(link); });
    }
    menu.addSeparator();
    QAction* all = menu.addAction(tr("Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    // Select All is offered only when there is text.
    all->setEnabled(textLength() > 0);
    connect(all, &QAction::triggered, this, [this] { selectAll(); });
    // Opening the menu moves the focus with the popup reason, which focusOutEvent treats as
    // keeping the selection.
    menu.exec(event->globalPos());
}
