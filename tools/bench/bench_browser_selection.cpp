// Selection made in a browser → selection context published, on the X11 backend, against the
// local page the whole-program test uses (tests/e2e/pages/selection.html): words selected by
// double click (timed from the second button release) and characters of the textarea selected
// with Shift and the arrow keys, typed at once as a user does (timed from the Shift release).
// Prints the median and the 95th percentile of each, what was published instead in a round
// whose selection was not, and the AT-SPI calls of a keyboard selection (from the Shift press,
// so with the arrow keys' own reads, to the selection published); then words selected by a drag
// (timed from the release), and words of the textarea dragged over. --no-accessibility starts
// Firefox with its accessibility off, as one started before the desktop's accessibility was on
// shows itself: its selections are read by a simulated Copy. --started-first starts Firefox
// before the program, its textarea focused before the program listens (so no focus event ever
// tells it), on a desktop whose accessibility the program turns on as it starts (as on its first
// run: Firefox then turns its own on late, and knows neither the focus nor the caret), or with
// --accessibility-on too, on one where it is on already (as where the program ran before): the
// keyboard selections and the drags in the textarea are measured. Usage, inside the tests'
// session:
//   tests/e2e/x11_session.sh <build>/tools/bench/bench_browser_selection [firefox|chromium] [--busy]
//     [--no-accessibility] [--started-first [--accessibility-on]]
// QUORBEL_BENCH_LOG=<file> keeps the program's log, debug lines included, in that file.
// (a Release build without sanitizers gives meaningful figures).
#ifdef QUORBEL_HAVE_X11
#include "accessibility/TextSelectionManager.h"
#include "core/Log.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "AtspiCallCounter.h"
#include "XRoundTripCounter.h"
#include "XTestUser.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Figures {
    QList<double> latencies;
    int missed = 0;
    void print(const char* what) const
    {
        if (latencies.isEmpty()) {
            std::printf("%s: none published (%d missed)\n", what, missed);
            return;
        }
        QList<double> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        const double p95 = sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(sorted.size() * 0.95)));
        std::printf("%s, %lld selections (%d missed):\n  median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms "
                    "(goal: p95 under 50 ms)\n",
                    what, static_cast<long long>(sorted.size()), missed, sorted.at(sorted.size() / 2), p95,
                    sorted.first(), sorted.last());
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    if (const QString log = qEnvironmentVariable("QUORBEL_BENCH_LOG"); !log.isEmpty()) {
        Log::addFileDestination(log);
        Log::setMinimumLevel(Log::Level::debug);
    }
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // --busy: the program is busy while the user double-clicks, and handles the first click
    // only once the second press is in (as under load, or while it draws a streaming answer).
    const bool busy = arguments.contains(QStringLiteral("--busy"));
    const bool withoutAccessibility = arguments.contains(QStringLiteral("--no-accessibility"));
    const bool startedFirst = arguments.contains(QStringLiteral("--started-first"));
    const bool accessibilityOnBefore = arguments.contains(QStringLiteral("--accessibility-on"));
    QString browser = QStringLiteral("firefox");
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1String("--")))
            browser = argument;
    }
    if (startedFirst && browser != QLatin1String("firefox")) {
        std::fprintf(stderr, "--started-first is for Firefox\n");
        return 2;
    }
    if (startedFirst && accessibilityOnBefore) {
        // As on a desktop where the program ran before: its accessibility support stays on.
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        if (QDBusConnection::sessionBus().call(enable).type() != QDBusMessage::ReplyMessage) {
            std::fprintf(stderr, "the desktop's accessibility support could not be turned on\n");
            return 2;
        }
    } else if (!startedFirst && !installX11DesktopWithAccessibility()) {
        return 2;
    }
    XTestUser user;
    if (!user.ok())
        return 2;

    QTemporaryDir directory;
    const QString page = QStringLiteral(QUORBEL_SELECTION_PAGE);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (browser == QLatin1String("firefox")) {
        // A profile that opens nothing but the page and asks nothing of the network.
        QFile prefs(directory.filePath(QStringLiteral("user.js")));
        if (!prefs.open(QIODevice::WriteOnly))
            return 2;
        for (const char* pref :
             {"browser.shell.checkDefaultBrowser\", false", "browser.startup.homepage_override.mstone\", \"ignore\"",
              "startup.homepage_welcome_url\", \"\"", "browser.aboutwelcome.enabled\", false",
              "datareporting.policy.dataSubmissionEnabled\", false", "toolkit.telemetry.reportingpolicy.firstRun\", false",
              "app.update.disabledForTesting\", true", "network.captive-portal-service.enabled\", false",
              "network.connectivity-service.enabled\", false", "extensions.update.enabled\", false",
              "browser.sessionstore.resume_from_crash\", false"})
            prefs.write(QByteArray("user_pref(\"") + pref + ");\n");
        prefs.close();
        if (withoutAccessibility) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("0"));
            process.setProcessEnvironment(environment);
        }
        process.start(QStringLiteral("firefox-esr"), {QStringLiteral("--kiosk"), QStringLiteral("--no-remote"),
                                                      QStringLiteral("--profile"), directory.path(),
                                                      QStringLiteral("file://") + page});
    } else if (browser == QLatin1String("chromium")) {
        process.start(QStringLiteral("chromium"),
                      {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                       QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                       QStringLiteral("--disable-sync"), QStringLiteral("--password-store=basic"),
                       QStringLiteral("--user-data-dir=") + directory.path(),
                       QStringLiteral("--force-renderer-accessibility"), QStringLiteral("--kiosk"),
                       QStringLiteral("file://") + page});
    } else {
        std::fprintf(stderr, "usage: bench_browser_selection [firefox|chromium] [--busy] [--no-accessibility]\n");
        return 2;
    }
    // Asked again until the page's window is there: a browser's short-lived start-up windows
    // can vanish while xdotool walks the window tree, which ends that search with an X error.
    bool shown = false;
    for (QElapsedTimer waited; !shown && (!waited.isValid() || waited.elapsed() < 60000);) {
        if (!waited.isValid())
            waited.start();
        shown = QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("QuorbelPage"), QStringLiteral("windowactivate"),
                                   QStringLiteral("--sync")})
                == 0;
        if (!shown)
            QThread::msleep(250);
    }
    if (!shown) {
        std::fprintf(stderr, "the browser did not show the page\n");
        return 2;
    }
    if (startedFirst) {
        // The page laid out, the textarea takes the focus, and the focus settles before the
        // program starts listening.
        runFor(3000);
        user.moveTo(600, 300);
        user.button(true);
        user.button(false);
        runFor(2000);
        if (!installX11DesktopWithAccessibility())
            return 2;
    }

    TextSelectionManager& selection = TextSelectionManager::shared();
    QString expected;
    std::optional<qint64> publishedAt;
    QStringList published; // the texts published since the round began, for a missed round
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&selection, &TextSelectionManager::selectedTextContextChanged,
                     [&](const std::optional<SelectedTextContext>& context) {
                         if (!context)
                             published << QStringLiteral("none");
                         else if (!context->text)
                             published << QStringLiteral("no text");
                         else
                             published << QLatin1Char('"') + *context->text + QLatin1Char('"');
                         if (context && context->text == expected && !publishedAt)
                             publishedAt = clock.nsecsElapsed();
                     });
    selection.installSelectionMonitor();
    const auto await = [&](qint64 sentAt, Figures& figures, int timeoutMs) {
        QElapsedTimer wait;
        wait.start();
        while (!publishedAt && wait.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (publishedAt) {
            figures.latencies.append(double(*publishedAt - sentAt) / 1e6);
        } else {
            ++figures.missed;
            std::fprintf(stderr, "missed \"%s\"; published since the round began: %s\n", qPrintable(expected),
                         qPrintable(published.join(QStringLiteral(", "))));
        }
        published.clear();
        return publishedAt.has_value();
    };
    const auto doubleClick = [&](int x, int y) {
        published.clear();
        user.moveTo(x, y);
        runFor(50);
        user.button(true);
        user.button(false);
        if (busy)
            QThread::msleep(80);
        else
            runFor(80);
        user.button(true);
        runFor(10);
        publishedAt.reset();
        const qint64 sentAt = clock.nsecsElapsed();
        user.button(false);
        return sentAt;
    };

    // The page's words: 32 px DejaVu Sans Mono from x = 40, 19.27 px a character; "bravo" on
    // the first line (y 40..78), "foxtrot" on the second (y 100..138), the textarea from y 200.
    // The browser shows its window before its page is shown to accessibility (started first,
    // it has long done so, and a click on the page's words would move the focus there).
    Figures warmUp;
    expected = QStringLiteral("bravo");
    bool ready = startedFirst;
    for (int attempt = 0; attempt < 60 && !ready; ++attempt) {
        ready = await(doubleClick(200, 60), warmUp, 2000);
        if (!ready) {
            user.moveTo(700, 600);
            user.button(true);
            user.button(false);
            runFor(500);
        }
    }
    if (!ready) {
        std::fprintf(stderr, "the page's words were never read\n");
        return 1;
    }

    Figures mouse;
    const int rounds = 40;
    for (int i = 0; i < rounds && !startedFirst; ++i) {
        const bool first = i % 2 == 0;
        expected = first ? QStringLiteral("foxtrot") : QStringLiteral("bravo");
        await(doubleClick(200, first ? 120 : 60), mouse, 3000);
        runFor(150);
    }

    Figures keyboard;
    QList<QMap<QString, int>> counted; // the keyboard rounds' AT-SPI calls
    QList<int> xRoundTrips;            // and their round trips to the X server
    // Into the textarea ("india juliet kilo lima"), at its start.
    user.moveTo(600, 230);
    user.button(true);
    user.button(false);
    runFor(300);
    for (int i = 0; i < rounds; ++i) {
        const int length = 2 + i % 4;
        expected = QStringLiteral("india juliet").left(length);
        user.key(XK_Control_L, true);
        user.tap(XK_Home);
        user.key(XK_Control_L, false);
        runFor(150);
        AtspiCallCounter::mark();
        XRoundTripCounter::mark();
        user.key(XK_Shift_L, true);
        for (int step = 0; step < length; ++step)
            user.tap(XK_Right);
        publishedAt.reset();
        const qint64 sentAt = clock.nsecsElapsed();
        user.key(XK_Shift_L, false);
        if (await(sentAt, keyboard, 5000)) {
            counted.append(AtspiCallCounter::take());
            xRoundTrips.append(XRoundTripCounter::take());
        }
        runFor(150);
    }

    // A drag from `from` to `to` on line `y`, timed from the release.
    const auto drag = [&](int from, int to, int y, Figures& figures) {
        published.clear();
        user.moveTo(from, y);
        runFor(50);
        user.button(true);
        for (int step = 1; step <= 8; ++step) {
            runFor(20);
            user.moveTo(from + (to - from) * step / 8, y);
        }
        runFor(60);
        publishedAt.reset();
        const qint64 sentAt = clock.nsecsElapsed();
        user.button(false);
        await(sentAt, figures, 5000);
        runFor(150);
    };

    // The textarea's text dragged over to beyond its end, from the first word or from the
    // space before "juliet" (so the drag starts on no character's edge). A click after the text
    // first: a drag that starts inside a selection would move the selected text.
    Figures textareaDragged;
    for (int i = 0; i < rounds; ++i) {
        const bool first = i % 2 == 0;
        expected = first ? QStringLiteral("juliet kilo lima") : QStringLiteral("india juliet kilo lima");
        user.moveTo(800, 228);
        user.button(true);
        user.button(false);
        runFor(300);
        drag(first ? 152 : 42, 560, 228, textareaDragged);
    }

    // Words dragged over: "bravo charlie" on the first line, "foxtrot golf" on the second, each
    // from the left edge of its first character to the right half of its last.
    Figures dragged;
    const auto xOf = [](int character) { return int(40 + character * 19.27); };
    for (int i = 0; i < rounds && !startedFirst; ++i) {
        const bool first = i % 2 == 0;
        expected = first ? QStringLiteral("bravo charlie") : QStringLiteral("foxtrot golf");
        drag(first ? xOf(6) + 1 : xOf(5) + 1, first ? xOf(19) - 2 : xOf(17) - 2, first ? 60 : 120, dragged);
    }

    process.kill();
    process.waitForFinished(3000);
    const QByteArray name = browser.toUtf8()
        + (startedFirst ? (accessibilityOnBefore ? " started first, accessibility on" : " started first") : "");
    if (!startedFirst)
        mouse.print(("double click in " + name + " -> context published").constData());
    keyboard.print(("Shift+arrows in " + name + "'s textarea -> context published").constData());
    textareaDragged.print(("drag in " + name + "'s textarea -> context published").constData());
    if (!startedFirst)
        dragged.print(("drag in " + name + " -> context published").constData());
    if (!counted.isEmpty()) {
        AtspiCallCounter::printSummary(counted, "the Shift press");
        std::sort(xRoundTrips.begin(), xRoundTrips.end());
        std::printf("X server round trips from the Shift press to the context: median %d, min %d, max %d\n",
                    xRoundTrips.at(xRoundTrips.size() / 2), xRoundTrips.first(), xRoundTrips.last());
    }
    return 0;
}
#else
#include <cstdio>
int main()
{
    std::fprintf(stderr, "built without the X11 desktop backend\n");
    return 2;
}
#endif
