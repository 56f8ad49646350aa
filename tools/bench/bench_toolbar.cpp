// Selection made in a real application → floating toolbar mapped on screen, on the X11
// backend: zenity's text view (GTK, read through AT-SPI), 50 keyboard selections (Shift held,
// arrows, Shift released), timed from the moment the Shift release is sent to the X server to
// the moment the toolbar's window is exposed, beside the time to the selection context, so
// the toolbar's own share shows. Prints the median and the 95th percentile of each.
// --editor focuswriter selects in FocusWriter (a Qt 6 editor) instead; --drag selects by
// dragging the pointer over the text (timed from the release) instead of with the keyboard.
// Needs a desktop session with the accessibility bus; run it inside the tests' session:
//   tests/e2e/x11_session.sh <build>/tools/bench/bench_toolbar [--editor zenity|focuswriter] [--drag]
// (a Release build without sanitizers gives meaningful figures).
#ifdef QUORBEL_HAVE_X11
#include "accessibility/TextSelectionManager.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "EditorSelections.h"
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

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool byDrag = arguments.contains(QStringLiteral("--drag"));
    const qsizetype editorAt = arguments.indexOf(QStringLiteral("--editor"));
    const QString which = editorAt >= 0 ? arguments.value(editorAt + 1) : QStringLiteral("zenity");
    QTemporaryDir directory;
    editorbench::Editor editor;
    if (!editor.start(which, directory.path())) {
        std::fprintf(stderr, "%s did not open a window\n", qPrintable(which));
        return 2;
    }
    editor.activate();
    runFor(800);
    // Drags start on the text's second line, a third into the window, and end on its fourth.
    const QRect frame = editor.geometry();
    const int lineHeight = which == QLatin1String("focuswriter") ? 30 : 18;
    const QPoint dragFrom(frame.x() + frame.width() / 3, frame.y() + 60 + lineHeight);

    QElapsedTimer clock;
    clock.start();
    editorbench::ToolbarRounds rounds(keyboard, clock);
    TextSelectionManager::shared().installSelectionMonitor();

    QList<double> toContext;
    QList<double> toToolbar;
    QList<double> toolbarShare;
    const int selections = 50;
    int failures = 0;
    for (int i = 0; i < selections; ++i) {
        // Collapse the last selection (the toolbar hides), select a few characters, let Shift go.
        if (!rounds.collapse(i)) {
            ++failures;
            continue;
        }
        const editorbench::Selection selection =
            byDrag ? rounds.drag(dragFrom + QPoint(0, (i % 3) * lineHeight),
                                 dragFrom + QPoint(40 + (i % 5) * 12, (i % 3 + 2) * lineHeight))
                   : rounds.select(4 + i % 5);
        if (selection.published >= 0 && selection.exposed >= 0) {
            toContext.append(selection.published);
            toToolbar.append(selection.exposed);
            toolbarShare.append(selection.exposed - selection.published);
        } else {
            ++failures;
        }
        runFor(30);
    }
    if (toToolbar.isEmpty()) {
        std::fprintf(stderr, "the toolbar was never shown\n");
        return 1;
    }
    const Figures context = figures(toContext);
    const Figures mapped = figures(toToolbar);
    const Figures share = figures(toolbarShare);
    std::printf("%s in %s -> toolbar mapped (AT-SPI path), %lld selections (%d missed):\n"
                "  selection -> toolbar exposed:  median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms (goal: under 16 ms)\n"
                "  selection -> context published: median %.2f ms, p95 %.2f ms\n"
                "  context -> toolbar exposed:    median %.2f ms, p95 %.2f ms (the toolbar's own share)\n",
                byDrag ? "drag" : "keyboard selection", qPrintable(which), static_cast<long long>(toToolbar.size()), failures, mapped.median, mapped.p95, mapped.min, mapped.max,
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
