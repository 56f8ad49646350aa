// Selection made in a real application → floating toolbar mapped on screen, on the X11
// backend: zenity's text view (GTK, read through AT-SPI), 50 keyboard selections (Shift held,
// arrows, Shift released), timed from the moment the Shift release is sent to the X server to
// the moment the toolbar's window is exposed, beside the time to the selection context, so
// the toolbar's own share shows. Prints the median and the 95th percentile of each.
// Needs a desktop session with the accessibility bus; run it inside the tests' session:
//   tests/e2e/x11_session.sh <build>/tools/bench/bench_toolbar
// (a Release build without sanitizers gives meaningful figures).
#ifdef QUORBEL_HAVE_X11
#include "accessibility/TextSelectionManager.h"
#include "platform/Platform.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/ToolbarManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "ExposeWatch.h"
#include "XTestUser.h"
// Xlib's event-type macro would shadow Qt's QEvent::Expose.
#undef Expose

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Figures {
    double median = 0;
    double p95 = 0;
    double min = 0;
    double max = 0;
};

Figures figures(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.at(values.size() / 2),
            values.at(std::min<qsizetype>(values.size() - 1, qsizetype(values.size() * 0.95))), values.first(),
            values.last()};
}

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

    QElapsedTimer clock;
    clock.start();
    // Connected before the toolbar exists, so that the moment of publishing is noted before the
    // toolbar's own handling of it (placing, showing and mapping the panel) runs: that handling
    // is the toolbar's share, not the reading's.
    TextSelectionManager& selection = TextSelectionManager::shared();
    std::optional<qint64> publishedAt;
    QObject::connect(&selection, &TextSelectionManager::selectedTextContextChanged,
                     [&](const std::optional<SelectedTextContext>& context) {
                         if (context && context->text && !context->text->isEmpty() && !publishedAt)
                             publishedAt = clock.nsecsElapsed();
                     });
    ToolbarManager& toolbar = ToolbarManager::shared();
    // The panel exists from the first showing on; make it now so its showings can be watched.
    PlainFloatingPanel* panel = toolbar.toolbarWindow();
    ExposeWatch exposed(clock);
    panel->installEventFilter(&exposed);
    selection.installSelectionMonitor();

    QList<double> toContext;
    QList<double> toToolbar;
    QList<double> toolbarShare;
    const int selections = 50;
    int failures = 0;
    for (int i = 0; i < selections; ++i) {
        // Collapse the last selection (the toolbar hides), select a few characters, let Shift go.
        keyboard.key(XK_Control_L, true);
        keyboard.tap(XK_Home);
        keyboard.key(XK_Control_L, false);
        for (int line = 0; line < i % 15; ++line)
            keyboard.tap(XK_Down);
        runFor(60);
        if (toolbar.isVisible()) {
            ++failures;
            continue;
        }
        keyboard.key(XK_Shift_L, true);
        for (int step = 0; step < 4 + i % 5; ++step)
            keyboard.tap(XK_Right);
        runFor(60); // the arrow keys' own focus contexts come and go first
        publishedAt.reset();
        exposed.exposedAt.reset();
        const qint64 sentAt = clock.nsecsElapsed();
        keyboard.key(XK_Shift_L, false);
        QElapsedTimer wait;
        wait.start();
        while (!exposed.exposedAt && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (publishedAt && exposed.exposedAt) {
            toContext.append(double(*publishedAt - sentAt) / 1e6);
            toToolbar.append(double(*exposed.exposedAt - sentAt) / 1e6);
            toolbarShare.append(double(*exposed.exposedAt - *publishedAt) / 1e6);
        } else {
            ++failures;
        }
        runFor(30);
    }
    zenity.kill();
    zenity.waitForFinished(2000);
    if (toToolbar.isEmpty()) {
        std::fprintf(stderr, "the toolbar was never shown\n");
        return 1;
    }
    const Figures context = figures(toContext);
    const Figures mapped = figures(toToolbar);
    const Figures share = figures(toolbarShare);
    std::printf("selection in zenity -> toolbar mapped (AT-SPI path), %lld selections (%d missed):\n"
                "  selection -> toolbar exposed:  median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms (goal: under 16 ms)\n"
                "  selection -> context published: median %.2f ms, p95 %.2f ms\n"
                "  context -> toolbar exposed:    median %.2f ms, p95 %.2f ms (the toolbar's own share)\n",
                static_cast<long long>(toToolbar.size()), failures, mapped.median, mapped.p95, mapped.min, mapped.max,
                context.median, context.p95, share.median, share.p95);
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
