#pragma once

#include "auth/AuthClientError.h"
#include "auth/AuthSession.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>

class SignInView;

// The stand-alone window that hosts the sign-in view: 500 × 700, no visible title, content
// from the top edge on a translucent sidebar material, identifier "signIn".
class SignInWindow : public QWidget {
    Q_OBJECT
public:
    SignInWindow(std::function<void(const AuthSession&)> onSuccess, std::function<void(const AuthClientError&)> onError);
    SignInView* signInView() const { return m_view; }

private:
    SignInView* m_view = nullptr;
};

// Shows the sign-in window on request: on the screen under the mouse, registered with the
// window bookkeeping (so the program turns regular while it is open), in front. At most one
// is open: a new request closes the previous window first.
class SignInWindowManager : public QObject {
    Q_OBJECT
public:
    SignInWindowManager();
    ~SignInWindowManager() override;

    // Callable from any thread; the window is made on the main thread.
    void show(std::function<void(const AuthSession&)> onSuccess, std::function<void(const AuthClientError&)> onError);
    void presentWindow(std::function<void(const AuthSession&)> onSuccess,
                       std::function<void(const AuthClientError&)> onError);
    SignInWindow* signInWindow() const { return m_signInWindow; }

    // Where the window's bottom-left corner goes on a screen (screen coordinates): 50 points
    // left of and above the exact centre, as the layout was designed.
    static QPointF frameOrigin(const QRectF& screenFrame);
    static constexpr QSizeF windowSize{500, 700};

private:
    QPointer<SignInWindow> m_signInWindow;
};
