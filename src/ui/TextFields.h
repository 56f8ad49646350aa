#pragma once

#include <QLineEdit>
#include <QWidget>
#include <optional>

// Padding that belongs to the view it wraps: a click anywhere on it gives the wrapped view
// (its focus proxy, or the first focusable child) the keyboard focus.
class FocusablePadding : public QWidget {
    Q_OBJECT
public:
    // `size` none: the toolkit's default padding (8 points).
    FocusablePadding(QWidget* content, Qt::Edges edges, std::optional<int> size, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    bool focused() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_content;
};

// A single-line input: borderless text inside a 10-point padding and a thin rounded outline
// that takes the accent colour while the field has the focus. Its title is the placeholder.
// Return runs no action of its own.
class SimpleTextField : public QWidget {
    Q_OBJECT
public:
    explicit SimpleTextField(const QString& key, QWidget* parent = nullptr);

    QString key() const { return m_lineEdit->placeholderText(); }
    QString text() const { return m_lineEdit->text(); }
    void setText(const QString& text) { m_lineEdit->setText(text); }
    QLineEdit* lineEdit() const { return m_lineEdit; }
    bool isFocused() const { return m_lineEdit->hasFocus(); }
    // The outline's colour now: "themeColor" while focused, the secondary colour otherwise.
    QColor outlineColor() const;

    static constexpr qreal outlineWidth = 1.2;
    static constexpr qreal cornerRadius = 10;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    SimpleTextField(const QString& key, QLineEdit::EchoMode echoMode, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_lineEdit;
    FocusablePadding* m_padding;
};

// The same field with masked input.
class SimpleSecureField : public SimpleTextField {
    Q_OBJECT
public:
    explicit SimpleSecureField(const QString& key, QWidget* parent = nullptr);
};
