#pragma once

#include "context/GlobalShortcutName.h"
#include "context/MenuKeyEquivalent.h"

#include <QObject>
#include <QString>
#include <optional>

// The program's three global shortcuts: open launcher, translate-and-replace, proofread.
class ShortcutManager : public QObject {
    Q_OBJECT
public:
    using Shortcut = GlobalShortcut;

    static ShortcutManager& shared();

    // Reads the recorded shortcuts and registers their key-down handlers. Registration
    // happens once per process: a later call only reads the shortcuts again.
    void setup();
    bool isSetUp() const { return m_isSetUp; }

    // The open-launcher action (also run by the global shortcut): asks for the launcher
    // through openLauncherRequested, which the program connects to the launcher panel.
    static void openLauncherHandler();

    // The launcher's shortcut as the menu shows it; set by setup and by the shortcut
    // recorders. Every write is published and nothing else reacts.
    std::optional<Shortcut> openLauncherShortcut() const { return m_openLauncherShortcut; }
    void setOpenLauncherShortcut(const std::optional<Shortcut>& shortcut);
    std::optional<Shortcut> translateAndReplaceShortcut() const { return m_translateAndReplaceShortcut; }
    std::optional<Shortcut> proofreadShortcut() const { return m_proofreadShortcut; }

    // The shortcut's name for the user, "Ctrl+Shift+Space", with the key the user's layout
    // types: the one naming the settings field, its refusals, the tooltips and the tray menu share.
    static QString text(const Shortcut& shortcut);

    // The key equivalent for the "Open Launcher" menu item; none when the key types no
    // character on the user's keyboard layout.
    static std::optional<MenuKeyEquivalent> menuKeyEquivalent(const Shortcut& shortcut);

    // Back to the state before setup (tests): handlers dropped, shortcuts empty.
    void resetForTesting();

Q_SIGNALS:
    void openLauncherShortcutChanged();
    // The launcher is asked for (its shortcut, or another caller of openLauncherHandler).
    void openLauncherRequested();
    // The floating toolbar's replace actions, requested by their shortcuts; emitted on a
    // later turn of the main loop than the key press.
    void translateAndReplaceRequested();
    void proofreadRequested();

private:
    ShortcutManager() = default;
    std::optional<Shortcut> m_openLauncherShortcut;
    std::optional<Shortcut> m_translateAndReplaceShortcut;
    std::optional<Shortcut> m_proofreadShortcut;
    bool m_isSetUp = false;
};
