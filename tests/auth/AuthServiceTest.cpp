/*
 * Tests AuthService end to end against a fake auth backend on a loopback port, with the service's
 * clock either frozen or read from the wall clock. Each test builds a service through makeService,
 * which passes the fixture's client options and the clock closure into it. The test then drives it
 * by signing in through its client, by calling refresh, sign-out and sign-in, or by feeding auth
 * events straight into handleAuthEvent. Results are read from the service's state, from signals
 * caught by QSignalSpy, from captured log lines and from the token-endpoint requests the fake
 * recorded per grant type. Set frozen before makeService whenever the outcome depends on the time
 * left on a token.
 */
#include "support/Eventually.h"
#include "AuthTestSupport.h"

#include "support/LogCapture.h"

#include <QSignalSpy>

using namespace authtest;

class AuthServiceTest : public FakeAuthTest {
protected:
    // The service's clock: the wall clock moved by `offset`, or a frozen time.
    std::function<double()> clock()
    {
        // The closure reads frozen on every call, so assigning frozen later in a test moves the
        // service's time without rebuilding the service.
        return [this] { return frozen ? *frozen : wallNow() + offset; };
    }
    // An empty store falls through to a fresh in-memory store from the fixture; the same clock
    // goes to both the service and its client.
    std::unique_ptr<AuthService> makeService(std::shared_ptr<SessionStore> store = {})
    {
        return std::make_unique<AuthService>(serviceDependencies(std::move(store), clock()));
    }

    double offset = 0;
    // When set, every clock reading returns exactly this value, which makes the scheduled
    // intervals in these tests exact.
    std::optional<double> frozen;
};

TEST_F(AuthServiceTest, LaunchCheckNeedsThirtySecondsLeft)
{
    struct Case {
        const char* name;
        std::optional<double> secondsLeft; // none: nothing stored
        bool signedIn;
    };
    // The boundary is inclusive: 30 s left launches, while 29.9 s asks for sign-in instead; an
    // expired or missing session also asks for sign-in.
    const std::vector<Case> cases = {
        {"exactly 30 s left", 30.0, true},
        {"an hour left", 3000.0, true},
        {"29.9 s left", 29.9, false},
        {"expired", -10.0, false},
        {"nothing stored", std::nullopt, false},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        // Each case gets a new store and service, so no case sees another case's session.
        auto store = std::make_shared<InMemorySessionStore>();
        std::optional<double> expiresAt;
        if (c.secondsLeft) {
            const auto issued = backend->issueSession("test@quorbel.app");
            ASSERT_TRUE(issued.has_value());
            store->setData(storedSessionFor(*issued));
            expiresAt = static_cast<double>(issued->expiresAt);
            // Sets the clock secondsLeft before the token's expiry; for example, 29.9 makes the
            // clock read expiresAt minus 29.9.
            frozen = *expiresAt - *c.secondsLeft;
        } else {
            // Without a stored session the clock falls back to wall time.
            frozen.reset();
        }
        auto service = makeService(store);
        QSignalSpy signInRequests(service.get(), &AuthService::signInRequested);
        int launched = 0;
        bool checked = false;
        service->setup([&] { ++launched; });
        // The check is over when the launcher was asked for or the sign-in window was.
        checked = waitFor([&] { return launched > 0 || signInRequests.count() > 0; });
        ASSERT_TRUE(checked) << c.name;
        eventually::runFor(20); // nothing more follows at once
        EXPECT_EQ(service->isSignedIn(), c.signedIn) << c.name;
        // Exactly one of the two outcomes happens, and only once: the launcher callback or one
        // signInRequested signal.
        EXPECT_EQ(launched, c.signedIn ? 1 : 0) << c.name;
        EXPECT_EQ(signInRequests.count(), c.signedIn ? 0 : 1) << c.name;
        if (c.secondsLeft) {
            ASSERT_TRUE(service->session().has_value()) << c.name; // kept even when too short
        } else {
            EXPECT_FALSE(service->session().has_value());
            // A missing session at launch is reported once in the log, with the error's kind in
            // the text.
            EXPECT_EQ(capture.linesWith("ERROR", "Setup session error: sessionMissing").size(), 1);
        }
    }
}

TEST_F(AuthServiceTest, ShortStoredSessionIsRenewedButStaysSignedOutUntilASignIn)
{
    const auto issued = backend->issueSession("test@quorbel.app");
    auto store = std::make_shared<InMemorySessionStore>();
    store->setData(storedSessionFor(*issued));
    frozen = static_cast<double>(issued->expiresAt) - 10; // under both 30 s and 300 s
    auto service = makeService(store);
    QSignalSpy signInRequests(service.get(), &AuthService::signInRequested);
    int launched = 0;
    service->setup([&] { ++launched; });

    // The initial session is refreshed at once; the refreshed token does not sign the user in.
    ASSERT_TRUE(waitFor([&] { return grants("refresh_token").size() == 1 && service->session() &&
                                     service->session()->refreshToken != qs(issued->refreshToken); }));
    // Renewal does not count as signing in: the sign-in window is still requested once and nothing
    // is launched.
    EXPECT_EQ(signInRequests.count(), 1);
    EXPECT_FALSE(service->isSignedIn());
    EXPECT_EQ(launched, 0);

    // A sign-in in the window (here straight through the client) completes the launch.
    signInNow(service->client());
    ASSERT_TRUE(waitFor([&] { return launched == 1; }));
    EXPECT_TRUE(service->isSignedIn());
}

