#pragma once

#include "ui/ButtonStyles.h"

#include <functional>

// A 20 × 20 copy button: runs its copy action and shows a green check mark for two seconds,
// shrinking briefly as it is pressed.
class CopyButton : public StyledButton {
    Q_OBJECT
public:
    CopyButton(std::function<void()> action, const QString& helpText, QWidget* parent = nullptr);

    bool isCopied() const { return m_isCopied; }
    qreal scale() const { return m_scale; }
    QString helpText() const { return toolTip(); }

    static constexpr int checkMarkMs = 2000;
    static constexpr int pressMs = 100;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tapped();

    std::function<void()> m_action;
    bool m_isCopied = false;
    qreal m_scale = 1.0;
};
