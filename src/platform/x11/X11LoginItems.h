#pragma once

#include "platform/LoginItems.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform::x11 {

// Launch at login as XDG autostart entries. The desktop starts, at login, every entry of the
// user's autostart folder and of the system's (XDG_CONFIG_DIRS), a user entry hiding a system
// one of the same file name, and skips entries marked `Hidden=true` or
// `X-GNOME-Autostart-enabled=false`. An entry is the program's when its Exec line starts the
// program, whatever the entry's file name (a packager's or the user's own entry counts).
//
// Exec lines come from files anyone may have written: they are only read and compared with
// the program's path, never run or handed to a shell.
class X11LoginItems final : public LoginItems {
public:
    struct Folders {
        QString user;       // written here
        QStringList system; // read only, most important first
    };
    // ~/.config/autostart (XDG_CONFIG_HOME) and each of XDG_CONFIG_DIRS (/etc/xdg) + /autostart.
    static Folders defaultFolders();

    // Deletes one entry file; true when it is gone. A test hands one that fails, which file
    // permissions cannot make happen where the tests run as root.
    using FileRemover = std::function<bool(const QString& path)>;

    X11LoginItems();
    // No remover: the file system's own removal.
    explicit X11LoginItems(Folders folders, FileRemover removeFile = {});

    bool isEnabled() override;
    // Whether an entry the desktop starts runs the program.
    bool contains(const QString& programPath) override;
    // Writes the program's own entry (replacing a disabled one of that name).
    bool add(const QString& programPath) override;
    // Removes the user's entries of the program, and hides each system entry of the program
    // with a user entry of the same name holding Hidden=true (rewriting a user entry that
    // overrides one rather than removing it).
    bool remove(const QString& programPath) override;

    const Folders& folders() const { return m_folders; }
    // The program's own entry: <user folder>/<bundle identifier>.desktop.
    QString ownEntryPath() const;
    // The same in the default user folder.
    static QString entryPath();

    // The program path an entry's Exec line starts, with the desktop-entry quoting undone.
    static QString programOfExec(const QString& exec);
    // An Exec value starting `programPath`, quoted so that spaces and quotes survive.
    static QString execFor(const QString& programPath);

    // What is read of one entry file ("[Desktop Entry]" group only).
    struct Entry {
        QString exec;          // raw value, unescaped only by programOfExec
        bool hidden = false;   // Hidden=true
        bool disabled = false; // X-GNOME-Autostart-enabled=false
        bool startsAtLogin() const { return !hidden && !disabled; }
    };
    // None when the file cannot be read or holds no desktop entry.
    static std::optional<Entry> readEntry(const QString& path);
    // Whether an Exec line starts the program: the same path, the same file reached another
    // way (a link), or a bare name that the search path resolves to it.
    static bool execRuns(const QString& exec, const QString& programPath);

private:
    bool writeEntry(const QString& path, const QString& programPath, bool hidden) const;

    Folders m_folders;
    FileRemover m_removeFile;
};

} // namespace platform::x11