// Refresh is due 300 s before expiry. An hour's token waits 3300 s (3,300,000 ms), 301 s waits
// 1000 ms and 300.5 s waits 500 ms. At 300 s or less no timer is set and a refresh is queued
// instead.
TEST_F(AuthServiceTest, RefreshIsScheduledThreeHundredSecondsBeforeExpiry)
{
    frozen = 1'700'000'000;
    auto service = makeService();
    // Lets events queued while building the service run before refreshes are counted.
    QTest::qWait(0);
    struct Case {
        double expiresIn;
        std::optional<int> interval; // none: refreshed right away
    };
    for (const Case& c : std::vector<Case>{{3600, 3'300'000}, {301, 1000}, {300.5, 500}, {300, std::nullopt}, {-5, std::nullopt}}) {
        const int refreshesBefore = service->refreshCount();
        service->handleAuthEvent(AuthChangeEvent::signedIn, sessionExpiringAt(*frozen + c.expiresIn));
        EXPECT_EQ(service->pendingRefreshInterval(), c.interval) << c.expiresIn;
        // The immediate refresh starts on the next turn, not inside the event.
        EXPECT_EQ(service->refreshCount(), refreshesBefore) << c.expiresIn;
        // Gives the queued immediate refresh a turn of the event loop before the count is checked
        // again.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(service->refreshCount(), refreshesBefore + (c.interval ? 0 : 1)) << c.expiresIn;
    }

    // A refreshed token reschedules; sign-out leaves the pending timer; other events change nothing.
    service->handleAuthEvent(AuthChangeEvent::tokenRefreshed, sessionExpiringAt(*frozen + 1300));
    // 1300 s minus the 300 s lead leaves 1000 s, shown here in milliseconds.
    EXPECT_EQ(service->pendingRefreshInterval(), 1'000'000);
    service->handleAuthEvent(AuthChangeEvent::signedOut, std::nullopt);
    EXPECT_EQ(service->pendingRefreshInterval(), 1'000'000);
    EXPECT_FALSE(service->session().has_value());
    EXPECT_FALSE(service->isSignedIn());
    for (AuthChangeEvent event : {AuthChangeEvent::passwordRecovery, AuthChangeEvent::userUpdated,
                                  AuthChangeEvent::userDeleted, AuthChangeEvent::mfaChallengeVerified}) {
        service->handleAuthEvent(event, sessionExpiringAt(*frozen + 99));
        EXPECT_FALSE(service->session().has_value());
        EXPECT_FALSE(service->isSignedIn());
        EXPECT_EQ(service->pendingRefreshInterval(), 1'000'000);
    }
    // An expired initial session still counts as signed in, and is refreshed at once.
    service->handleAuthEvent(AuthChangeEvent::initialSession, sessionExpiringAt(*frozen - 1));
    EXPECT_TRUE(service->isSignedIn());
    // No interval is pending because the refresh was queued rather than timed.
    EXPECT_FALSE(service->pendingRefreshInterval().has_value());
}

TEST_F(AuthServiceTest, ScheduledRefreshRenewsTheSessionAtTheService)
{
    // Both clocks frozen: the fake issues tokens for an hour from T, and the service signs in
    // 20 ms before the refresh is due, so the timer fires for real without a long wait.
    const std::int64_t t = static_cast<std::int64_t>(wallNow());
    backend->setNow(t);
    // Puts the service 20 ms before the refresh point of a token the fake issues to expire at t +
    // 3600: (t + 3600 − 300) − (t + 3300 − 0.02) = 0.02 s.
    frozen = static_cast<double>(t) + 3600 - 300 - 0.02;
    auto service = makeService();
    signInNow(service->client()); // the signed-in event comes before the sign-in's completion
    frozen = static_cast<double>(t); // so later schedules are an hour's lead away
    ASSERT_TRUE(service->isSignedIn());
    const QString firstToken = service->session()->accessToken;
    // The schedule was made inside signInNow, while the clock still read 20 ms before the refresh
    // point.
    EXPECT_EQ(service->pendingRefreshInterval(), 20);

    ASSERT_TRUE(waitFor([&] { return service->session() && service->session()->accessToken != firstToken; }));
    EXPECT_EQ(grants("refresh_token").size(), 1u);
    // The renewed token also expires at t + 3600 and the clock now reads t, so the next wait is
    // 3300 s.
    EXPECT_EQ(service->pendingRefreshInterval(), 3'300'000);
}

