/*
 * Tests the account page of the settings window on top of a sign-in fixture that records backend
 * requests. The fixture builds the page with an environment whose session getter, URL opener and
 * dismiss hook read and write the fixture's own fields. It counts sign-in prompts by replacing the
 * shared auth service's presenter. Most tests drive an AccountModel with plans from the helper
 * below and read back which tags, buttons and usage texts are visible. The last test uses the real
 * environment and a password sign-in, and watches the page load a plan by itself.
 */
#include "support/Eventually.h"
#include "auth/SignInTestSupport.h"
#include "../ui/UiTestSupport.h"
#include "settings/AccountModel.h"
#include "settings/AccountSettingsView.h"

#include <QJsonObject>
#include <QLabel>

namespace {

// Fills the quota limits and the usage counts of a plan. By default, advanced token usage is 0 of
// a 1000 limit, so only cases that pass the last two arguments reach the token quota.
UserPlan plan(bool free, qint64 basicLimit, qint64 advancedLimit, qint64 basicUsed, qint64 advancedUsed,
              qint64 advancedTokensUsed = 0, qint64 advancedTokenLimit = 1000)
{
    UserPlan p;
    p.isFreePlan = free;
    p.product.quota.basicModel.queries = basicLimit;
    p.product.quota.advancedModel.queries = advancedLimit;
    p.product.quota.advancedModel.tokens = advancedTokenLimit;
    p.basicModelUsage.queries = basicUsed;
    p.advancedModelUsage.queries = advancedUsed;
    p.advancedModelUsage.tokens = advancedTokensUsed;
    return p;
}

// The expiry is one hour after the current time. Passing std::nullopt as the email gives a user
// without an address.
AuthSession sessionWith(const QJsonObject& metadata, std::optional<QString> email = QString("test@quorbel.app"))
{
    AuthSession s;
    s.accessToken = "token";
    s.expiresAt = double(QDateTime::currentSecsSinceEpoch() + 3600);
    s.user.id = "u1";
    s.user.email = email;
    s.user.userMetadata = metadata;
    return s;
}

} // namespace

class AccountSettingsViewTest : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        // Every request to present sign-in only increments the counter, so tests count prompts
        // while nothing is opened.
        AuthService::shared().setSignInPresenter([this](auto, auto) { ++signInRequests; });
    }
    // The lambdas capture this, so a session assigned after the page is built is what the page
    // reads on its next refresh. The view must not outlive the fixture.
    std::unique_ptr<AccountSettingsView> page()
    {
        AccountSettingsView::Environment environment;
        environment.session = [this] { return session; };
        environment.openURL = [this](const QUrl& url) { opened << url; };
        environment.dismiss = [this] { ++dismissals; };
        auto view = std::make_unique<AccountSettingsView>(model, environment);
        view->resize(600, 400);
        return view;
    }

    AccountModel model;
    // Empty means signed out. Tests assign it before calling page() or before refresh().
    std::optional<AuthSession> session;
    QList<QUrl> opened;
    int dismissals = 0;
    int signInRequests = 0;
};

TEST_F(AccountSettingsViewTest, SignedOutShowsThePlaceholderAndAsksForASignIn)
{
    auto view = page();
    view->show();
    // Showing the page while no session exists asks for sign-in exactly once.
    EXPECT_EQ(signInRequests, 1);
    EXPECT_TRUE(view->nameLabel()->text().isEmpty());
    EXPECT_TRUE(view->emailLabel()->text().isEmpty());
    EXPECT_FALSE(view->bottomBar()->isVisible());
    EXPECT_FALSE(view->updateToProButton()->isVisible());
    EXPECT_FALSE(view->proTag()->isVisible());
    // Even when signed out, the avatar holds a local placeholder image rather than an empty
    // pixmap.
    EXPECT_FALSE(view->avatar()->pixmap().isNull());
    EXPECT_FALSE(view->showsRemoteAvatar());
}

