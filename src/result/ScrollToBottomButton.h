#pragma once

#include <QAbstractButton>
#include <functional>

class FloatingShadow;
class VisualEffectView;

// The round floating button that scrolls the conversation to its end.
class ScrollToBottomButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScrollToBottomButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

    // How far the button has come in: 0 gone, 1 there. It fades with it and grows from 0.8
    // of its size about its centre.
    qreal presence() const { return m_presence; }
    void setPresence(qreal presence);
    FloatingShadow* shadow() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Only its colour is used: the material the button sits on.
    VisualEffectView* m_material;
    FloatingShadow* m_shadow;
    qreal m_presence = 1;
};
