// Trust on X11 is the desktop's accessibility switch (org.a11y.Status IsEnabled, held by the
// accessibility bus launcher). It is asked at every input and every read, so it must follow the
// switch without a round trip of its own each time. Needs an X server and the session's
// accessibility bus: run inside the private desktop session (ctest's e2e.x11_trust does);
// skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using platform::x11::X11Accessibility;
using platform::x11::X11Platform;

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

// Runs the event loop until `trusted()` answers `wanted` or `ms` have passed; the time it took,
// or -1.
qint64 msUntilTrustIs(X11Accessibility& accessibility, bool wanted, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (accessibility.trusted() == wanted)
            return clock.elapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return -1;
}

TEST(X11Trust, FollowsTheDesktopsSwitchAsSoonAsItIsFlipped)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (ctest runs it in e2e.x11_trust)";
    QString error;
    std::unique_ptr<X11Platform> desktop = X11Platform::create(&error);
    if (!desktop)
        GTEST_SKIP() << qPrintable(error);
    auto& accessibility = static_cast<X11Accessibility&>(desktop->accessibility());
    if (!accessibility.hasService())
        GTEST_SKIP() << "no accessibility bus in this session";
    ASSERT_TRUE(accessibility.isProcessTrusted(true));
    ASSERT_TRUE(accessibility.trusted());

    // Each flip is seen before the two seconds an answer is kept unasked are over (asked again
    // then, a flip would be seen only after them): from the desktop's announcement. The limit
    // is as close to those two seconds as tells the two apart, for a busy machine's sake.
    struct Flip {
        const char* what;
        bool on;
    };
    const Flip flips[] = {{"turned off", false}, {"turned on again", true}, {"off", false}, {"on", true}};
    for (const Flip& flip : flips) {
        SCOPED_TRACE(flip.what);
        ASSERT_TRUE(setSwitch(flip.on));
        const qint64 ms = msUntilTrustIs(accessibility, flip.on, 1900);
        EXPECT_GE(ms, 0) << "still " << !flip.on << " 1.9 s after the switch";
    }

    // Kept past two seconds, the answer is given at once and asked again behind it; the
    // answer that comes back agrees with the switch.
    const auto idle = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    idle(2200);
    EXPECT_TRUE(accessibility.trusted());
    idle(300);
    EXPECT_TRUE(accessibility.trusted());
}

} // namespace

#endif
