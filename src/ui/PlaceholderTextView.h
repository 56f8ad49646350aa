#pragma once

#include <QTextEdit>

// A plain-text edit that draws a placeholder in the text's place while it holds no text, in
// its font and the palette's placeholder colour. The placeholder sits where the first line
// would start, inside the viewport margins that serve as the text inset.
class PlaceholderTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    // None or empty: nothing is drawn.
    void setPlaceholder(const QString& placeholder);
    QString placeholder() const { return m_placeholder; }
    bool isShowingPlaceholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_placeholder;
};
