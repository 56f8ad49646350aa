#include "auth/SignInView.h"

#include "core/Constants.h"
#include "auth/AuthService.h"
#include "platform/Platform.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"
#include "ui/TextFields.h"
#include "ui/Toaster.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The Google button: a white 0.3 plate in a gray 0.6 outline, radius 8.
class GoogleButtonStyle final : public ButtonStyle {
public:
    void paintBackground(QPainter& painter, const QRectF& rect, const State&) const override
    {
        const QPainterPath shape = roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8);
        painter.fillPath(shape, KitColor::white(0.3));
        painter.strokePath(shape, QPen(KitColor::gray(0.6), 1));
    }
    bool fillsOfferedSpace() const override { return true; }
};

QFont pixelFont(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

LineWithText::LineWithText(const QString& text, std::function<QColor()> lineColor, std::function<QColor()> textColor,
                           QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto makeLine = [&] {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(8, 8, 8, 8);
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        AppearanceChange::setColor(line, QPalette::Window, lineColor);
        column->addWidget(line);
        return holder;
    };
    row->addWidget(makeLine(), 1);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setContentsMargins(10, 0, 10, 0);
    AppearanceChange::setColor(m_label, QPalette::WindowText, std::move(textColor));
    row->addWidget(m_label, 0);
    row->addWidget(makeLine(), 1);
}

SignInView::SignInView(QWidget* window, std::function<void(const AuthSession&)> onSuccess,
                       std::function<void(const AuthClientError&)> onError, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_onSuccess(std::move(onSuccess))
    , m_onError(std::move(onError))
    , m_alive(std::make_shared<bool>(true))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* content = new QWidget;
    content->setFixedWidth(280);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);

    // Header: icon and name, 40 points above the rest.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 40);
    auto* icon = new QLabel;
    icon->setPixmap(ImageAsset::pixmap(QStringLiteral("AppIcon_128"), {32, 32}, devicePixelRatioF()));
    icon->setFixedSize(32, 32);
    auto* name = new QLabel(QStringLiteral("Quorbel"));
    name->setFont(pixelFont(name->font(), 28, QFont::Bold));
    headerRow->addStretch();
    headerRow->addWidget(icon);
    headerRow->addWidget(name);
    headerRow->addStretch();
    stack->addWidget(header);

    // Google.
    m_googleButton = new StyledButton(QStringLiteral("Continue with Google"), std::make_shared<GoogleButtonStyle>());
    m_googleButton->setIcon(ImageAsset::icon(QStringLiteral("google")));
    m_googleButton->setIconSize({16, 16});
    m_googleButton->setLabelFont(pixelFont(font(), 14, QFont::DemiBold));
    m_googleButton->setFixedHeight(40);
    connect(m_googleButton, &QAbstractButton::clicked, this, [this] {
        performSignIn([this](AuthClient::SessionCallback done) {
            m_googleAttempt = m_attemptSerial;
            continueWithGoogle(std::move(done));
        });
    });
    stack->addWidget(m_googleButton);

    stack->addWidget(new LineWithText(QStringLiteral("OR"), [] { return KitColor::primary(); }, [] { return KitColor::primary(); }));

    // E-mail and password.
    auto* form = new QWidget;
    auto* formStack = new QVBoxLayout(form);
    formStack->setContentsMargins(0, 0, 0, 0);
    formStack->setSpacing(15);
    m_emailField = new SimpleTextField(QStringLiteral("Enter your email"));
    m_passwordField = new SimpleSecureField(QStringLiteral("Enter your password"));
    m_loginButton = new StyledButton(QStringLiteral("login"), std::make_shared<MainButtonStyle>());
    m_loginButton->setFixedHeight(36);
    formStack->addWidget(m_emailField);
    formStack->addWidget(m_passwordField);
    formStack->addWidget(m_loginButton);
    connect(m_emailField, &SimpleTextField::textChanged, this, &SignInView::updateButtons);
    connect(m_passwordField, &SimpleTextField::textChanged, this, &SignInView::updateButtons);
    connect(m_loginButton, &QAbstractButton::clicked, this, [this] {
        performSignIn([this](AuthClient::SessionCallback done) { signInWithEmail(std::move(done)); });
    });
    stack->addWidget(form);

    // Sign-up line. The link's text and address are the program's own.
    auto* signUp = new QWidget;
    auto* signUpRow = new QHBoxLayout(signUp);
    signUpRow->setContentsMargins(0, 0, 0, 0);
    signUpRow->addStretch();
    signUpRow->addWidget(new QLabel(QStringLiteral("Don't have an account?")));
    m_signUpLink = new QLabel(QStringLiteral("<a href=\"signup\" style=\"color: %1; text-decoration: none;\">Sign Up</a>")
                                  .arg(NamedColor::themeColor().name()));
    m_signUpLink->setTextFormat(Qt::RichText);
    m_signUpLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_signUpLink->setCursor(Qt::PointingHandCursor);
    connect(m_signUpLink, &QLabel::linkActivated, this, [] { platform::current().workspace().openURL(signUpURL()); });
    signUpRow->addWidget(m_signUpLink);
    signUpRow->addStretch();
    stack->addWidget(signUp);

    // Toasts: progress (2 s), failure (3 s), success (1 s, then the session is handed over).
    m_progressToast = new ToastPresenter(this, 2000, true, [] {
        return ToastContent{{}, ToastType::loading(), QStringLiteral("Logging in..."), std::nullopt, std::nullopt};
    });
    m_progressToast->setBinding({[this] { return m_isLoading; }, [this](bool v) { setIsLoading(v); }});
    m_failureToast = new ToastPresenter(this, 3000, true, [this] {
        return ToastContent{{}, ToastType::error(NamedColor::themeColor()), QStringLiteral("Login failed"),
                            m_errorDesc.value_or(QStringLiteral("please try again later")), std::nullopt};
    });
    m_failureToast->setBinding({[this] { return m_isShowingError; }, [this](bool v) { setIsShowingError(v); }});
    m_successToast = new ToastPresenter(this, 1000, true, [] {
        return ToastContent{{}, ToastType::complete(NamedColor::themeColor()), QStringLiteral("Login successful"),
                            std::nullopt, std::nullopt};
    }, [this] { finishSignIn(); });
    m_successToast->setBinding({[this] { return m_isShowingSuccess; }, [this](bool v) { setIsShowingSuccess(v); }});

    connect(&AuthService::shared(), &AuthService::googleSignInWaitingChanged, this, &SignInView::updateButtons);
    // The program has one session, whichever form signed in: a form still open when another
    // one succeeds (the welcome window's while the user signed in through the tray's sign-in
    // window, or the other way round) is done too, and its host goes on as after its own
    // sign-in. The form's own attempt reports its result just after the service announces it,
    // on the same queue; whose sign-in it was is decided once that report is in.
    connect(&AuthService::shared(), &AuthService::signedIn, this, [this] {
        QMetaObject::invokeMethod(this, &SignInView::takeSessionSignedInElsewhere, Qt::QueuedConnection);
    });
    updateButtons();
}

