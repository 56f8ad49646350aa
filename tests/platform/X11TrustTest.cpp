// Trust on X11 is the desktop's accessibility switch (org.a11y.Status IsEnabled, held by the
// accessibility bus launcher). It is asked at every input and every read, so it must follow the
// switch without a round trip of its own each time. Needs an X server and the session's
// accessibility bus: run inside the private desktop session (ctest's e2e.x11_trust does);
// skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "support/AccessibleX11Desktop.h"
#include "support/Eventually.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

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

} // namespace

#endif
