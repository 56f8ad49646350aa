#pragma once

#include "toolbar/SimpleMenuItem.h"

#include <QWidget>

// One row of a simple menu: the entry's text on one line, a grey tint while the pointer is on
// it, and a checkmark before the text when it is the menu's selection.
class SimpleMenuItemView : public QWidget {
    Q_OBJECT
public:
    enum class Size { small, medium };
    struct Measures {
        int rowHeight;
        int trailingInset;
        int leadingInset;
        qreal cornerRadius;
        int checkmarkInset;
    };
    static Measures measures(Size size);

    SimpleMenuItemView(Size size, SimpleMenuItem item, bool selected, QWidget* parent = nullptr);

    bool isHovering() const { return m_isHovering; }
    bool isSelected() const { return m_selected; }
    const SimpleMenuItem& item() const { return m_item; }
    // Where the text and the checkmark are drawn.
    QRect textRect() const;
    QRectF checkmarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Size m_size;
    SimpleMenuItem m_item;
    bool m_selected;
    bool m_isHovering = false;
};
