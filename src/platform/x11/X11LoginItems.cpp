#include "platform/x11/X11LoginItems.h"

#include "core/Constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>

#include <map>

namespace platform::x11 {

namespace {
// Entries are a few lines; anything larger is not one the desktop would start either.
constexpr qint64 maximumEntrySize = 64 * 1024;

QString autostartFolder(const QString& configFolder)
{
    return QDir(configFolder).filePath(QStringLiteral("autostart"));
}

QString ownEntryFileName()
{
    return appBundleIdentifier() + QStringLiteral(".desktop");
}

// The entry files of one folder, by file name.
QStringList entryFileNames(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name);
}
} // namespace

X11LoginItems::Folders X11LoginItems::defaultFolders()
{
    Folders folders;
    folders.user = autostartFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // The user's folder comes first in Qt's list; the rest are XDG_CONFIG_DIRS in order.
    QStringList configFolders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!configFolders.isEmpty())
        configFolders.removeFirst();
    for (const QString& folder : std::as_const(configFolders))
        folders.system << autostartFolder(folder);
    return folders;
}

X11LoginItems::X11LoginItems() : X11LoginItems(defaultFolders()) {}

X11LoginItems::X11LoginItems(Folders folders, FileRemover removeFile)
    : m_folders(std::move(folders))
    , m_removeFile(removeFile ? std::move(removeFile) : [](const QString& path) { return QFile::remove(path); })
{
}

QString X11LoginItems::ownEntryPath() const
{
    return QDir(m_folders.user).filePath(ownEntryFileName());
}

QString X11LoginItems::entryPath()
{
    return X11LoginItems().ownEntryPath();
}

QString X11LoginItems::execFor(const QString& programPath)
{
    // Argument quoting of the desktop entry format, then its string escapes.
    QString argument = programPath;
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString quoted = QStringLiteral("\"");
    for (const QChar c : std::as_const(argument)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    QString escaped;
    for (const QChar c : std::as_const(quoted)) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString X11LoginItems::programOfExec(const QString& exec)
{
    // The string escapes first. Other writers often put a quoting escape (\") in the value
    // without escaping its backslash; an escape the string rules don't know keeps its
    // backslash, so the argument quoting below still sees it.
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            if (next == QLatin1Char('s'))
                value += QChar(u' ');
            else if (next == QLatin1Char('n'))
                value += QChar(u'\n');
            else if (next == QLatin1Char('t'))
                value += QChar(u'\t');
            else if (next == QLatin1Char('r'))
                value += QChar(u'\r');
            else if (next == QLatin1Char('\\'))
                value += next;
            else
                value += QLatin1Char('\\') + next;
        } else {
            value += exec[i];
        }
    }
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < value.size(); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
                program += value[++i];
            } else if (value[i] == QLatin1Char('"')) {
                break;
            } else {
                program += value[i];
            }
        }
    } else {
        program = value.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

std::optional<X11LoginItems::Entry> X11LoginItems::readEntry(const QString& path)
{
    QFile file(path);
    if (file.size() > maximumEntrySize || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool inEntry = false, seen = false;
    Entry entry;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            seen = seen || inEntry;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        // Spaces around the '=' are not part of the key or the value.
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            entry.disabled = value == QLatin1String("false");
    }
    if (!seen)
        return std::nullopt;
    return entry;
}

bool X11LoginItems::execRuns(const QString& exec, const QString& programPath)
{
    QString program = programOfExec(exec);
    if (program.isEmpty() || programPath.isEmpty())
        return false;
    if (program == programPath)
        return true;
    // A bare name is looked up on the search path, as the session starting it would.
    if (!program.contains(QLatin1Char('/'))) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty())
            return false;
    }
    const QString canonical = QFileInfo(program).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(programPath).canonicalFilePath();
}

bool X11LoginItems::isEnabled()
{
    return contains(QCoreApplication::applicationFilePath());
}

bool X11LoginItems::contains(const QString& programPath)
{
    // The entry of each file name that the desktop reads: the user's before the system's,
    // the first system folder before the later ones.
    std::map<QString, QString> effective;
    for (const QString& name : entryFileNames(m_folders.user))
        effective.emplace(name, QDir(m_folders.user).filePath(name));
    for (const QString& folder : m_folders.system) {
        for (const QString& name : entryFileNames(folder))
            effective.emplace(name, QDir(folder).filePath(name));
    }
    for (const auto& [name, path] : effective) {
        const auto entry = readEntry(path);
        if (entry && entry->startsAtLogin() && execRuns(entry->exec, programPath))
            return true;
    }
    return false;
}

bool X11LoginItems::writeEntry(const QString& path, const QString& programPath, bool hidden) const
{
    if (!QDir().mkpath(m_folders.user))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QString name = QGuiApplication::applicationDisplayName();
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(name, execFor(programPath));
    entry += hidden ? QStringLiteral("Hidden=true\n") : QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    file.write(entry.toUtf8());
    return file.commit();
}

bool X11LoginItems::add(const QString& programPath)
{
    if (programPath.isEmpty() || contains(programPath))
        return false;
    // Replaces a disabled entry of the program under this name (or one hiding a system entry
    // of the same name), which the user's switch now overrules.
    return writeEntry(ownEntryPath(), programPath, false) && contains(programPath);
}

bool X11LoginItems::remove(const QString& programPath)
{
    if (!contains(programPath))
        return false;
    bool ok = true;
    const QStringList userNames = entryFileNames(m_folders.user);
    // The system entry each file name stands for, before any user entry overrides it.
    const auto systemEntry = [this](const QString& name) -> std::optional<Entry> {
        for (const QString& folder : m_folders.system) {
            if (QFileInfo::exists(QDir(folder).filePath(name)))
                return readEntry(QDir(folder).filePath(name));
        }
        return std::nullopt;
    };
    const auto systemStartsProgram = [&](const QString& name) {
        const auto entry = systemEntry(name);
        return entry && entry->startsAtLogin() && execRuns(entry->exec, programPath);
    };
    for (const QString& name : userNames) {
        const QString path = QDir(m_folders.user).filePath(name);
        const auto entry = readEntry(path);
        if (!entry || !execRuns(entry->exec, programPath))
            continue;
        if (systemStartsProgram(name)) {
            // Removing it would bring the system entry back.
            if (entry->startsAtLogin())
                ok = writeEntry(path, programPath, true) && ok;
        } else {
            ok = m_removeFile(path) && ok;
        }
    }
    QStringList hidden = userNames;
    for (const QString& folder : m_folders.system) {
        for (const QString& name : entryFileNames(folder)) {
            if (hidden.contains(name) || !systemStartsProgram(name))
                continue;
            hidden << name;
            ok = writeEntry(QDir(m_folders.user).filePath(name), programPath, true) && ok;
        }
    }
    return ok && !contains(programPath);
}

} // namespace platform::x11
