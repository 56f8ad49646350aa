#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/Log.h"
#include "core/Network.h"
#include "core/Resources.h"
#include "support/HighlightClock.h"

// Sanitizer defaults of the test programs (the environment can still override them): Qt's
// network and TLS stacks keep caches alive past the end of main, which LeakSanitizer would
// report from every test that made a request; memory errors and undefined behaviour still
// end the test.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Every test program runs inside one QApplication (widgets need it; timers and
// network replies need its event loop). QStandardPaths' test mode keeps tests
// away from the developer's real settings and caches.
int main(int argc, char** argv)
{
    // A home of its own for each test process: settings, caches and user
    // defaults written by one test never leak into another run.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toUtf8());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(var);
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorbelTests"));
    QApplication::setApplicationName(QStringLiteral("quorbel-tests"));
    quorbel::initResources();
    // Each test reads the lines it caused, not lines kept from before its log capture.
    Log::setKeepsEarlyLines(false);
    // What a test sees of highlighted code never depends on how fast the machine is: the
    // highlighter's time budget is read from a clock that stands still (tests of the budget
    // tick one of their own).
    SyntaxHighlighter::setClockForTesting(TickingHighlightClock::standingStill);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The network managers (the shared one, the services') go while the application exists:
    // torn down with it, they close their cached TLS connections without one, which Qt
    // reports as warnings at the end of every test program that made a request.
    network::releaseManagers();
    return result;
}
