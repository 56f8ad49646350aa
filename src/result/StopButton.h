#pragma once

#include <QAbstractButton>
#include <functional>

class VisualEffectView;

// The floating "Stop" capsule shown while an answer streams.
class StopButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StopButton(std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // White at 0.15 in the dark appearance, black at 0.2 otherwise.
    static QColor shadowColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Only its colour is used: the material the button sits on.
    VisualEffectView* m_material;
};
