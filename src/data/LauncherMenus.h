#pragma once

#include "data/RemoteData.h"
#include "data/LauncherMenu.h"
#include "data/LauncherMenuGroup.h"

#include <QHash>
#include <QList>
#include <QObject>

class PromptTemplates;

// The backend's launcher menus, kept in "launcher_menus.json", each joined with its prompt
// template and gathered into groups ordered by their sequence numbers.
class LauncherMenus : public QObject, public RemoteData<LauncherMenu> {
    Q_OBJECT
public:
    static LauncherMenus& shared();
    // Drops the shared list; the next shared() loads it again (tests).
    static void resetSharedForTesting();

    // Builds the groups at once from the cache file or the bundle's fallback.
    explicit LauncherMenus(QObject* parent = nullptr);

    QString fileName() const override { return QStringLiteral("launcher_menus"); }
    RemoteTarget target() const override { return RemoteTarget::launcherMenus; }
    // Reads the entries again, attaches the current templates, rebuilds and publishes groups.
    void reload() override;

    const QList<LauncherMenuGroup>& groups() const { return m_groups; }

    // The entry with its template attached, or none (with an error line) when `templates`
    // holds no template of the entry's id.
    static std::optional<LauncherMenu> setPromptTemplate(const LauncherMenu& menu,
                                                         const QHash<QString, PromptTemplate>& templates);
    // The templates menus loaded from `menusSource` attach: those of the same origin, so
    // bundled menus never look for their ids among the backend's templates.
    static QList<PromptTemplate> templatesFor(Source menusSource, const PromptTemplates& current);
    // Attaching, grouping and ordering, from a list of entries and the templates.
    static QList<LauncherMenuGroup> makeGroups(const QList<LauncherMenu>& menus,
                                               const QList<PromptTemplate>& templates);

Q_SIGNALS:
    void groupsChanged();

private:
    QList<LauncherMenuGroup> m_groups;
};
