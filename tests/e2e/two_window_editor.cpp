// A plain Qt text editor with two windows in one process, for the whole-program tests: both
// hold "hello world"; the second opens a moment after the first (the newer window). Each
// change of either text or selection is written at once to the file given, as one JSON object
// {"QuorbelOne": text, "QuorbelTwo": text, "QuorbelOneSelection": selected text,
// "QuorbelTwoSelection": selected text}, so the test reads back both windows.
// Usage: two_window_editor <file>   (window titles "QuorbelOne" and "QuorbelTwo")
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

#include <array>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QApplication application(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::array<QPlainTextEdit, 2> editors;
    const auto save = [&editors, &path] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QJsonDocument(QJsonObject{{"QuorbelOne", editors[0].toPlainText()},
                                             {"QuorbelTwo", editors[1].toPlainText()},
                                             {"QuorbelOneSelection", editors[0].textCursor().selectedText()},
                                             {"QuorbelTwoSelection", editors[1].textCursor().selectedText()}})
                       .toJson(QJsonDocument::Compact));
        file.commit();
    };
    const char* const titles[] = {"QuorbelOne", "QuorbelTwo"};
    for (int i = 0; i < 2; ++i) {
        QPlainTextEdit& editor = editors[size_t(i)];
        editor.setWindowTitle(QString::fromLatin1(titles[i]));
        editor.setPlainText(QStringLiteral("hello world"));
        editor.resize(420, 200);
        editor.move(60 + 480 * i, 420);
        QObject::connect(&editor, &QPlainTextEdit::textChanged, save);
        QObject::connect(&editor, &QPlainTextEdit::selectionChanged, save);
    }
    save();
    editors[0].show();
    QTimer::singleShot(500, [&editors] { editors[1].show(); });
    return application.exec();
}
