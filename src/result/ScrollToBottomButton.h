#pragma once

#include <QAbstractButton>
#include <functional>

class VisualEffectView;

// The round floating button that scrolls the conversation to its end.
class ScrollToBottomButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScrollToBottomButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Only its colour is used: the material the button sits on.
    VisualEffectView* m_material;
};
