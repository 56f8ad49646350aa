// Trust on X11 is the desktop's accessibility switch (org.a11y.Status IsEnabled, held by the
// accessibility bus launcher). It is asked at every input and every read, so it must follow the
// switch without a round trip of its own each time. Needs an X server and the session's
// accessibility bus: run inside the private desktop session (ctest's e2e.x11_trust does);
// skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "support/AccessibleX11Desktop.h"
#include "support/Eventually.h"
#include "support/MainLoopPauses.h"
#include "support/StoppedProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// What the desktop's settings do when the user flips the switch: another program sets it.
bool setSwitch(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

TEST(X11Trust, FollowsTheDesktopsSwitchAsSoonAsItIsFlipped)
{
    const AccessibleX11Desktop desktop("e2e.x11_trust");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    ASSERT_TRUE(accessibility.trusted());

    // An answer kept for longer than any wait here is never asked again, so each flip the
    // answer follows was taken from the desktop's announcement.
    accessibility.setTrustKeptForTesting(24 * 3600 * 1000);
    struct Flip {
        const char* what;
        bool on;
    };
    const Flip flips[] = {{"turned off", false}, {"turned on again", true}, {"off", false}, {"on", true}};
    for (const Flip& flip : flips) {
        SCOPED_TRACE(flip.what);
        ASSERT_TRUE(setSwitch(flip.on));
        EXPECT_EVENTUALLY(accessibility.trusted() == flip.on);
    }

    // Kept for no time, the answer is still given at once, and asked again behind it; the
    // answers that come back agree with the switch, on and off.
    accessibility.setTrustKeptForTesting(0);
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        ASSERT_TRUE(setSwitch(on));
        EXPECT_EVENTUALLY(accessibility.trusted() == on);
        // Each call past the kept time asks again; three answers asked and taken in.
        const quint64 answers = accessibility.trustAnswersForTesting();
        bool agreed = true;
        const auto askedThrice = [&] {
            agreed = agreed && accessibility.trusted() == on;
            return accessibility.trustAnswersForTesting() >= answers + 3;
        };
        EXPECT_EVENTUALLY(askedThrice());
        EXPECT_TRUE(agreed) << "an answer asked again disagreed with the switch";
        EXPECT_EQ(accessibility.trusted(), on);
    }
}

// What the switch reads now, asked of the launcher directly.
std::optional<bool> readSwitch()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 30000);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value().variant().toBool();
}

// The launcher is another process, which may be slow or stopped. Whatever the program asks of
// it meanwhile (the prompt, a question, the answer asked again when it is old), the main thread
// goes on serving; once the launcher answers, the program's trust is the switch's.
TEST(X11Trust, ALauncherThatAnswersLateNeverHoldsTheMainThread)
{
    // The launcher is stopped for a while: only the private desktop session's one.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("X11_SESSION_WM_PID"))
        GTEST_SKIP() << "needs the private desktop session (ctest runs it in e2e.x11_trust)";
    const AccessibleX11Desktop desktop("e2e.x11_trust");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const QDBusReply<uint> launcherPid = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.a11y.Bus"));
    ASSERT_TRUE(launcherPid.isValid() && launcherPid.value() > 0);

    struct Case {
        const char* what;
        bool switchBefore;
        std::function<void()> ask;
        bool switchAfter; // and the program's trust
    };
    const Case cases[] = {
        {"the prompt while off turns it on", false, [&] { accessibility.isProcessTrusted(true); }, true},
        {"a question while off", false, [&] { accessibility.isProcessTrusted(false); }, false},
        {"a question while on", true, [&] { accessibility.isProcessTrusted(false); }, true},
        {"the answer asked again while on",
         true,
         [&] {
             accessibility.setTrustKeptForTesting(0);
             accessibility.trusted();
         },
         true},
    };
    constexpr std::chrono::milliseconds delay(2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accessibility.setTrustKeptForTesting(2000);
        ASSERT_TRUE(setSwitch(c.switchBefore));
        EXPECT_EVENTUALLY(accessibility.trusted() == c.switchBefore);

        // The longest pause of the main loop from the question until a turn after the launcher
        // went on again.
        MainLoopPauses pauses(5);
        {
            StoppedProcess launcher(pid_t(launcherPid.value()));
            launcher.resumeAfter(delay);
            pauses.start();
            c.ask();
            // Every trust check made meanwhile (at each input and read) is given at once too.
            EXPECT_EVENTUALLY((accessibility.trusted(), launcher.resumed()));
            const int turnsAtResume = pauses.turns();
            EXPECT_EVENTUALLY(pauses.turns() > turnsAtResume);
            pauses.stop();
        }
        EXPECT_LT(pauses.longestMs(), delay.count() / 2) << "the main loop stood still while the launcher was stopped";
        // The prompt's write reaches the launcher once it runs again, on a later turn of its own.
        EXPECT_EVENTUALLY(readSwitch() == std::optional<bool>(c.switchAfter));
        EXPECT_EVENTUALLY(accessibility.trusted() == c.switchAfter);
    }
    accessibility.setTrustKeptForTesting(2000);
    ASSERT_TRUE(setSwitch(true));
}

// The accessibility bus is started by its launcher, another process, which leaves the bus's
// address on the root window: with the bus running, a start of the program finds it there and
// opens the accessibility service without waiting for the launcher, stopped or not.
TEST(X11Trust, AStartWithTheBusRunningNeverWaitsForTheLauncher)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("X11_SESSION_WM_PID"))
        GTEST_SKIP() << "needs the private desktop session (ctest runs it in e2e.x11_trust)";
    // The first start asks the launcher, which starts the bus.
    const AccessibleX11Desktop running("e2e.x11_trust");
    if (!running.ready())
        return;
    const QDBusReply<uint> launcherPid = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.a11y.Bus"));
    ASSERT_TRUE(launcherPid.isValid() && launcherPid.value() > 0);

    // A main thread that waits for the launcher stands still for the whole stop (or until it
    // gives up on it); a busy machine can hold up a turn for a good part of a second.
    constexpr std::chrono::milliseconds delay(4000);
    MainLoopPauses pauses(5);
    std::unique_ptr<platform::x11::X11Platform> started;
    {
        StoppedProcess launcher(pid_t(launcherPid.value()));
        launcher.resumeAfter(delay);
        pauses.start();
        QString error;
        started = platform::x11::X11Platform::create(&error);
        ASSERT_TRUE(started) << qPrintable(error);
        EXPECT_EVENTUALLY(launcher.resumed());
        const int turnsAtResume = pauses.turns();
        EXPECT_EVENTUALLY(pauses.turns() > turnsAtResume);
        pauses.stop();
    }
    EXPECT_LT(pauses.longestMs(), delay.count() / 2) << "the start waited for the launcher";
    auto& accessibility = static_cast<platform::x11::X11Accessibility&>(started->accessibility());
    EXPECT_TRUE(accessibility.hasService()) << "the start gave up on the accessibility bus";
    // The switch is still the launcher's to tell, once it answers.
    EXPECT_EVENTUALLY(accessibility.trusted());
}

} // namespace

#endif
