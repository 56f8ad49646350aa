#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C in a terminal) into an
// orderly quit of the event loop, so that the program's termination work runs.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Catches the signals from here on and keeps them until an object of this class reads them
    // in the event loop. Called first thing at start-up, so a stop that comes while the program
    // is still starting ends it cleanly too instead of killing it half built.
    static void installHandlers();
    // Libraries may end the process themselves: Qt's X11 plugin and Xlib call exit() when the
    // connection to the X server breaks. exit() would run the destructors of static objects while
    // the event loop and the objects on its stack still live, and anything still running would
    // call into them half destroyed. From here on such an exit runs `lastWork` (with the
    // library's exit code) and ends the process at once with that code. The program's own way out
    // never calls exit().
    static void catchLibraryExits(std::function<void(int exitCode)> lastWork);

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
