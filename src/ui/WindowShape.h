#pragma once

#include <QObject>
#include <QPainterPath>

#include <functional>

class QWidget;

// Cuts a see-through window with rounded or pointed edges to its outline on a desktop without
// a compositing manager: there, what the window leaves transparent shows black over the
// windows beneath, so the window gets a window shape instead. While a compositing manager
// runs the window has no shape and its edges stay smooth. Follows the manager starting and
// stopping, and the window's size.
class WindowShape : public QObject {
    Q_OBJECT
public:
    // The outline in the window's own coordinates.
    using Outline = std::function<QPainterPath()>;
    // Owned by `window`; shapes it at once when no compositing manager runs.
    static WindowShape* install(QWidget* window, Outline outline);
    // The outline changed while the window kept its size.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowShape(QWidget* window, Outline outline);
    QWidget* m_window;
    Outline m_outline;
};
