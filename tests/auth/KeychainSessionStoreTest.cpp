#include "AuthTestSupport.h"

#include "auth/KeychainSessionStore.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

using namespace authtest;

namespace {

std::optional<QByteArray> loadNow(SessionStore& store)
{
    std::optional<std::optional<QByteArray>> loaded;
    store.load([&](std::optional<QByteArray> data) { loaded = std::move(data); });
    EXPECT_TRUE(waitFor([&] { return loaded.has_value(); }, 30000));
    return loaded.value_or(std::nullopt);
}

void waitDone(const std::function<void(std::function<void()>)>& operation)
{
    bool done = false;
    operation([&] { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }, 30000));
}

// Files under `root` whose bytes contain `needle`.
QStringList filesContaining(const QString& root, const QByteArray& needle)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << file.fileName();
    }
    return found;
}

} // namespace

// No Secret Service on the bus (here: no bus at all): one warning, then memory for the run.
TEST(KeychainSessionStoreTest, WithoutAKeyringTheSessionLivesInMemoryWithOneWarning)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorbel-test-bus");
    qunsetenv("DISPLAY");
    LogCapture capture;
    KeychainSessionStore store(QStringLiteral("app.quorbel.tests.%1").arg(QUuid::createUuid().toString(QUuid::Id128)),
                               QStringLiteral("auth-session"));

    EXPECT_FALSE(loadNow(store).has_value());
    waitDone([&](auto done) { store.save("first", done); });
    waitDone([&](auto done) { store.save("second", done); });
    EXPECT_TRUE(store.isMemoryOnly());
    EXPECT_EQ(loadNow(store), QByteArray("second"));
    waitDone([&](auto done) { store.remove(done); });
    EXPECT_FALSE(loadNow(store).has_value());

    EXPECT_EQ(capture.linesWith("WARNING", "The desktop keyring is not available").size(), 1);
    // Nothing went to a plain file instead.
    EXPECT_TRUE(filesContaining(QDir::homePath(), "second").isEmpty());
}

class RealKeyring : public FakeAuthTest {
protected:
    void SetUp() override
    {
        if (qgetenv("QUORBEL_REAL_KEYRING") != "1")
            GTEST_SKIP() << "runs inside tests/auth/run-with-keyring.sh (ctest: tests_auth.RealKeyring)";
        FakeAuthTest::SetUp();
        service = QStringLiteral("app.quorbel.tests.%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    }
    std::shared_ptr<KeychainSessionStore> newStore()
    {
        return std::make_shared<KeychainSessionStore>(service, QStringLiteral("auth-session"));
    }
    // A new "launch": a client over a fresh store object, and the session it starts with.
    std::optional<AuthSession> launch(std::shared_ptr<KeychainSessionStore> store, std::unique_ptr<AuthClient>& client)
    {
        client = std::make_unique<AuthClient>(clientOptions(store));
        EventLog log;
        log.attach(*client);
        EXPECT_TRUE(waitFor([&] { return !log.events.empty(); }, 30000));
        EXPECT_EQ(log.events.front().first, AuthChangeEvent::initialSession);
        return log.events.empty() ? std::nullopt : log.events.front().second;
    }
    QString service;
};

TEST_F(RealKeyring, SessionSurvivesRelaunchesInTheSecretService)
{
    LogCapture capture;
    std::unique_ptr<AuthClient> client;
    auto store = newStore();
    EXPECT_FALSE(launch(store, client).has_value());
    const AuthSession signedIn = signInNow(*client);
    // Quitting waits for nothing; here the keyring's write is let finish before the relaunch.
    loadNow(*store);

    // Next launch: the session is back, read from the keyring.
    store = newStore();
    const auto restored = launch(store, client);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, signedIn);
    EXPECT_FALSE(store->isMemoryOnly());

    // A refresh rotates the tokens; the keyring holds the new ones.
    std::optional<AuthResult<AuthSession>> refreshed;
    client->refreshSession([&](const AuthResult<AuthSession>& r) { refreshed = r; });
    ASSERT_TRUE(waitFor([&] { return refreshed.has_value(); }, 30000));
    ASSERT_TRUE(refreshed->ok());
    loadNow(*store);
    store = newStore();
    const auto afterRefresh = launch(store, client);
    ASSERT_TRUE(afterRefresh.has_value());
    EXPECT_EQ(afterRefresh->refreshToken, refreshed->value().refreshToken);

    // The secret is in the keyring only: no file holds it in clear.
    const QByteArray token = refreshed->value().refreshToken.toUtf8();
    EXPECT_TRUE(filesContaining(QDir::homePath(), token).isEmpty());
    const QString keyrings = qEnvironmentVariable("QUORBEL_KEYRING_DATA_DIR");
    ASSERT_FALSE(keyrings.isEmpty());
    EXPECT_FALSE(QDir(keyrings).isEmpty()); // the keyring did write its (encrypted) file
    EXPECT_TRUE(filesContaining(keyrings, token).isEmpty());

    // Sign-out removes it from the keyring.
    std::optional<std::optional<AuthClientError>> out;
    client->signOut(SignOutScope::global, [&](const auto& e) { out = e; });
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }, 30000));
    loadNow(*store);
    store = newStore();
    EXPECT_FALSE(launch(store, client).has_value());
    EXPECT_TRUE(capture.linesWith("WARNING", "keyring").isEmpty());
}
