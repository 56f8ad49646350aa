/*
 * Builds the account page and keeps it in step with the session and the plan. Identity comes from
 * Environment.session and the plan from AccountModel; refresh rereads both, rebuilds the visible
 * parts, and runs on every userPlanChanged and session change. Plan queries are made only after
 * the page has been shown once: on showing, on a later session change while signed in, and when
 * AuthService's signed-in flag turns true. Sign-out clears the plan, starts a new sign-in and
 * closes the window.
 */
#include "settings/AccountSettingsView.h"

#include "api/QuorbelService.h"
#include "core/Constants.h"
#include "core/ImageLoader.h"
#include "auth/AuthService.h"
#include "context/ShortcutManager.h"
#include "platform/Platform.h"
#include "settings/AccountModel.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/SystemSymbol.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QFont pixelFont(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void setTextColor(QLabel* label, std::function<QColor()> color)
{
    AppearanceChange::setColor(label, QPalette::WindowText, std::move(color));
}

QLabel* plainLabel(const QString& text = {})
{
    auto* label = new QLabel;
    // Names, addresses and server texts are shown exactly as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A 64 × 64 circle filled with the image (cropped to fill).
QPixmap circular(const QPixmap& source, qreal ratio)
{
    // The side in device pixels is 64 logical pixels times the ratio, so at ratio 2 the pixmap is
    // 128 × 128 and is tagged with ratio 2 below.
    const int side = int(64 * ratio);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    // A null source gives a transparent square of that side.
    if (source.isNull())
        return result;
    // Expanding keeps the aspect ratio and covers the whole square. A 200 × 100 source at side 128
    // becomes 256 × 128 and is drawn at x = -64, so its centre shows inside the circle clip.
    const QPixmap scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.drawPixmap((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    painter.end();
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace

// ---- AccentButtonStyle

QColor AccentButtonStyle::overlayColor(const State& state)
{
    // The same white wash over the accent as the main button's.
    return MainButtonStyle::overlayColor(state);
}

void AccentButtonStyle::paintBackground(QPainter& painter, const QRectF& rect, const State&) const
{
    // The capsule is filled with the accent at 0.7. The outline is a rounded rectangle of radius
    // 20, inset by half a pixel so the 1-pixel pen stays inside the rect.
    painter.fillPath(capsule(rect), KitColor::withOpacity(NamedColor::themeColor(), 0.7));
    painter.strokePath(roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 20),
                       QPen(KitColor::withOpacity(NamedColor::themeColor(), 0.8), 1));
}

void AccentButtonStyle::paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const
{
    painter.fillPath(capsule(rect), overlayColor(state));
}

// The label is white in every state.
std::optional<QColor> AccentButtonStyle::foreground(const State&) const
{
    return KitColor::white();
}

// ---- AccountSettingsView

AccountSettingsView::Environment AccountSettingsView::defaultEnvironment()
{
    Environment environment;
    environment.session = [] { return AuthService::shared().session(); };
    environment.openURL = [](const QUrl& url) { platform::current().workspace().openURL(url); };
    // Closes the top-level window holding the page, but not the page itself when the page is its
    // own window.
    environment.dismiss = [this] {
        if (QWidget* top = window(); top && top != this)
            top->close();
    };
    return environment;
}

AccountSettingsView::AccountSettingsView(AccountModel& accountModel, QWidget* parent)
    : AccountSettingsView(accountModel, Environment(), parent)
{
}

AccountSettingsView::AccountSettingsView(AccountModel& accountModel, Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_accountModel(accountModel)
    , m_environment(std::move(environment))
{
    // Only empty callbacks take the defaults, so a test may supply just one of the three.
    const Environment defaults = defaultEnvironment();
    if (!m_environment.session)
        m_environment.session = defaults.session;
    if (!m_environment.openURL)
        m_environment.openURL = defaults.openURL;
    if (!m_environment.dismiss)
        m_environment.dismiss = defaults.dismiss;

    setFocusPolicy(Qt::NoFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(20);
    root->addStretch(1);

    m_avatar = new QLabel;
    m_avatar->setFixedSize(64, 64);
    root->addWidget(m_avatar, 0, Qt::AlignHCenter);

    auto* identity = new QWidget;
    auto* identityStack = new QVBoxLayout(identity);
    identityStack->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addStretch();
    m_name = plainLabel();
    m_name->setFont(pixelFont(m_name->font(), 22, QFont::Bold));
    nameRow->addWidget(m_name, 0, Qt::AlignVCenter);
    m_proTag = plainLabel(QStringLiteral("Pro"));
    m_proTag->setFont(pixelFont(m_proTag->font(), 11, QFont::DemiBold));
    AppearanceChange::follow(m_proTag, [tag = m_proTag] {
        tag->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 8px; padding: 2px 8px; }")
                               .arg(NamedColor::themeColor().name()));
    });
    nameRow->addWidget(m_proTag, 0, Qt::AlignVCenter);
    nameRow->addStretch();
    identityStack->addLayout(nameRow);
    m_email = plainLabel();
    m_email->setFont(pixelFont(m_email->font(), 13));
    setTextColor(m_email, [] { return KitColor::secondary(); });
    identityStack->addWidget(m_email, 0, Qt::AlignHCenter);
    identityStack->addSpacing(20);
    m_updateToPro = new StyledButton(QStringLiteral("Update to Pro"), std::make_shared<AccentButtonStyle>());
    m_updateToPro->setFixedSize(120, 30);
    // This button and Manage Subscription both open the same pricing page.
    connect(m_updateToPro, &QAbstractButton::clicked, this, [this] { m_environment.openURL(pricingURL()); });
    identityStack->addWidget(m_updateToPro, 0, Qt::AlignHCenter);
    root->addWidget(identity);

    root->addStretch(1);

    m_bottomBar = new QWidget;
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(0, 0, 0, 0);
    const QFont barFont = pixelFont(font(), 12);
    m_bottomBar->setFont(barFont);
    m_manage = new StyledButton(QStringLiteral("Manage Subscription"), std::make_shared<SimpleButtonStyle>());
    m_manage->setFixedSize(140, 30);
    m_manage->setLabelFont(barFont);
    connect(m_manage, &QAbstractButton::clicked, this, [this] { m_environment.openURL(pricingURL()); });
    bar->addWidget(m_manage);
    bar->addStretch();
    m_usageArea = new QWidget;
    m_usageRow = new QHBoxLayout(m_usageArea);
    m_usageRow->setContentsMargins(0, 0, 0, 0);
    m_usageRow->setSpacing(0);
    bar->addWidget(m_usageArea);
    bar->addStretch();
    m_signOut = new StyledButton(QStringLiteral("Sign out"), std::make_shared<SimpleButtonStyle>());
    m_signOut->setFixedSize(100, 30);
    m_signOut->setLabelFont(barFont);
    connect(m_signOut, &QAbstractButton::clicked, this, &AccountSettingsView::signOut);
    bar->addWidget(m_signOut);
    root->addWidget(m_bottomBar);

    connect(&AuthService::shared(), &AuthService::sessionChanged, this, &AccountSettingsView::sessionChanged);
    // Read before connecting isSignedInChanged, so signedInStateChanged can tell a change from
    // false to true.
    m_serviceSignedIn = AuthService::shared().isSignedIn();
    connect(&AuthService::shared(), &AuthService::isSignedInChanged, this, &AccountSettingsView::signedInStateChanged);
    connect(&m_accountModel, &AccountModel::userPlanChanged, this, &AccountSettingsView::refresh);
    // Fills the page once at construction; the same call follows every plan change.
    refresh();
}

QUrl AccountSettingsView::pricingURL()
{
    return ::pricingURL();
}

bool AccountSettingsView::isSignedIn() const
{
    // Signed in here means the environment has a session, which can differ from AuthService's own
    // flag during sign-in.
    return m_environment.session().has_value();
}

bool AccountSettingsView::isPaidPlan() const
{
    // Both plan checks are false while no plan has arrived, so neither the Pro tag nor Update to
    // Pro shows then.
    return m_accountModel.userPlan() && !m_accountModel.userPlan()->isFreePlan;
}

bool AccountSettingsView::isFreePlan() const
{
    return m_accountModel.userPlan() && m_accountModel.userPlan()->isFreePlan;
}

std::optional<QString> AccountSettingsView::avatarURL() const
{
    const auto session = m_environment.session();
    if (!session)
        return std::nullopt;
    // The avatar address is taken only when the metadata value is a string; any other type counts
    // as none.
    const QJsonValue value = session->user.userMetadata.value(QStringLiteral("avatar_url"));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString AccountSettingsView::userName() const
{
    const auto session = m_environment.session();
    if (!session)
        return {};
    const QJsonValue value = session->user.userMetadata.value(QStringLiteral("name"));
    return value.isString() ? value.toString() : QString();
}

QString AccountSettingsView::userEmail() const
{
    const auto session = m_environment.session();
    return session && session->user.email ? *session->user.email : QString();
}

std::optional<QString> AccountSettingsView::basicUsageText() const
{
    const auto& plan = m_accountModel.userPlan();
    // A quota of -1 gives no text for that model. Otherwise the text is usage over quota, so 3
    // used of 50 gives "3/50".
    if (!plan || plan->product.quota.basicModel.queries == -1)
        return std::nullopt;
    return QStringLiteral("%1/%2").arg(plan->basicModelUsage.queries).arg(plan->product.quota.basicModel.queries);
}

std::optional<QString> AccountSettingsView::advancedUsageText() const
{
    const auto& plan = m_accountModel.userPlan();
    if (!plan || plan->product.quota.advancedModel.queries == -1)
        return std::nullopt;
    return QStringLiteral("%1/%2").arg(plan->advancedModelUsage.queries).arg(plan->product.quota.advancedModel.queries);
}

QStringList AccountSettingsView::usageTexts() const
{
    QStringList texts;
    for (QLabel* label : m_usageLabels)
        texts << label->text();
    return texts;
}

void AccountSettingsView::refresh()
{
    const bool signedIn = isSignedIn();
    const bool paid = isPaidPlan();
    m_name->setText(userName());
    m_email->setText(userEmail());
    // The Pro tag and Update to Pro also need a session; a plan alone is not enough.
    m_proTag->setVisible(signedIn && paid);
    m_updateToPro->setVisible(signedIn && isFreePlan());
    m_bottomBar->setVisible(signedIn);
    // Only the paid check is applied here; when signed out, the whole bar is hidden anyway.
    m_manage->setVisible(paid);

    // The usage area shows the first case that applies.
    qDeleteAll(m_usageLabels);
    m_usageLabels.clear();
    // Values in the accent colour, the rest in the text colour.
    auto add = [this](const QString& text, bool accent) {
        QLabel* label = plainLabel(text);
        label->setFont(pixelFont(label->font(), 12));
        if (accent)
            setTextColor(label, [] { return KitColor::withOpacity(NamedColor::themeColor(), 0.8); });
        m_usageRow->addWidget(label);
        m_usageLabels << label;
    };
    const auto& plan = m_accountModel.userPlan();
    const auto basic = basicUsageText();
    const auto advanced = advancedUsageText();
    // paid implies a plan, so the dereference holds. The notice wins once advanced tokens reach
    // the quota: 100000 used of 100000 shows it, even if query counts remain.
    if (paid && plan->advancedModelUsage.tokens >= plan->product.quota.advancedModel.tokens) {
        add(QStringLiteral("You've used up your advanced model quota. We will continue with basic model for the rest of this month."),
            true);
    } else if (basic || advanced) {
        add(QStringLiteral("Queries used: "), false);
        if (basic) {
            add(QStringLiteral("Basic model: "), false);
            add(*basic, true);
        }
        if (advanced) {
            add(QStringLiteral(", Advanced model: "), false);
            add(*advanced, true);
        }
    }
    // Runs on every refresh; loadAvatar itself skips the fetch for an address already shown or
    // loading.
    loadAvatar();
}

void AccountSettingsView::showPlaceholderAvatar()
{
    m_showsRemoteAvatar = false;
    m_avatar->setPixmap(circular(ImageAsset::pixmap(QStringLiteral("avatar"), {64, 64}, devicePixelRatioF()),
                                 devicePixelRatioF()));
}

void AccountSettingsView::loadAvatar()
{
    const auto address = avatarURL();
    // Same address, already shown or still in flight: nothing to do. A load that ended without
    // showing an image leaves neither condition true once its reply object is gone, so the next
    // refresh tries again.
    if (address == m_loadedAvatar && (m_showsRemoteAvatar || m_avatarReply))
        return;
    m_loadedAvatar = address;
    // The earlier request is aborted before the request for the new address starts.
    if (m_avatarReply)
        m_avatarReply->abort();
    // The placeholder shows until a new image arrives, and also when there is no address at all.
    showPlaceholderAvatar();
    if (!address)
        return;
    // Only an https address is fetched (the loader refuses others); the placeholder stays.
    QPointer<AccountSettingsView> self(this);
    const QString key = *address;
    m_avatarReply = ImageLoader::shared().load(
        QUrl(*address, QUrl::StrictMode), this,
        [self, key](const QPixmap& image) {
            // An answer for an address that is no longer current is dropped, and so is an empty
            // image.
            if (!self || image.isNull() || self->m_loadedAvatar != key)
                return;
            self->m_avatar->setPixmap(circular(image, self->devicePixelRatioF()));
            self->m_showsRemoteAvatar = true;
        },
        maximumAvatarBytes);
}

void AccountSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_hasShown = true;
    // Showing the page while signed out starts a sign-in instead of a query.
    if (isSignedIn())
        m_accountModel.querySubscription();
    else
        AuthService::shared().signIn();
}

void AccountSettingsView::sessionChanged()
{
    refresh();
    // Before the first show, a session change only refreshes the page.
    if (m_hasShown && isSignedIn())
        m_accountModel.querySubscription();
}

void AccountSettingsView::signedInStateChanged()
{
    // A sign-in reports the new session before the service counts the user as signed in, so
    // the query made for that session change returned without asking; it is made again here,
    // once, when the signed-in state turns true.
    const bool signedIn = AuthService::shared().isSignedIn();
    const bool becameSignedIn = signedIn && !m_serviceSignedIn;
    m_serviceSignedIn = signedIn;
    if (becameSignedIn && m_hasShown && isSignedIn())
        m_accountModel.querySubscription();
}

void AccountSettingsView::signOut()
{
    // The sign-out completion may run after the view is gone, so it holds the model pointer, a
    // copy of dismiss and a guarded pointer to the view.
    QPointer<AccountSettingsView> self(this);
    AccountModel* model = &m_accountModel;
    auto dismiss = m_environment.dismiss;
    AuthService::shared().signOut([self, model, dismiss] {
        // Clearing the plan emits userPlanChanged, so a living view refreshes before it is
        // dismissed.
        model->setUserPlan(std::nullopt);
        // The new sign-in is given the launcher handler as its completion.
        AuthService::shared().signIn([] { ShortcutManager::openLauncherHandler(); });
        // Dismissal happens only while the view still exists.
        if (dismiss && self)
            dismiss();
    });
}
