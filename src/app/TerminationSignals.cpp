#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::function<void(int)>* libraryExitWork = nullptr; // never freed: exit() may come at any time
std::atomic_flag libraryExitStarted = ATOMIC_FLAG_INIT;

void onLibraryExit(int exitCode, void*)
{
    // Once: the last work may itself end up in exit() (a write to a display that is gone).
    if (!libraryExitStarted.test_and_set() && libraryExitWork && *libraryExitWork)
        (*libraryExitWork)(exitCode);
    std::_Exit(exitCode);
}

void onSignal(int signalNumber)
{
    // Only async-signal-safe work: hand the number to the event loop.
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

void TerminationSignals::installHandlers()
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void TerminationSignals::catchLibraryExits(std::function<void(int)> lastWork)
{
    const bool first = libraryExitWork == nullptr;
    if (first)
        libraryExitWork = new std::function<void(int)>;
    *libraryExitWork = std::move(lastWork);
    // exit() runs its handlers and the static destructors in the reverse order of their
    // registration, so this one comes before those of every static object made until now.
    if (first)
        ::on_exit(&onLibraryExit, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    installHandlers();
    if (signalPipe[0] < 0)
        return;
    // A signal that came before the event loop ran is still in the pipe and is read on the
    // loop's first turn.
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            Q_EMIT terminationRequested(static_cast<unsigned char>(byte));
    });
}

// The handlers stay installed: a second stop while the program winds down changes nothing
// (the byte waits in the pipe, unread), where the default action would end it half way.
TerminationSignals::~TerminationSignals() = default;
