#pragma once

#include <QObject>
#include <QString>
#include <optional>

// The program's three global shortcuts: open launcher, translate-and-replace, proofread.
class ShortcutManager : public QObject {
    Q_OBJECT
public:
    // A recorded shortcut: a key plus modifier flags.
    struct Shortcut {
        int keyCode = 0;
        quint64 modifierFlags = 0;
        bool operator==(const Shortcut&) const = default;
    };

    static ShortcutManager& shared();

    // Reads the recorded shortcuts and registers their key-down handlers. Registration
    // happens once per process: a second call does not add a second set of handlers.
    void setup();
    bool isSetUp() const { return m_isSetUp; }

    // The open-launcher action (also run by the global shortcut).
    static void openLauncherHandler();

    std::optional<Shortcut> openLauncherShortcut() const { return m_openLauncherShortcut; }
    std::optional<Shortcut> translateAndReplaceShortcut() const { return m_translateAndReplaceShortcut; }
    std::optional<Shortcut> proofreadShortcut() const { return m_proofreadShortcut; }

Q_SIGNALS:
    void openLauncherShortcutChanged();

private:
    ShortcutManager() = default;
    std::optional<Shortcut> m_openLauncherShortcut;
    std::optional<Shortcut> m_translateAndReplaceShortcut;
    std::optional<Shortcut> m_proofreadShortcut;
    bool m_isSetUp = false;
};