SignInView::~SignInView()
{
    *m_alive = false;
}

QString SignInView::email() const
{
    return m_emailField->text();
}

QString SignInView::password() const
{
    return m_passwordField->text();
}

QUrl SignInView::signUpURL()
{
    return baseURL().resolved(QUrl(QStringLiteral("signup")));
}

bool SignInView::isGoogleAttemptWaiting() const
{
    return m_runningAttempts > 0 && m_googleAttempt == m_attemptSerial &&
           AuthService::shared().isGoogleSignInWaitingForBrowser();
}

void SignInView::updateButtons()
{
    // While a sign-in request is on its way neither button starts another, so one sign-in
    // can't deliver a second success. A Google sign-in left waiting in the browser is not
    // such a request: the user may never come back, so both buttons stay open and a new
    // attempt ends it. After a success they stay off: the form's host closes it once the
    // success toast has gone. "login" needs both fields (spaces count as typed).
    const bool busy = m_session.has_value() || (m_runningAttempts > 0 && !isGoogleAttemptWaiting());
    m_googleButton->setEnabled(!busy);
    m_loginButton->setEnabled(!busy && !email().isEmpty() && !password().isEmpty());
}

void SignInView::setIsLoading(bool value)
{
    m_isLoading = value;
    m_progressToast->sync();
}

void SignInView::setIsShowingError(bool value)
{
    m_isShowingError = value;
    m_failureToast->sync();
}

void SignInView::setIsShowingSuccess(bool value)
{
    m_isShowingSuccess = value;
    m_successToast->sync();
}

void SignInView::performSignIn(const Operation& operation)
{
    if (!operation)
        return;
    if (m_runningAttempts > 0) {
        if (!isGoogleAttemptWaiting())
            return;
        // The user left the browser and tries again: the waiting attempt (and its loopback
        // listener) ends here, quietly, as it was given up rather than failed.
        m_cancelledAttempt = m_attemptSerial;
        AuthService::shared().cancelGoogleSignIn();
    }
    const int attempt = ++m_attemptSerial;
    ++m_runningAttempts;
    updateButtons();
    setIsLoading(true);
    std::weak_ptr<bool> alive = m_alive;
    operation([this, alive, attempt](const AuthResult<AuthSession>& result) {
        if (alive.expired())
            return;
        --m_runningAttempts;
        if (m_tookSessionFromElsewhere)
            return;
        if (!result.ok() && attempt <= m_cancelledAttempt) {
            updateButtons();
            return;
        }
        if (result.ok()) {
            m_session = result.value();
            setIsShowingSuccess(true);
            setIsLoading(false);
            // The buttons stay off: the window closes once the success toast has gone.
            return;
        }
        m_errorDesc = failureText(result.error());
        setIsShowingError(true);
        if (m_onError)
            m_onError(result.error());
        setIsLoading(false);
        updateButtons();
    });
}

void SignInView::signInWithEmail(AuthClient::SessionCallback done)
{
    AuthService::shared().client().signInWithPassword(email(), password(), std::move(done));
}

void SignInView::continueWithGoogle(AuthClient::SessionCallback done)
{
    if (!m_window) {
        done(WindowReleasedError::asAuthClientError());
        return;
    }
    AuthService::shared().signInWithGoogle(std::move(done));
}

void SignInView::takeSessionSignedInElsewhere()
{
    // Its own sign-in: the session goes over once the success message has gone. Handed over
    // already: nothing more.
    if (m_session)
        return;
    const std::optional<AuthSession>& session = AuthService::shared().session();
    // Signed out again in the meantime.
    if (!session)
        return;
    // An attempt of its own still under way is given up, without a word; one waiting in the
    // browser stops waiting, and its loopback listener closes.
    const bool googleWaiting = isGoogleAttemptWaiting();
    m_tookSessionFromElsewhere = true;
    if (googleWaiting)
        AuthService::shared().cancelGoogleSignIn();
    m_session = *session;
    setIsLoading(false);
    updateButtons();
    finishSignIn();
}

void SignInView::finishSignIn()
{
    if (m_session && m_onSuccess)
        m_onSuccess(*m_session);
}

QString SignInView::failureText(const AuthClientError& error)
{
    return error.localizedDescription();
}
