#pragma once

#include <QColor>
#include <QLabel>

// A section title of the Home page: 14-point monospaced text filled with a left-to-right
// gradient between two theme colours.
class TitleTextModifier : public QLabel {
    Q_OBJECT
public:
    // The colours are read through `start` and `end` on every paint, so they follow the
    // appearance.
    TitleTextModifier(const QString& text, QColor (*startColor)(), QColor (*endColor)(), QWidget* parent = nullptr);

    QColor startColor() const { return m_startColor(); }
    QColor endColor() const { return m_endColor(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor (*m_startColor)();
    QColor (*m_endColor)();
};
