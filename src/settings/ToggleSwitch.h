#pragma once

#include <QAbstractButton>

// An on/off switch: a pill whose knob slides to the right and whose track takes the accent
// colour while on. Clicking or Space flips it; `toggled` reports every change.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class ControlSize { regular, small };

    explicit ToggleSwitch(QWidget* parent = nullptr, ControlSize size = ControlSize::regular);

    ControlSize controlSize() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    ControlSize m_size;
};
