/*
 * Tests the account model's plan query against the fake backend, through the shared auth service.
 * SetUp puts the backend's port in the environment and installs a shared auth service built on the
 * fake's dependencies. TearDown removes both, in reverse order, before the base stops the backend.
 * The query helper runs one request and waits until a plan is announced or one more matching error
 * line is logged. Each test can then check which plan the model kept after a success or a failure.
 */
#include "support/Eventually.h"
#include "AuthTestSupport.h"

#include "settings/AccountModel.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

using namespace authtest;

// The account model asks the fake backend for the plan with the token of the shared service.
class AccountModelTest : public FakeAuthTest {
protected:
    void SetUp() override
    {
        FakeAuthTest::SetUp();
        qputenv("QUORBEL_BACKEND_PORT", QByteArray::number(backend->backendPort()));
        AuthService::setSharedForTesting(std::make_unique<AuthService>(serviceDependencies()));
    }
    void TearDown() override
    {
        // The shared service is dropped before the port is unset and the backend stops, so it
        // never outlives either.
        AuthService::setSharedForTesting(nullptr);
        qunsetenv("QUORBEL_BACKEND_PORT");
        FakeAuthTest::TearDown();
    }

    void signIn(const QString& email, const QString& password)
    {
        signInNow(AuthService::shared().client(), email, password);
        // Waits until the shared service, not only its client, reports that it is signed in.
        ASSERT_TRUE(waitFor([] { return AuthService::shared().isSignedIn(); }));
    }

    // Runs one query and waits for its answer to be handled (a plan or a logged error).
    void query(AccountModel& model, LogCapture& capture)
    {
        QSignalSpy changed(&model, &AccountModel::userPlanChanged);
        // Counts the error lines already logged, so that only an error from this query ends the
        // wait.
        const int errorsBefore = capture.linesWith("ERROR", "Account subscription request error: ").size();
        model.querySubscription();
        ASSERT_TRUE(waitFor([&] {
            return changed.count() > 0 || capture.linesWith("ERROR", "Account subscription request error: ").size() > errorsBefore;
        }));
    }
};

TEST_F(AccountModelTest, SignedOutSendsNothing)
{
    LogCapture capture;
    AccountModel model;
    // With no session, nothing is requested, no plan is set and no error is logged, even after 50
    // ms of event processing.
    model.querySubscription();
    eventually::runFor(50);
    EXPECT_TRUE(backend->recordedRequests("userPlan").empty());
    EXPECT_FALSE(model.userPlan().has_value());
    EXPECT_TRUE(capture.linesWith("ERROR").isEmpty());
}

TEST_F(AccountModelTest, KeepsTheLastPlanWhenALaterQueryFails)
{
    LogCapture capture;
    signIn("pro@quorbel.app", "battery staple");
    AccountModel model;
    query(model, capture);
    ASSERT_TRUE(model.userPlan().has_value());
    EXPECT_FALSE(model.userPlan()->isFreePlan);
    const UserPlan pro = *model.userPlan();
    const auto requests = backend->recordedRequests("userPlan");
    ASSERT_EQ(requests.size(), 1u);
    // The request carried the shared session's access token as a Bearer header.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + AuthService::shared().session()->accessToken.toStdString());

    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* logged;
    };
    // Each failure is logged once with its own text, and the earlier pro plan stays in place.
    const std::vector<Case> cases = {
        {"server error", [this] { backend->setEndpointError("userPlan", "login_required", "Please sign in to continue.", 401); },
         "ServerAPIError(code: login_required, message: \"Please sign in to continue.\")"},
        {"success without data",
         [this] {
             fakebackend::EndpointOverride o;
             o.kind = fakebackend::EndpointOverride::Kind::Raw;
             o.body = R"({"success": true, "data": null})";
             backend->setEndpointOverride("userPlan", o);
         },
         "Expected data but found nil"},
        {"undecodable plan",
         [this] {
             fakebackend::EndpointOverride o;
             o.kind = fakebackend::EndpointOverride::Kind::Raw;
             // The plan lacks its product field, so decoding fails; the logged line names that
             // field.
             o.body = R"({"success": true, "data": {"isFreePlan": true}})";
             backend->setEndpointOverride("userPlan", o);
         },
         "\"product\""},
    };
    for (const Case& c : cases) {
        // Overrides from the previous case are cleared first, so each case sees only its own.
        backend->clearEndpointOverrides();
        c.arrange();
        query(model, capture);
        EXPECT_EQ(model.userPlan(), pro) << c.name;
        EXPECT_EQ(capture.linesWith("ERROR", QString::fromUtf8(c.logged)).size(), 1) << c.name;
    }
}

TEST_F(AccountModelTest, BackToBackQueriesEachSendARequest)
{
    LogCapture capture;
    signIn("test@quorbel.app", "correct horse");
    AccountModel model;
    QSignalSpy changed(&model, &AccountModel::userPlanChanged);
    // The two queries are not merged: each one sends a request and each announces a plan.
    model.querySubscription();
    model.querySubscription();
    ASSERT_TRUE(waitFor([&] { return changed.count() == 2; }));
    EXPECT_EQ(backend->recordedRequests("userPlan").size(), 2u);
    ASSERT_TRUE(model.userPlan().has_value());
    EXPECT_TRUE(model.userPlan()->isFreePlan);

    // The account page's sign-out clears it; the auth service's sign-out alone does not.
    bool out = false;
    AuthService::shared().signOut([&] { out = true; });
    ASSERT_TRUE(waitFor([&] { return out; }));
    // The auth sign-out leaves the model's plan in place; only setUserPlan clears it.
    EXPECT_TRUE(model.userPlan().has_value());
    model.setUserPlan(std::nullopt);
    EXPECT_FALSE(model.userPlan().has_value());
}
