#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class QWidget;

// Lets a frameless window be moved by dragging its background: a left-button drag that no
// control takes moves the window. The window system moves it where it can (so it snaps and
// stays on screen as the desktop wants); elsewhere the window follows the pointer.
class MovableByBackground : public QObject {
    Q_OBJECT
public:
    // Owned by `window`.
    static MovableByBackground* install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MovableByBackground(QWidget* window);
    QWidget* m_window;
    std::optional<QPoint> m_grabOffset; // pointer minus window position while following it
};
