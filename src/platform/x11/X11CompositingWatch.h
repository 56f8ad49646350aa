#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform::x11 {

class XConnection;

// Follows whether a compositing manager runs on the default screen: one does while it owns
// the screen's _NET_WM_CM_Sn selection. The server reports each change of owner (XFixes) on a
// connection of the watch's own, read as it arrives; the program wakes for nothing else.
class X11CompositingWatch final : public QObject {
    Q_OBJECT
public:
    // None when the server cannot report selection owners (no XFixes) or cannot be reached:
    // the program then takes it that no compositing manager runs.
    static std::unique_ptr<X11CompositingWatch> create();
    ~X11CompositingWatch() override;

    bool isCompositing() const { return m_compositing; }
    // Called on the main thread when a compositing manager starts or stops.
    std::function<void(bool compositing)> changed;

private:
    X11CompositingWatch(std::unique_ptr<XConnection> connection, int fixesEventBase);
    void readEvents();

    std::unique_ptr<XConnection> m_connection;
    int m_fixesEventBase;
    unsigned long m_selection = 0;
    bool m_compositing = false;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform::x11
