#pragma once

#include "auth/AuthClient.h"
#include "auth/AuthClientError.h"
#include "auth/AuthSession.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class SimpleSecureField;
class SimpleTextField;
class StyledButton;
class ToastPresenter;

// The Google flow was asked to present from a window that no longer exists.
struct WindowReleasedError {
    // As the sign-in view reports it: an error that supplies no text of its own.
    static AuthClientError asAuthClientError() { return AuthClientError(AuthClientError::Kind::authError, QString()); }
};

// A separator: a line, a text, a line.
class LineWithText : public QWidget {
    Q_OBJECT
public:
    // The colours are read again at each change of appearance.
    LineWithText(const QString& text, std::function<QColor()> lineColor, std::function<QColor()> textColor,
                 QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

// The sign-in form: the program's icon and name, "Continue with Google", an "OR" separator,
// e-mail and password with a "login" button, and a link to the sign-up page. It runs either
// flow through the authentication service and shows progress, failure and success as toasts;
// the new session goes to `onSuccess` once the success toast has gone.
class SignInView : public QWidget {
    Q_OBJECT
public:
    using Operation = std::function<void(AuthClient::SessionCallback done)>;

    SignInView(QWidget* window, std::function<void(const AuthSession&)> onSuccess,
               std::function<void(const AuthClientError&)> onError, QWidget* parent = nullptr);
    ~SignInView() override;

    // The common runner of both flows.
    void performSignIn(const Operation& operation);
    void signInWithEmail(AuthClient::SessionCallback done);
    void continueWithGoogle(AuthClient::SessionCallback done);
    // The success toast has gone: hand over the session.
    void finishSignIn();
    // A sign-in made in another window reached the authentication service: the form, unless
    // its own sign-in succeeded, hands that session over at once.
    void takeSessionSignedInElsewhere();
    // The text a failure is shown with.
    static QString failureText(const AuthClientError& error);

    // State, for the host and for tests.
    QString email() const;
    QString password() const;
    bool isLoading() const { return m_isLoading; }
    bool isShowingError() const { return m_isShowingError; }
    bool isShowingSuccess() const { return m_isShowingSuccess; }
    bool isSigningIn() const { return m_runningAttempts > 0; }
    const std::optional<QString>& errorDesc() const { return m_errorDesc; }
    const std::optional<AuthSession>& session() const { return m_session; }

    SimpleTextField* emailField() const { return m_emailField; }
    SimpleSecureField* passwordField() const { return m_passwordField; }
    StyledButton* googleButton() const { return m_googleButton; }
    StyledButton* loginButton() const { return m_loginButton; }
    QLabel* signUpLink() const { return m_signUpLink; }
    ToastPresenter* progressToast() const { return m_progressToast; }
    ToastPresenter* failureToast() const { return m_failureToast; }
    ToastPresenter* successToast() const { return m_successToast; }
    // "signup" on the product's web host.
    static QUrl signUpURL();

private:
    void setIsLoading(bool value);
    void setIsShowingError(bool value);
    void setIsShowingSuccess(bool value);
    void updateButtons();
    // This view's Google attempt is waiting for the browser, which the user may have left.
    bool isGoogleAttemptWaiting() const;

    QPointer<QWidget> m_window;
    std::function<void(const AuthSession&)> m_onSuccess;
    std::function<void(const AuthClientError&)> m_onError;
    bool m_isShowingError = false;
    std::optional<QString> m_errorDesc;
    bool m_isLoading = false;
    bool m_isShowingSuccess = false;
    std::optional<AuthSession> m_session;
    // The session was handed over from a sign-in made elsewhere: its own attempts end unheard.
    bool m_tookSessionFromElsewhere = false;
    int m_runningAttempts = 0;
    // Serial of the latest attempt; the Google attempt among them; attempts up to
    // m_cancelledAttempt were given up for a newer one and end without a word.
    int m_attemptSerial = 0;
    int m_googleAttempt = 0;
    int m_cancelledAttempt = 0;

    SimpleTextField* m_emailField = nullptr;
    SimpleSecureField* m_passwordField = nullptr;
    StyledButton* m_googleButton = nullptr;
    StyledButton* m_loginButton = nullptr;
    QLabel* m_signUpLink = nullptr;
    ToastPresenter* m_progressToast = nullptr;
    ToastPresenter* m_failureToast = nullptr;
    ToastPresenter* m_successToast = nullptr;
    std::shared_ptr<bool> m_alive;
};
