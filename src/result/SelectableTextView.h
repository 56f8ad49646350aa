#pragma once

#include <QElapsedTimer>
#include <QTextCharFormat>
#include <QWidget>

// A view that draws text of its own and lets the user select it as in a selectable label:
// dragging selects, a double click takes a word (dragging on extends by words), a third
// click everything the view holds per click (the line or the paragraph), and the selection
// is copied with the context menu or, after a click gave the view the focus, Ctrl+C; on X11
// it is also the primary selection. A click on a link (where the view has them) reports it.
// Views say where their text is; offsets count characters of the text as copied.
// Assistive technology reads the view as a static text label: its text, the selection
// (which it may set) and where each character is on screen.
class SelectableTextView : public QWidget {
    Q_OBJECT
public:
    void setSelection(qsizetype start, qsizetype length);
    void selectAll() { setSelectionOffsets(0, textLength()); }
    QString selectedText() const { return textBetween(selectionStart(), selectionEnd()); }
    bool hasSelectedText() const { return m_anchor != m_cursor; }

Q_SIGNALS:
    void linkActivated(const QString& link);

protected:
    explicit SelectableTextView(QWidget* parent = nullptr);

    virtual qsizetype textLength() const = 0;
    virtual QChar characterAt(qsizetype offset) const = 0;
    // The text of [from, to) as it is copied.
    virtual QString textBetween(qsizetype from, qsizetype to) const = 0;
    virtual qsizetype offsetAt(const QPointF& point) const = 0;
    // What a third click selects around `offset`.
    virtual std::pair<qsizetype, qsizetype> unitAround(qsizetype offset) const = 0;
    // The link under `point`, if any.
    virtual QString linkAt(const QPointF&) const { return {}; }
    // Where the character at `offset` is drawn (a line break: the place after its line).
    virtual QRectF characterRect(qsizetype offset) const = 0;
    // Tells assistive technology that the text changed; views call it after each change.
    void notifyTextChanged();

    qsizetype selectionStart() const { return qMin(m_anchor, m_cursor); }
    qsizetype selectionEnd() const { return qMax(m_anchor, m_cursor); }
    // How selected text is drawn: the palette's highlight, active while the view has the focus.
    QTextCharFormat selectionFormat() const;
    // Keeps the selection within the text after it changed.
    void clampSelection();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class SelectableTextAccessible;

    void setSelectionOffsets(qsizetype anchor, qsizetype cursor);
    void publishSelection();
    bool isWordCharacter(qsizetype offset) const;

    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_selecting = false;
    bool m_byWords = false;
    qsizetype m_wordStart = 0;
    qsizetype m_wordEnd = 0;
    QString m_pressedLink;
    QPoint m_pressedAt;
    QElapsedTimer m_sinceDoubleClick;
};
