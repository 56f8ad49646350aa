#pragma once

#include "auth/AuthClient.h"
#include "auth/AuthClientError.h"
#include "auth/AuthSession.h"
#include "auth/GoogleSignIn.h"
#include "auth/SessionStore.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// The user's session with the hosted auth service. It mirrors the client's auth-state events
// into `session` and `isSignedIn`, renews the session 300 s before it expires, decides at
// launch whether the stored session is good enough, opens the sign-in window when it is not,
// runs the Google sign-in and signs out. All of it on the main thread.
class AuthService : public QObject {
    Q_OBJECT
public:
    using Session = AuthSession;
    // Shows the sign-in window; the window calls onSuccess with the new session, or onError
    // once per failed attempt (it stays open and shows the error itself).
    using SignInPresenter = std::function<void(std::function<void(const AuthSession&)> onSuccess,
                                               std::function<void(const AuthClientError&)> onError)>;

    struct Dependencies {
        AuthClient::Options client;
        GoogleSignIn::Config google;
        std::function<double()> now; // seconds since 1970; the system clock when empty
    };

    // The dependencies of this build: project URL and key by environment, the session in the
    // desktop keyring (in memory in test processes), Google's endpoints.
    static Dependencies defaultDependencies();
    static AuthService& shared();
    // Tests put a service of their own in place of the shared one (none = build a default one).
    static void setSharedForTesting(std::unique_ptr<AuthService> service);

    explicit AuthService(Dependencies dependencies, QObject* parent = nullptr);
    ~AuthService() override;

    // The current session as last reported by the client; none at creation.
    const std::optional<Session>& session() const { return m_session; }
    // Whether the program treats the user as signed in; false at creation.
    bool isSignedIn() const { return m_isSignedIn; }
    // Whether the stored session has been read from the keyring (which answers
    // asynchronously); until then `session` is none even for a signed-in user.
    bool hasReadStoredSession() const { return m_hasReadStoredSession; }
    // Every sign-in, refresh, sign-out and session query goes through it. The sign-in view
    // signs in by e-mail here: client().signInWithPassword(email, password, done).
    AuthClient& client() { return *m_client; }

    // The launch check: `onSignedIn` runs at once when the stored session still has at least
    // 30 s to run; otherwise the sign-in window opens and `onSignedIn` runs after it succeeds.
    void setup(std::function<void()> onSignedIn);
    // Opens the sign-in window; `onSignedIn` (if any) runs after a successful sign-in.
    void signIn(std::function<void()> onSignedIn = {});
    // Signs out everywhere; failures are logged. `done` runs when the attempt is over.
    void signOut(std::function<void()> done = {});
    // Renews the session; failures are logged. `done` runs when the attempt is over.
    void refreshSession(std::function<void()> done = {});
    // Google sign-in in the system browser, then the ID-token grant. Fails with the Google
    // step's error, with `authError` "No idToken", or with the grant's error.
    void signInWithGoogle(AuthClient::SessionCallback done);
    // Whether a Google sign-in waits for the browser to come back (the user may have left it).
    bool isGoogleSignInWaitingForBrowser() const { return m_google->isWaitingForBrowser(); }
    // Ends a Google sign-in that is still waiting, closing its loopback listener; its callback
    // gets a failure.
    void cancelGoogleSignIn() { m_google->cancel(); }

    // The window that `signIn` opens; by default `signInRequested()` is emitted and the
    // requester's callback runs at the next signed-in event.
    void setSignInPresenter(SignInPresenter presenter);

    // One auth-state event (main thread); see the event table in AuthService.cpp.
    void handleAuthEvent(AuthChangeEvent event, const std::optional<Session>& session);
    // Replaces the pending refresh with one due 300 s before the session expires.
    void scheduleRefreshTask(const std::optional<Session>& session);

    // The pending refresh timer's interval in milliseconds; none when none is pending.
    std::optional<int> pendingRefreshInterval() const;
    // Counters of calls, read by the launch-sequence tests.
    int setupCount() const { return m_setupCount; }
    int refreshCount() const { return m_refreshCount; }

Q_SIGNALS:
    // `session` changed (every write).
    void sessionChanged();
    // `isSignedIn` changed (every write).
    void isSignedInChanged();
    // A sign-in succeeded, in whichever window it was made; `session` holds the new session.
    void signedIn();
    // The stored session has been read and `session` holds it, if there was one (once).
    void storedSessionRead();
    // The default presenter asks the app to show the sign-in window.
    void signInRequested();
    // isGoogleSignInWaitingForBrowser() changed.
    void googleSignInWaitingChanged();

private:
    double now() const;
    void setSession(const std::optional<Session>& session);
    void setIsSignedIn(bool signedIn);
    void signInErrorHandler(const AuthClientError& error);
    void presentDefault(std::function<void(const AuthSession&)> onSuccess);

    Dependencies m_dependencies;
    std::optional<Session> m_session;
    bool m_isSignedIn = false;
    bool m_hasReadStoredSession = false;
    AuthClient* m_client = nullptr;
    GoogleSignIn* m_google = nullptr;
    QTimer m_refreshTimer;
    SignInPresenter m_presenter;
    std::vector<std::function<void(const AuthSession&)>> m_pendingSignIns;
    int m_setupCount = 0;
    int m_refreshCount = 0;
};
