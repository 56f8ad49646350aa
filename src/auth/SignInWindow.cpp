/*
 * Builds the stand-alone sign-in window and the manager that shows it. The window stacks a
 * 480-wide column holding a SignInView on a visual-effect background, inside a full-size hosting
 * view. The view's success callback closes the window before passing the session on.
 * SignInWindowManager::show moves to the manager's thread when needed. presentWindow then builds a
 * new window, places it on the screen under the mouse, closes any previous one, and registers and
 * raises the new one. The manager tracks the window through a QPointer, so a window deleted on
 * close leaves it null.
 */
#include "auth/SignInWindow.h"

#include "auth/SignInView.h"
#include "platform/Platform.h"
#include "windows/FullSizeHostingView.h"
#include "windows/MovableByBackground.h"
#include "windows/VisualEffectView.h"
#include "windows/WindowManager.h"

#include <QCoreApplication>
#include <QThread>
#include <QVBoxLayout>

SignInWindow::SignInWindow(std::function<void(const AuthSession&)> onSuccess,
                           std::function<void(const AuthClientError&)> onError)
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("signIn"));
    setWindowTitle(QString());
    // Closing deletes the window, so the close() calls in the success callback and in
    // presentWindow also free it and clear every QPointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(SignInWindowManager::windowSize.toSize());
    MovableByBackground::install(this);

    auto* background = new VisualEffectView({VisualEffectView::Material::sidebar, VisualEffectView::BlendingMode::withinWindow,
                                             VisualEffectView::State::active, false});
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(0, 80, 0, 80);
    auto* frame = new QWidget;
    frame->setFixedWidth(480);
    frame->setFocusPolicy(Qt::NoFocus);
    auto* stack = new QVBoxLayout(frame);
    stack->setContentsMargins(0, 0, 0, 0);
    // The success callback checks this guarded pointer, so a window that is already deleted is not
    // closed again, while the session is still passed on.
    QPointer<SignInWindow> self(this);
    m_view = new SignInView(
        this,
        [self, onSuccess = std::move(onSuccess)](const AuthSession& session) {
            // The window closes before the requester hears of the session.
            if (self)
                self->close();
            if (onSuccess)
                onSuccess(session);
        },
        std::move(onError));
    stack->addWidget(m_view, 0, Qt::AlignHCenter);
    column->addWidget(frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FullSizeHostingView(background));
}

SignInWindowManager::SignInWindowManager() = default;

SignInWindowManager::~SignInWindowManager()
{
    // The pointer is null when the window was already closed and deleted; otherwise the manager
    // deletes the window itself.
    if (m_signInWindow)
        delete m_signInWindow.data();
}

QPointF SignInWindowManager::frameOrigin(const QRectF& screenFrame)
{
    // This centres a 600 × 600 box rather than the 500 × 700 window size. For example, a 1440 ×
    // 900 frame at (0, 0) gives (420, 150).
    return {screenFrame.x() + (screenFrame.width() - 600) * 0.5, screenFrame.y() + (screenFrame.height() - 600) * 0.5};
}

void SignInWindowManager::show(std::function<void(const AuthSession&)> onSuccess,
                               std::function<void(const AuthClientError&)> onError)
{
    // A queued call copies both callbacks into the lambda and runs presentWindow on the manager's
    // thread on a later turn of its event loop.
    if (QThread::currentThread() == thread()) {
        presentWindow(std::move(onSuccess), std::move(onError));
        return;
    }
    QMetaObject::invokeMethod(this, [this, onSuccess = std::move(onSuccess), onError = std::move(onError)] {
        presentWindow(onSuccess, onError);
    }, Qt::QueuedConnection);
}

void SignInWindowManager::presentWindow(std::function<void(const AuthSession&)> onSuccess,
                                        std::function<void(const AuthClientError&)> onError)
{
    auto* window = new SignInWindow(std::move(onSuccess), std::move(onError));
    QPointF origin(0, 0);
    // With no screen under the mouse, the frame stays at the origin of screen coordinates.
    if (const auto screen = screenUnderMouse())
        origin = frameOrigin(screen->frame);
    const QRectF frame(origin, windowSize);
    window->setGeometry(platform::current().screens().coordinateSpace().qtFromScreen(frame).toRect());

    // The previous window is closed only after the new one is built, and closing deletes it; the
    // pointer then takes the new window.
    if (m_signInWindow)
        m_signInWindow->close();
    m_signInWindow = window;

    WindowManager::shared().registerWindow(SceneID::signIn, window);
    window->show();
    window->raise();
    window->activateWindow();
}
