#pragma once

#include "ui/Binding.h"
#include "ui/PlaceholderTextView.h"

#include <QColor>
#include <QSizeF>
#include <functional>

// A multi-line text input whose height follows its text: it grows and shrinks line by line,
// takes the width it is offered, accepts pasted and dropped content as plain text only, and
// turns Return into a submit while Shift+Return still breaks the line.
//
// Its size hint is the laid-out text height plus the vertical inset twice, rounded up to whole
// device pixels, kept within the minimum and maximum height set on the widget (beyond the
// maximum the text scrolls). It reports no width of its own.
//
// Text flows both ways without echoes: user edits write the binding and emit textEdited;
// setText (or a binding change pushed with syncFromBinding) replaces the text only when it
// differs, keeps the caret when it doesn't, and never reports itself as an edit.
class SelfSizingTextView : public PlaceholderTextView {
    Q_OBJECT
public:
    explicit SelfSizingTextView(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // Two-way binding to the owner's text; the view takes its value at once.
    void setBinding(Binding<QString> binding);
    // Brings the view in line with the binding after the owner changed it.
    void syncFromBinding();

    void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }
    // The text colour, read now and on every change of appearance.
    void setTextColor(std::function<QColor()> color);

    // Width: left and right inset; height: top and bottom inset. Default 8 × 8.
    void setInset(QSizeF inset);
    QSizeF inset() const { return m_inset; }

    void setOnTextChange(std::function<void(const QString&)> onTextChange) { m_onTextChange = std::move(onTextChange); }
    void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

    // The height the text needs (inset included, rounded up to device pixels), unclamped.
    int contentHeight() const;
    bool isComposing() const { return m_composing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // After each user edit, with the new text.
    void textEdited(const QString& text);
    // Return without Shift.
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onContentsChanged();
    void applyInset();
    void applyInteraction();

    QSizeF m_inset{8, 8};
    bool m_selectable = true;
    bool m_settingText = false;
    bool m_composing = false;
    Binding<QString> m_binding;
    std::function<void(const QString&)> m_onTextChange;
    std::function<void()> m_onSubmit;
};
