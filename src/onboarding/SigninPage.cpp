#include "onboarding/SigninPage.h"

#include "auth/SignInView.h"

#include <QApplication>
#include <QVBoxLayout>

QWidget* SigninPage::findWelcomeWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("welcome"))
            return window;
    }
    return nullptr;
}

SigninPage::SigninPage(std::function<void()> setupServices, QWidget* parent)
    : QWidget(parent)
    , m_setupServices(std::move(setupServices))
    , m_window(findWelcomeWindow())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(12);
    // The form presents the Google sign-in from the welcome window; without one that flow
    // fails and the e-mail sign-in still works.
    m_view = new SignInView(
        m_window.data(), [this](const AuthSession&) { completeSignIn(); }, [](const AuthClientError&) {}, this);
    layout->addWidget(m_view, 0, Qt::AlignCenter);
}

void SigninPage::completeSignIn()
{
    if (!m_window)
        m_window = findWelcomeWindow();
    if (m_window)
        m_window->close();
    if (m_setupServices)
        m_setupServices();
}
