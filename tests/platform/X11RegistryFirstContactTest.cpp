// The first time the program meets an application's own object (its cache announces a window
// under it, or it sends an event of it), AT-SPI puts that object under its desktop, the
// registry's list of applications, which it makes on first use by asking the registry (another
// process) and waiting for the answer. Here the registry is held still (stopped) while an
// application is met for the first time: the main thread must keep serving meanwhile. The first
// meeting is the point of each case, so each runs in a process of its own (ctest's
// e2e.x11_accessibility_first_contact_*), inside the private desktop session; skipped elsewhere.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Accessibility.h"
#include "support/AccessibilityRegistry.h"
#include "support/AccessibleX11Desktop.h"
#include "support/BusApplication.h"
#include "support/Eventually.h"
#include "support/MainLoopPauses.h"
#include "support/StoppedProcess.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* windowPath = "/org/a11y/atspi/accessible/1";

struct FirstContact {
    const char* name;
    // What the application sends first.
    std::function<void(BusApplication&)> send;
};

const FirstContact firstContacts[] = {
    {"TheCacheAnnouncesAWindow",
     [](BusApplication& application) { application.addAccessible(windowPath, rootPath); }},
    {"AnEventOfTheApplicationsRoot",
     [](BusApplication& application) { application.event(rootPath, "StateChanged", "focused", 1); }},
};

class X11RegistryFirstContact : public ::testing::TestWithParam<int> {};

TEST_P(X11RegistryFirstContact, LeavesTheMainThreadServing)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("X11_SESSION_WM_PID"))
        GTEST_SKIP() << "needs the private desktop session (ctest runs it in e2e.x11_accessibility_first_contact_*)";
    const FirstContact& contact = firstContacts[GetParam()];
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_first_contact_*");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const pid_t registry = registryProcess();
    ASSERT_GT(registry, 0);
    const QString address = accessibilityBusAddress();
    ASSERT_FALSE(address.isEmpty());
    BusApplication application(address);
    ASSERT_TRUE(application.connected());

    // A main thread that waits for the registry stands still for the whole stop; a busy machine
    // can hold up a turn for a good part of a second, which must not read as that. AT-SPI hands
    // the application's messages on from an idle source of GLib's loop, which a timer due at
    // every turn would starve: the meter's timer leaves turns free.
    constexpr std::chrono::milliseconds delay(4000);
    MainLoopPauses pauses(50);
    const quint64 before = accessibility.eventsHeard();
    {
        StoppedProcess stopped(registry);
        stopped.resumeAfter(delay);
        pauses.start();
        contact.send(application);
        // Messages of one application are taken in in order: once this event is heard, what the
        // application sent before it has been handled.
        application.event(windowPath, "StateChanged", "focused", 0);
        EXPECT_EVENTUALLY(accessibility.eventsHeard() > before);
        EXPECT_EVENTUALLY(stopped.resumed());
        const int turnsNow = pauses.turns();
        EXPECT_EVENTUALLY(pauses.turns() > turnsNow);
        pauses.stop();
    }
    EXPECT_LT(pauses.longestMs(), delay.count() / 2) << "the main loop stood still while the registry was stopped";
}

INSTANTIATE_TEST_SUITE_P(FirstContacts, X11RegistryFirstContact,
                         ::testing::Range(0, int(std::size(firstContacts))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(firstContacts[info.param].name);
                         });

} // namespace

#endif // QUORBEL_HAVE_X11
