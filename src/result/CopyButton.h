#pragma once

#include "ui/ButtonStyles.h"

#include <functional>

class QVariantAnimation;

// A 20 × 20 copy button: runs its copy action and shows a green check mark for two seconds,
// shrinking to 0.8 as it is pressed and springing back 0.1 s later. The answer's action bar and
// the code blocks' headers both use it.
class CopyButton : public StyledButton {
    Q_OBJECT
public:
    CopyButton(std::function<void()> action, const QString& helpText, QWidget* parent = nullptr);

    bool isCopied() const { return m_isCopied; }
    // The scale the button is going to (0.8 pressed, else 1) ...
    qreal scale() const { return m_scale; }
    // ... and the scale it is drawn at this moment, on its way there.
    qreal shownScale() const { return m_shownScale; }
    // How far the check mark has replaced the copy icon (0 … 1), on its way to `isCopied`.
    qreal checkMarkAmount() const { return m_checkMark; }
    QString helpText() const { return toolTip(); }

    static constexpr int checkMarkMs = 2000;
    static constexpr int pressMs = 100;
    static constexpr int iconSize = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tapped();
    void setScale(qreal scale);
    void setCopied(bool copied);

    std::function<void()> m_action;
    bool m_isCopied = false;
    qreal m_scale = 1.0;
    qreal m_shownScale = 1.0;
    qreal m_checkMark = 0;
    QVariantAnimation* m_scaleAnimation;
    QVariantAnimation* m_checkAnimation;
};