TEST_F(AccountSettingsViewTest, PlansTable)
{
    struct Case {
        const char* name;
        std::optional<UserPlan> plan;
        bool pro, update, manage;
        QStringList usage;
    };
    const QString notice = "You've used up your advanced model quota. We will continue with basic model for the rest of this month.";
    // All cases run on one shown view, so visibility must follow each setUserPlan call without
    // rebuilding the page. With both query limits at -1, no usage text is shown; a -1 basic limit
    // drops only the basic part. On a paid plan, advanced tokens at 1000 of 1000 replace the
    // counts with the notice, while 999 of 1000 still shows the counts. A token limit of -1
    // together with an advanced query limit of -1 also gives the notice.
    const Case cases[] = {
        {"no plan yet", std::nullopt, false, false, false, {}},
        {"free 3/10 and 1/5", plan(true, 10, 5, 3, 1), false, true, false,
         {"Queries used: ", "Basic model: ", "3/10", ", Advanced model: ", "1/5"}},
        {"free without limits", plan(true, -1, -1, 3, 1, 5000, 10), false, true, false, {}},
        {"basic limit hidden", plan(true, -1, 5, 3, 1), false, true, false, {"Queries used: ", ", Advanced model: ", "1/5"}},
        {"pro, advanced tokens used up", plan(false, 100, 50, 3, 1, 1000, 1000), true, false, true, {notice}},
        {"pro, tokens left", plan(false, 100, 50, 3, 1, 999, 1000), true, false, true,
         {"Queries used: ", "Basic model: ", "3/100", ", Advanced model: ", "1/50"}},
        {"pro, token limit -1 is no exception", plan(false, 100, -1, 3, 1, 0, -1), true, false, true, {notice}},
    };
    session = sessionWith({{"name", "Ada"}});
    auto view = page();
    view->show();
    for (const Case& c : cases) {
        model.setUserPlan(c.plan);
        EXPECT_EQ(view->proTag()->isVisible(), c.pro) << c.name;
        EXPECT_EQ(view->updateToProButton()->isVisible(), c.update) << c.name;
        EXPECT_EQ(view->manageSubscriptionButton()->isVisible(), c.manage) << c.name;
        EXPECT_TRUE(view->signOutButton()->isVisible()) << c.name;
        EXPECT_EQ(view->usageTexts(), c.usage) << c.name;
    }
    EXPECT_EQ(view->nameLabel()->text(), "Ada");
    EXPECT_EQ(view->emailLabel()->text(), "test@quorbel.app");
    EXPECT_EQ(view->updateToProButton()->size(), QSize(120, 30));
    EXPECT_EQ(view->manageSubscriptionButton()->size(), QSize(140, 30));
    EXPECT_EQ(view->signOutButton()->size(), QSize(100, 30));
}

TEST_F(AccountSettingsViewTest, NamesAndAvatarsComeOnlyFromStrings)
{
    // A number for the name or avatar, and a missing email, give empty text and no URL rather than
    // the number rendered as text.
    session = sessionWith({{"name", 42}, {"avatar_url", 7}}, std::nullopt);
    auto view = page();
    EXPECT_TRUE(view->userName().isEmpty());
    EXPECT_TRUE(view->userEmail().isEmpty());
    EXPECT_FALSE(view->avatarURL());

    session = sessionWith({{"name", "<b>Mallory</b>"}, {"avatar_url", "http://example.com/a.png"}});
    view->refresh();
    EXPECT_EQ(view->nameLabel()->text(), "<b>Mallory</b>");
    // The name is set as plain text, so markup in user metadata appears literally instead of being
    // interpreted.
    EXPECT_EQ(view->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->avatarURL(), QString("http://example.com/a.png"));
    // A plain-http avatar is never fetched: the placeholder stays.
    QCoreApplication::processEvents();
    // Processing events first gives any queued fetch a chance to start, so an empty request record
    // means no avatar request was made.
    EXPECT_FALSE(view->showsRemoteAvatar());
    EXPECT_TRUE(backend.recordedRequests().empty());
}

TEST_F(AccountSettingsViewTest, PricingButtonsOpenThePricingPage)
{
    session = sessionWith({});
    auto view = page();
    view->show();
    model.setUserPlan(plan(true, 10, 5, 0, 0));
    view->updateToProButton()->click();
    model.setUserPlan(plan(false, 10, 5, 0, 0));
    view->manageSubscriptionButton()->click();
    ASSERT_EQ(opened.size(), 2);
    // Both buttons open the same pricing address: a fragment on the base address with an empty
    // path.
    EXPECT_EQ(opened.at(0), opened.at(1));
    EXPECT_EQ(opened.at(0).fragment(), "pricing");
    EXPECT_EQ(opened.at(0).path(), "");
    EXPECT_EQ(opened.at(0), AccountSettingsView::pricingURL());
}

