#pragma once

#include <QAbstractButton>
#include <functional>

// The code block header's 20 × 20 copy button: runs its action on a click and shows a green
// check mark for two seconds in place of the copy icon; the icon shrinks to 0.8 for 0.1 s.
// Hover and press show the small action buttons' grey plate.
class CodeBlockCopyButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CodeBlockCopyButton(std::function<void()> action, const QString& helpText, QWidget* parent = nullptr);

    bool isCopied() const { return m_isCopied; }
    qreal scale() const { return m_scale; }
    QSize sizeHint() const override { return {20, 20}; }

    static constexpr int copiedMilliseconds = 2000;
    static constexpr int pressMilliseconds = 100;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void tap();

    std::function<void()> m_action;
    bool m_isCopied = false;
    qreal m_scale = 1.0;
    bool m_hovered = false;
};
