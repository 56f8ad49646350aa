// Selection made in a real application → selection context published, on the X11 backend:
// zenity's text view (GTK, read through AT-SPI), 50 keyboard selections (Shift held, arrows,
// Shift released), timed from the moment the Shift release is sent to the X server to the
// moment the context with the text is published. Prints the median and the 95th percentile,
// and the AT-SPI calls (round trips) one selection costs, by interface and member.
// Needs a desktop session with the accessibility bus; run it inside the tests' session:
//   tests/e2e/x11_session.sh <build>/tools/bench/bench_x11_selection
// (a Release build without sanitizers gives meaningful figures).
#ifdef QUORBEL_HAVE_X11
#include "AtspiCallCounter.h"
#include "accessibility/TextSelectionManager.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "XTestUser.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    if (!installX11DesktopWithAccessibility())
        return 2;
    XTestUser keyboard;
    if (!keyboard.ok())
        return 2;

    QTemporaryDir directory;
    QFile input(directory.filePath(QStringLiteral("input.txt")));
    if (!input.open(QIODevice::WriteOnly))
        return 2;
    for (int line = 0; line < 20; ++line)
        input.write("The quick brown fox jumps over the lazy dog.\n");
    input.close();
    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                            QStringLiteral("--title=QuorbelBench"), QStringLiteral("--filename"),
                                            input.fileName()});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                  QStringLiteral("--name"), QStringLiteral("QuorbelBench"),
                                                  QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    runFor(800);

    TextSelectionManager& selection = TextSelectionManager::shared();
    std::optional<qint64> publishedAt;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&selection, &TextSelectionManager::selectedTextContextChanged,
                     [&](const std::optional<SelectedTextContext>& context) {
                         if (context && context->text && !context->text->isEmpty() && !publishedAt)
                             publishedAt = clock.nsecsElapsed();
                     });
    selection.installSelectionMonitor();

    QList<double> latencies;
    QList<QMap<QString, int>> counted;
    const int selections = 50;
    int failures = 0;
    keyboard.key(XK_Control_L, true);
    keyboard.tap(XK_Home);
    keyboard.key(XK_Control_L, false);
    runFor(100);
    for (int i = 0; i < selections; ++i) {
        // Collapse the last selection on another line, select a few characters, let Shift go.
        keyboard.key(XK_Control_L, true);
        keyboard.tap(XK_Home);
        keyboard.key(XK_Control_L, false);
        for (int line = 0; line < i % 15; ++line)
            keyboard.tap(XK_Down);
        keyboard.key(XK_Shift_L, true);
        for (int step = 0; step < 4 + i % 5; ++step)
            keyboard.tap(XK_Right);
        runFor(60); // the arrow keys' own focus contexts come and go first
        publishedAt.reset();
        AtspiCallCounter::mark();
        const qint64 sentAt = clock.nsecsElapsed();
        keyboard.key(XK_Shift_L, false);
        QElapsedTimer wait;
        wait.start();
        while (!publishedAt && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (publishedAt) {
            latencies.append(double(*publishedAt - sentAt) / 1e6);
            counted.append(AtspiCallCounter::take());
        } else {
            ++failures;
            std::fprintf(stderr, "selection %d was not published\n", i + 1);
        }
        runFor(30);
    }
    zenity.kill();
    zenity.waitForFinished(2000);
    if (latencies.isEmpty()) {
        std::fprintf(stderr, "no selection was published\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.at(latencies.size() / 2);
    const double p95 = latencies.at(std::min<qsizetype>(latencies.size() - 1, qsizetype(latencies.size() * 0.95)));
    std::printf("selection in zenity -> context published (AT-SPI path), %lld selections (%d missed):\n"
                "  median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms (goal: under 16 ms)\n",
                static_cast<long long>(latencies.size()), failures, median, p95, latencies.first(), latencies.last());
    AtspiCallCounter::printSummary(counted, "the Shift release");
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