TEST_F(AccountSettingsViewTest, SignOutClearsThePlanAsksForASignInAndClosesTheWindow)
{
    session = sessionWith({});
    auto view = page();
    view->show();
    model.setUserPlan(plan(false, 10, 5, 0, 0));
    const int before = signInRequests;
    view->signOutButton()->click();
    // The sign-out fails here (nobody is signed in at the service) and the sequence goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dismissals == 1; }, eventually::patienceMs));
    EXPECT_FALSE(model.userPlan());
    EXPECT_EQ(signInRequests, before + 1);
}

TEST_F(AccountSettingsViewTest, AccentButtonLooks)
{
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.resize(120, 30);
    auto* button = new StyledButton("Update to Pro", std::make_shared<AccentButtonStyle>(), &host);
    button->setGeometry(0, 0, 120, 30);
    host.show();
    // The expected base is the theme colour at 0.7 opacity laid over the white host. Each state
    // adds a white wash of its own strength on top of that base.
    const QColor plate = over(KitColor::withOpacity(NamedColor::themeColor(), 0.7), Qt::white);
    auto expectWash = [&](double wash, const char* what) {
        // Inside the capsule, left of the text.
        const QImage image = host.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The sample point (18, 15) is in logical pixels and is scaled by the grab's device pixel
        // ratio, so the same spot is read on high-density screens.
        const QColor got = image.pixelColor(int(18 * ratio), int(15 * ratio));
        EXPECT_TRUE(near(got, over(KitColor::white(wash), plate))) << what;
    };
    expectWash(0.0, "plain");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    expectWash(0.1, "hovered");
    button->setDown(true);
    expectWash(0.3, "pressed while hovered");
    // Disabled outweighs pressed: both disabled checks expect the same 0.5 wash.
    button->setEnabled(false);
    expectWash(0.5, "disabled and pressed");
    button->setDown(false);
    expectWash(0.5, "disabled");
    EXPECT_EQ(button->buttonStyle().foreground(button->state()), KitColor::white());
    // The whole capsule takes clicks; the corners outside it do not.
    EXPECT_FALSE(button->buttonStyle().hitShape(QRectF(0, 0, 120, 30)).contains(QPointF(1, 1)));
    EXPECT_TRUE(button->buttonStyle().hitShape(QRectF(0, 0, 120, 30)).contains(QPointF(60, 15)));
}

// The page is open while nobody is signed in; the user signs in in the window it asked for.
TEST_F(AccountSettingsViewTest, ASignInWhileThePageIsShownLoadsThePlan)
{
    // The plan request carries the service's own session, as in the program.
    QuorbelService::setAccessTokenProvider([] {
        const auto& current = AuthService::shared().session();
        return current ? current->accessToken : QString();
    });
    AccountSettingsView view(model); // the real environment: the service's session
    view.resize(600, 400);
    view.show();
    // Showing the page signed out asks for sign-in once. The sign-in below goes through the client
    // directly, so the count must stay at 1.
    ASSERT_EQ(signInRequests, 1);
    EXPECT_FALSE(view.bottomBar()->isVisible());
    // Cleared so that the plan-request count below covers only what the sign-in triggers.
    backend.clearRecordedRequests();

    std::optional<AuthResult<AuthSession>> signedIn;
    AuthService::shared().client().signInWithPassword("pro@quorbel.app", "battery staple",
                                                      [&](const AuthResult<AuthSession>& r) { signedIn = r; });
    // The pro tag becoming visible is the sign that the plan arrived. On timeout, the message
    // reports how many plan requests were made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.proTag()->isVisible(); }, eventually::patienceMs))
        << "plan requests: " << backend.recordedRequests("userPlan").size();
    ASSERT_TRUE(signedIn && signedIn->ok());
    // Exactly one plan request follows the sign-in.
    EXPECT_EQ(backend.recordedRequests("userPlan").size(), 1u);
    ASSERT_TRUE(model.userPlan().has_value());
    EXPECT_FALSE(model.userPlan()->isFreePlan);
    EXPECT_EQ(view.emailLabel()->text(), "pro@quorbel.app");
    EXPECT_TRUE(view.manageSubscriptionButton()->isVisible());
    EXPECT_EQ(signInRequests, 1);
}
