#pragma once

#include <QAbstractButton>
#include <functional>

// The round floating button that scrolls the conversation to its end.
class ScrollToBottomButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScrollToBottomButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
