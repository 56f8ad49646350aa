#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class QWidget;

// Lets a frameless window be moved by dragging its background: a left-button drag that no
// control takes moves the window.
class MovableByBackground : public QObject {
    Q_OBJECT
public:
    enum class Mover {
        // The window system moves it where it can (so it snaps and stays on screen as the
        // desktop wants); elsewhere the window follows the pointer. The window manager grabs
        // the pointer and keyboard for the move, so the window is inactive meanwhile.
        windowSystem,
        // The window follows the pointer itself and stays the active window throughout: for
        // a panel that hides when it stops being active.
        window,
    };
    // Owned by `window`.
    static MovableByBackground* install(QWidget* window, Mover mover = Mover::windowSystem);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MovableByBackground(QWidget* window, Mover mover);
    QWidget* m_window;
    Mover m_mover;
    std::optional<QPoint> m_grabOffset; // pointer minus window position while following it
};
