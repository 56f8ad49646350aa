#pragma once

#include <QAbstractButton>
#include <functional>

class FloatingShadow;
class VisualEffectView;

// The floating "Stop" capsule shown while an answer streams.
class StopButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StopButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // White at 0.15 in the dark appearance, black at 0.2 otherwise.
    static QColor shadowColor();
    // The shadow's blur, in points (the floating buttons share it): soft over 8 points.
    static constexpr qreal shadowBlurRadius = 2.5;
    FloatingShadow* shadow() const { return m_shadow; }

    // How far the button has come in: 0 gone, 1 there. It fades with it and grows from 0.8
    // of its size about its centre.
    qreal presence() const { return m_presence; }
    void setPresence(qreal presence);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Only its colour is used: the material the button sits on.
    VisualEffectView* m_material;
    FloatingShadow* m_shadow;
    qreal m_presence = 1;
};
