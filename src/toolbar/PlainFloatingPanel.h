#pragma once

#include "toolbar/FloatingPanelDelegate.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

// A window that floats above other applications' windows and never takes the keyboard
// focus nor activates the program: the application the user works in keeps its focus and
// its selection while the panel is shown, hovered and clicked. The floating toolbar and its
// tooltip live in one each. Its size follows its content.
class PlainFloatingPanel : public QWidget {
    Q_OBJECT
public:
    // Both users pass an empty rectangle; the panel takes its size from its content.
    explicit PlainFloatingPanel(const QRectF& contentRect = {});
    ~PlainFloatingPanel() override;

    // Held by the panel; told before every ordering out.
    std::shared_ptr<FloatingPanelDelegate> floatingPanelDelegate;

    // Makes `view` the panel's content (the panel owns it from now on) and sizes the panel
    // to it; later size changes of the content resize the panel.
    void setRootView(QWidget* view);
    QWidget* rootView() const { return m_rootView; }

    // Never: the panel is not a focus target in any way.
    bool canBecomeKeyWindow() const { return false; }
    bool canBecomeMainWindow() const { return false; }

    // Shows the panel above other windows without activating it.
    void orderFront();
    // Tells the delegate, then hides the panel.
    void orderOut();

    // The panel's frame in screen coordinates (origin bottom-left, y up).
    QRectF frame() const;
    // Moves the panel so that its bottom-left corner sits at `origin` (screen coordinates).
    void setFrameOrigin(QPointF origin);
    // Lays the content out now, so that frame() has the content's size before the panel is shown.
    void layoutNow();

    // How long a hidden panel keeps its native window and window buffer before it gives them
    // back. The toolbar is hidden and shown again for nearly every selection the user makes
    // while working, and making its window anew costs a good part of the time from the
    // selection to the toolbar on screen; a panel left hidden holds neither for long.
    static constexpr int defaultWindowReleaseDelayMs = 10000;
    // 0: at the next turn of the event loop.
    void setWindowReleaseDelay(int ms);
    int windowReleaseDelay() const { return m_releaseTimer.interval(); }

    // Rounds the panel's corners (0: square). Done with a window shape, so the corners are
    // see-through also on desktops without a compositor.
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_cornerRadius; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Releases the native window and its buffer once the panel has stayed hidden for the
    // release delay; showing it again before then keeps them.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The panel can be dragged by any part of its content that is not a control.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateMask();
    QPointer<QWidget> m_rootView;
    double m_cornerRadius = 0;
    std::optional<QPoint> m_dragOffset;
    QTimer m_releaseTimer;
};
