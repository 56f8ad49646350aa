// A plain Qt text editor for the whole-program tests that becomes another application without
// changing its process id: on SIGUSR1 it executes itself again, showing the next text given.
// Its accessibility side (a new connection on the accessibility bus) is then another one under
// the same process id, as with an application restarted in place or a process id reused.
// Usage: reexec_editor <text> [next text ...]   (window title "QuorbelReexec: <text>")
// The title names the text because the new window can have the old one's window id: the X
// server gives a new client the lowest free client slot, which can be the one just freed.
#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

int wakeUp[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    (void)!write(wakeUp[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (pipe2(wakeUp, O_CLOEXEC) != 0)
        return 2;
    std::signal(SIGUSR1, onSignal);
    QApplication application(argc, argv);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("QuorbelReexec: ") + QString::fromUtf8(argv[1]));
    editor.setPlainText(QString::fromUtf8(argv[1]));
    editor.resize(420, 200);
    editor.show();

    QSocketNotifier notifier(wakeUp[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [argc, argv] {
        if (argc < 3)
            return;
        std::vector<char*> next{argv[0]};
        for (int i = 2; i < argc; ++i)
            next.push_back(argv[i]);
        next.push_back(nullptr);
        execv("/proc/self/exe", next.data());
        _exit(3);
    });
    return application.exec();
}
