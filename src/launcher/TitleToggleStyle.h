#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRect>

// A toggle drawn as a square check mark in front of its title: "checkmark.square.fill" in
// the accent colour when on, "square" in the secondary colour when off. A click anywhere on
// it flips the value; it has no plate or highlight of its own.
class TitleToggleStyle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int markSize = 18;
    static constexpr int spacing = 8;         // the toolkit's default gap in a row
    static constexpr int trailingInset = 20;  // after the title

    explicit TitleToggleStyle(const QString& title, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    QRect markRect() const;
    QRect titleRect() const;
    QColor markColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
