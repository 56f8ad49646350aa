#pragma once

#include <QWidget>

// One choice of a radio group: the mark ("largecircle.fill.circle" in the accent colour when
// selected, "circle" in the secondary colour otherwise, at 18 points) followed by its label,
// vertically centred. The whole row is the hit area.
class RadioButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int markSize = 18;

    RadioButton(bool isSelected, QWidget* label, QWidget* parent = nullptr);
    // A plain-text label.
    RadioButton(bool isSelected, const QString& text, QWidget* parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    QWidget* label() const { return m_label; }
    QRect markRect() const;
    QColor markColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isSelected;
    QWidget* m_label;
};
