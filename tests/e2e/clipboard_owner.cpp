// Another application with text on the clipboard, as after a copy in a text editor: owns the
// CLIPBOARD selection with the text given and answers every request for it from its event loop.
// Prints "owned" once it holds the selection. Stopped (SIGSTOP), it keeps the selection and
// answers nothing, as an application that hangs.
// Usage: clipboard_owner <text>
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(arguments.at(1));
    if (!clipboard->ownsClipboard())
        return 1;
    std::puts("owned");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
