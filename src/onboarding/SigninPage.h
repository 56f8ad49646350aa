#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class SignInView;

// Page 4 of the welcome flow: the sign-in form. A successful sign-in closes the welcome
// window and starts the services of a normal launch.
class SigninPage : public QWidget {
    Q_OBJECT
public:
    explicit SigninPage(std::function<void()> setupServices, QWidget* parent = nullptr);

    // The form's success callback (once its success message has ended).
    void completeSignIn();
    SignInView* signInView() const { return m_view; }
    // The first window of the program whose identifier is "welcome"; null when none.
    static QWidget* findWelcomeWindow();

private:
    std::function<void()> m_setupServices;
    QPointer<QWidget> m_window;
    SignInView* m_view = nullptr;
};
