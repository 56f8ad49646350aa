#include "ui/SelfSizingTextView.h"

#include "ui/AppearanceChange.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>
#include <cmath>

SelfSizingTextView::SelfSizingTextView(QWidget* parent)
    : PlaceholderTextView(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clear background: the owner's surface shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    applyInset();
    connect(document(), &QTextDocument::contentsChanged, this, &SelfSizingTextView::onContentsChanged);
    // Any relayout (new text, new width, new font) may change the height.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

QString SelfSizingTextView::text() const
{
    return toPlainText();
}

void SelfSizingTextView::setText(const QString& text)
{
    // Equal text is left alone so the caret and the selection survive.
    if (toPlainText() == text)
        return;
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
    updateGeometry();
}

void SelfSizingTextView::setBinding(Binding<QString> binding)
{
    m_binding = std::move(binding);
    syncFromBinding();
}

void SelfSizingTextView::syncFromBinding()
{
    if (m_binding.get)
        setText(m_binding.value());
}

void SelfSizingTextView::setEditable(bool editable)
{
    setReadOnly(!editable);
    applyInteraction();
}

void SelfSizingTextView::setSelectable(bool selectable)
{
    m_selectable = selectable;
    applyInteraction();
}

void SelfSizingTextView::applyInteraction()
{
    Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
    if (m_selectable)
        flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    if (!isReadOnly())
        flags |= Qt::TextEditorInteraction;
    setTextInteractionFlags(flags);
}

void SelfSizingTextView::setTextColor(std::function<QColor()> color)
{
    AppearanceChange::setColor(this, QPalette::Text, std::move(color));
}

void SelfSizingTextView::setInset(QSizeF inset)
{
    m_inset = inset;
    applyInset();
    updateGeometry();
}

void SelfSizingTextView::applyInset()
{
    const int w = qRound(m_inset.width());
    const int h = qRound(m_inset.height());
    setViewportMargins(w, h, w, h);
}

void SelfSizingTextView::onContentsChanged()
{
    updateGeometry();
    if (m_settingText)
        return;
    const QString current = toPlainText();
    // The binding first, then the callback and the signal: listeners read a binding in step.
    m_binding.setValue(current);
    if (m_onTextChange)
        m_onTextChange(current);
    Q_EMIT textEdited(current);
}

int SelfSizingTextView::contentHeight() const
{
    const qreal used = document()->documentLayout()->documentSize().height();
    const qreal measured = used + 2 * qRound(m_inset.height()) + 2 * frameWidth();
    // Round up to the next whole device pixel; without a screen the scale is 1.
    qreal scale = 1;
    if (const QWindow* window = windowHandle() ? windowHandle() : (this->window() ? this->window()->windowHandle() : nullptr))
        scale = window->devicePixelRatio();
    return int(std::ceil(std::ceil(measured * scale) / scale));
}

QSize SelfSizingTextView::sizeHint() const
{
    const int height = qBound(minimumHeight(), contentHeight(), maximumHeight());
    return {PlaceholderTextView::sizeHint().width(), height};
}

QSize SelfSizingTextView::minimumSizeHint() const
{
    return {PlaceholderTextView::minimumSizeHint().width(), sizeHint().height()};
}

void SelfSizingTextView::resizeEvent(QResizeEvent* event)
{
    PlaceholderTextView::resizeEvent(event);
    updateGeometry();
}

void SelfSizingTextView::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A composition in progress owns Return: the input method commits the candidate. A Return
    // that reaches us anyway while composing neither submits nor breaks the line under it.
    if (isReturn && m_composing) {
        event->accept();
        return;
    }
    if (!isReturn || isReadOnly()) {
        PlaceholderTextView::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::ShiftModifier) {
        // A real line break: the toolkit's own Shift+Return would insert a line separator.
        insertPlainText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (modifiers & Qt::AltModifier) {
        PlaceholderTextView::keyPressEvent(event);
        return;
    }
    // Return never breaks the line, with or without a submit action.
    event->accept();
    if (m_onSubmit)
        m_onSubmit();
    Q_EMIT submitted();
}

void SelfSizingTextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    PlaceholderTextView::inputMethodEvent(event);
}

bool SelfSizingTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText() || PlaceholderTextView::canInsertFromMimeData(source);
}

void SelfSizingTextView::insertFromMimeData(const QMimeData* source)
{
    // Only the plain string ever goes in: formatting, images and other types are dropped.
    // The cursor is the selection for a paste and the drop point (no selection) for a drop.
    if (source->hasText()) {
        insertPlainText(source->text());
        ensureCursorVisible();
        return;
    }
    PlaceholderTextView::insertFromMimeData(source);
}
