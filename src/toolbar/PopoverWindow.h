#pragma once

#include <QPointer>
#include <QWidget>

class WindowShape;

// The floating box of a pop-up list: a rounded panel with an arrow pointing at its anchor,
// shown beside the anchor without taking the keyboard focus (the field the user types in
// keeps it). It stands above the window of its anchor, its owner. A click anywhere else in
// the program, the program going inactive, or the anchor hidden (alone or with its window)
// dismisses it.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int arrowLength = 10;
    static constexpr int arrowWidth = 20;
    static constexpr qreal cornerRadius = 10;

    // `side`: where the box sits relative to the anchor (top, bottom or right); the arrow is on
    // the opposite edge. `contentSize` is the content's frame, the arrow comes on top of it.
    PopoverWindow(QWidget* anchor, Qt::Edge side, QWidget* content, QSize contentSize);
    ~PopoverWindow() override;

    // Places the box beside the anchor (on the other side when there is no room) and shows it.
    void present();
    Qt::Edge side() const { return m_side; }
    // The edge of the box that carries the arrow.
    Qt::Edge arrowEdge() const;
    QWidget* content() const { return m_content; }
    // The window the pop-up belongs to: its anchor's; none once the anchor is gone.
    QWidget* owner() const;
    QRect contentRect() const;

Q_SIGNALS:
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPainterPath outline() const;

    QPointer<QWidget> m_anchor;
    Qt::Edge m_side;
    QWidget* m_content;
    QSize m_contentSize;
    int m_arrowOffset = 0; // along the arrow's edge, from the box's left or top
    WindowShape* m_shape = nullptr;
};
