#pragma once

#include <QObject>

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

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