TEST_F(AuthServiceTest, WakeUrlAndTimerTogetherSendOneRefresh)
{
    auto service = makeService();
    signInNow(service->client());
    ASSERT_TRUE(waitFor([&] { return service->isSignedIn(); }));
    QSignalSpy changes(service.get(), &AuthService::sessionChanged);
    int done = 0;
    // All three refreshes start before any of them completes.
    for (int i = 0; i < 3; ++i)
        service->refreshSession([&] { ++done; });
    ASSERT_TRUE(waitFor([&] { return done == 3; }));
    // They share one refresh_token grant and one session change, yet each call is counted and each
    // completion runs.
    EXPECT_EQ(grants("refresh_token").size(), 1u);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(service->refreshCount(), 3);
}

TEST_F(AuthServiceTest, FailuresAreLoggedWithTheirText)
{
    LogCapture capture;
    auto service = makeService();

    // Refresh and sign-out without a session.
    bool refreshed = false, signedOut = false;
    // With no session, both calls still run their completions and only log sessionMissing.
    service->refreshSession([&] { refreshed = true; });
    service->signOut([&] { signedOut = true; });
    ASSERT_TRUE(waitFor([&] { return refreshed && signedOut; }));
    EXPECT_EQ(capture.linesWith("ERROR", "Refresh session error: sessionMissing").size(), 1);
    EXPECT_EQ(capture.linesWith("ERROR", "Sign out error: sessionMissing").size(), 1);

    // A window reporting a failed attempt.
    std::function<void(const AuthClientError&)> reportError;
    std::function<void(const AuthSession&)> reportSuccess;
    // The presenter keeps the window's two callbacks, so the test can report either outcome by
    // hand.
    service->setSignInPresenter([&](auto onSuccess, auto onError) {
        reportSuccess = std::move(onSuccess);
        reportError = std::move(onError);
    });
    int signedInCalls = 0;
    service->signIn([&] { ++signedInCalls; });
    ASSERT_TRUE(reportError && reportSuccess);
    // A failed attempt is logged with its kind and message and does not run the sign-in
    // completion; a later success still runs it, once.
    reportError(AuthClientError(AuthClientError::Kind::api, "Invalid login credentials", "invalid_credentials", 400));
    EXPECT_EQ(capture.linesWith("ERROR", "Sign in error: api(message: \"Invalid login credentials\"").size(), 1);
    EXPECT_EQ(signedInCalls, 0);
    reportSuccess(sessionExpiringAt(wallNow() + 3600));
    EXPECT_EQ(signedInCalls, 1);
}

TEST_F(AuthServiceTest, SignOutClearsTheSessionAndALaterRefreshOnlyLogs)
{
    LogCapture capture;
    auto service = makeService();
    signInNow(service->client());
    ASSERT_TRUE(waitFor([&] { return service->isSignedIn(); }));
    // -1 marks that no timer was pending after sign-in; the check after sign-out compares against
    // that state.
    const int pending = service->pendingRefreshInterval().value_or(-1);

    bool done = false;
    service->signOut([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && !service->session(); }));
    EXPECT_FALSE(service->isSignedIn());
    // Signing out with a session logs no error at all.
    EXPECT_TRUE(capture.linesWith("ERROR").isEmpty());
    EXPECT_EQ(service->pendingRefreshInterval().has_value(), pending >= 0);

    bool refreshed = false;
    service->refreshSession([&] { refreshed = true; });
    ASSERT_TRUE(waitFor([&] { return refreshed; }));
    // After sign-out, a refresh fails into the log only and leaves no session.
    EXPECT_EQ(capture.linesWith("ERROR", "Refresh session error: ").size(), 1);
    EXPECT_FALSE(service->session().has_value());
}

TEST_F(AuthServiceTest, EventsReachReadersInOrder)
{
    LogCapture capture;
    auto service = makeService();
    std::vector<std::pair<bool, bool>> seen; // (has session, signed in) at each session change
    QObject::connect(service.get(), &AuthService::sessionChanged, service.get(),
                     [&] { seen.emplace_back(service->session().has_value(), service->isSignedIn()); });
    signInNow(service->client());
    bool refreshed = false;
    service->refreshSession([&] { refreshed = true; });
    ASSERT_TRUE(waitFor([&] { return refreshed; }));
    bool out = false;
    service->signOut([&] { out = true; });
    ASSERT_TRUE(waitFor([&] { return out; }));

    // initialSession (none), signedIn, tokenRefreshed, signedOut.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(false, false));
    EXPECT_EQ(seen[1], std::make_pair(true, false)); // session written before isSignedIn
    EXPECT_EQ(seen[2], std::make_pair(true, true));
    // isSignedIn lags one event behind the session: at signedOut the session is already gone while
    // the flag still reads true, and at signedIn the reverse holds.
    EXPECT_EQ(seen[3], std::make_pair(false, true));
    QStringList received;
    // Only the message part of each INFO line is compared, so the log line's prefix does not
    // matter.
    for (const QString& line : capture.linesWith("INFO", "Received auth event: "))
        received << LogCapture::message(line);
    EXPECT_EQ(received, (QStringList{"Received auth event: initialSession", "Received auth event: signedIn",
                                     "Received auth event: tokenRefreshed", "Received auth event: signedOut"}));
}
