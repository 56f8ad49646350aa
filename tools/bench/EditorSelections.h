#pragma once

// The user's editor and keyboard selections made in it, for the desktop benchmarks of the
// floating toolbar: a real editor (zenity's GTK text view, or FocusWriter, a Qt 6 editor) with
// a text of twenty lines, and selections made with Shift and the arrows through XTest, each
// timed from the Shift release to the selection context published and to the toolbar's window
// exposed. Needs an X server with XTest and the desktop's accessibility bus.

#include "accessibility/TextSelectionManager.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/ToolbarManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>

#include "ExposeWatch.h"
#include "XTestUser.h"

#include <optional>

namespace editorbench {

// The editor the user works in, started with a text of twenty lines and brought to the front.
class Editor {
public:
    bool start(const QString& which, const QString& folder)
    {
        QFile text(folder + QStringLiteral("/notes.txt"));
        if (!text.open(QIODevice::WriteOnly))
            return false;
        for (int line = 0; line < 20; ++line)
            text.write("The quick brown fox jumps over the lazy dog.\n");
        text.close();
        QStringList search{QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible")};
        if (which == QLatin1String("focuswriter")) {
            // FocusWriter keeps to one instance per user through a socket in the temporary
            // folder: one of its own keeps it from handing the file to another one.
            QDir(folder).mkdir(QStringLiteral("tmp"));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TMPDIR"), folder + QStringLiteral("/tmp"));
            m_process.setProcessEnvironment(environment);
            m_process.start(QStringLiteral("focuswriter"), {text.fileName()});
            search << QStringLiteral("--class") << QStringLiteral("focuswriter");
        } else {
            m_process.start(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                                       QStringLiteral("--title=QuorbelBench"),
                                                       QStringLiteral("--filename"), text.fileName()});
            search << QStringLiteral("--name") << QStringLiteral("QuorbelBench");
        }
        if (!m_process.waitForStarted(10000))
            return false;
        QProcess xdotool;
        xdotool.start(QStringLiteral("timeout"), QStringList{QStringLiteral("180"), QStringLiteral("xdotool")} + search);
        xdotool.waitForFinished(200000);
        m_window = QString::fromLatin1(xdotool.readAllStandardOutput()).split(u'\n').value(0).trimmed();
        return !m_window.isEmpty();
    }
    void activate() const
    {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
    }
    // The window's frame on the root window (as xdotool tells it); empty when it cannot tell.
    QRect geometry() const
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
        xdotool.waitForFinished(10000);
        QHash<QString, int> values;
        for (const QString& line : QString::fromLatin1(xdotool.readAllStandardOutput()).split(u'\n')) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0)
                values.insert(line.left(equals), line.mid(equals + 1).toInt());
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }
    ~Editor()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

private:
    QProcess m_process;
    QString m_window;
};

// One keyboard selection, timed from the Shift release to the toolbar's window exposed and to
// the selection context published.
struct Selection {
    double exposed = -1;
    double published = -1;
};

class ToolbarRounds {
public:
    ToolbarRounds(XTestUser& keyboard, QElapsedTimer& clock) : m_keyboard(keyboard), m_exposed(clock), m_clock(clock)
    {
        // Connected before the toolbar exists, so that the moment of publishing is noted before
        // the toolbar's own handling of it (placing, showing and mapping the panel) runs: that
        // handling is the toolbar's share, not the reading's. The panel is made now so that its
        // showings can be watched.
        QObject::connect(&TextSelectionManager::shared(), &TextSelectionManager::selectedTextContextChanged,
                         [this](const std::optional<SelectedTextContext>& context) {
                             if (context && context->text && !context->text->isEmpty() && !m_publishedAt)
                                 m_publishedAt = m_clock.nsecsElapsed();
                         });
        ToolbarManager::shared().toolbarWindow()->installEventFilter(&m_exposed);
    }

    // Moves the caret to the start of a line (the last selection collapses, the toolbar hides).
    // Returns whether the toolbar is hidden.
    bool collapse(int line)
    {
        m_keyboard.key(XK_Control_L, true);
        m_keyboard.tap(XK_Home);
        m_keyboard.key(XK_Control_L, false);
        for (int i = 0; i < line % 15; ++i)
            m_keyboard.tap(XK_Down);
        runFor(60);
        return !ToolbarManager::shared().isVisible();
    }

    // Shift held, a few arrows, Shift let go.
    Selection select(int length)
    {
        m_keyboard.key(XK_Shift_L, true);
        for (int step = 0; step < length; ++step)
            m_keyboard.tap(XK_Right);
        runFor(60); // the arrow keys' own focus contexts come and go first
        return timed([this] { m_keyboard.key(XK_Shift_L, false); });
    }

    // The pointer pressed at `from`, dragged to `to` in a few steps (over more than the
    // 100 ms a drag must last), let go; timed from the release.
    Selection drag(QPoint from, QPoint to)
    {
        m_keyboard.moveTo(from.x(), from.y());
        runFor(30);
        m_keyboard.button(true);
        const int steps = 8;
        for (int step = 1; step <= steps; ++step) {
            runFor(20);
            m_keyboard.moveTo(from.x() + (to.x() - from.x()) * step / steps, from.y() + (to.y() - from.y()) * step / steps);
        }
        runFor(60); // the drag's own events come and go first
        return timed([this] { m_keyboard.button(false); });
    }

private:
    template <class Input>
    Selection timed(Input input)
    {
        m_publishedAt.reset();
        m_exposed.exposedAt.reset();
        const qint64 sentAt = m_clock.nsecsElapsed();
        input();
        QElapsedTimer wait;
        wait.start();
        while (!m_exposed.exposedAt && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        Selection selection;
        if (m_exposed.exposedAt)
            selection.exposed = double(*m_exposed.exposedAt - sentAt) / 1e6;
        if (m_publishedAt)
            selection.published = double(*m_publishedAt - sentAt) / 1e6;
        return selection;
    }

    XTestUser& m_keyboard;
    ExposeWatch m_exposed;
    QElapsedTimer& m_clock;
    std::optional<qint64> m_publishedAt;
};

} // namespace editorbench
