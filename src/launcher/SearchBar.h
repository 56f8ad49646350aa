#pragma once

#include "ui/Binding.h"

#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

// The Home page's search and instruction field: a magnifying glass, the text and, while
// there is text, a clear button. It only edits the text; the page filters on every change
// and handles Return and Esc itself.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 8;

    // `text` is the page's search text; `focusState`, when given, is the page's wish that the
    // field have the keyboard focus: the field takes the focus whenever the page calls
    // applyFocusState() with it true, and reports every focus change back into it.
    SearchBar(Binding<QString> text, std::optional<Binding<bool>> focusState = std::nullopt, QWidget* parent = nullptr);
    ~SearchBar() override;

    QLineEdit* lineEdit() const { return m_lineEdit; }
    QToolButton* clearButton() const { return m_clearButton; }
    QString text() const;
    // Shows the bound text (after the page changed it).
    void syncText();
    // Gives the field the focus when the focus state reads true.
    void applyFocusState();
    // The fill behind the field for the appearance now.
    static QColor backgroundColor();

Q_SIGNALS:
    void shown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSymbols();

    Binding<QString> m_text;
    std::optional<Binding<bool>> m_focusState;
    bool m_ownFocusState = false;
    QLineEdit* m_lineEdit;
    QToolButton* m_clearButton;
    class QLabel* m_glass;
};
