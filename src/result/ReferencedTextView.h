#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QSpacerItem;
class QVariantAnimation;

// The context text a command worked on, quoted under the command's instruction: at most
// three lines until expanded, a bar at its leading edge, an expand button when it is longer,
// and a count of its lines and words.
class ReferencedTextView : public QWidget {
    Q_OBJECT
public:
    explicit ReferencedTextView(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // The text as shown: leading and trailing white space trimmed and one space in front
    // when the text begins with white space; otherwise the text unchanged.
    static QString displayText(const QString& text);

    bool isExpanded() const { return m_isExpanded; }
    bool textTruncated() const { return m_textTruncated; }
    // The expand button; shown only while the text is cut or expanded.
    QAbstractButton* expandButton() const { return m_expandButton; }
    QLabel* textLabel() const { return m_label; }
    QLabel* countLabel() const { return m_count; }
    QWidget* divider() const { return m_divider; }
    // Heights measured at the last layout: the whole text, and the text as drawn.
    qreal fullHeight() const { return m_fullHeight; }
    qreal truncatedHeight() const { return m_truncatedHeight; }

    void toggleExpanded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void measure();
    void applyTruncation();

    QString m_text;
    bool m_isExpanded = false;
    bool m_textTruncated = false;
    qreal m_fullHeight = 0;
    qreal m_truncatedHeight = 0;
    QLabel* m_label;
    QAbstractButton* m_expandButton;
    QWidget* m_divider;
    QVariantAnimation* m_heightAnimation;
    QSpacerItem* m_dividerSpacing = nullptr;
    QLabel* m_count;
};
