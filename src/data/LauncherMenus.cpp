#include "data/LauncherMenus.h"

#include "core/Log.h"
#include "data/PromptTemplates.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<LauncherMenus>& sharedInstance()
{
    // Never destroyed with the static objects at exit, while others may still call it.
    static auto* instance = new std::unique_ptr<LauncherMenus>;
    return *instance;
}
} // namespace

LauncherMenus& LauncherMenus::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = std::make_unique<LauncherMenus>();
    return *instance;
}

void LauncherMenus::resetSharedForTesting()
{
    sharedInstance().reset();
}

LauncherMenus::LauncherMenus(QObject* parent)
    : QObject(parent)
{
    reload();
}

void LauncherMenus::reload()
{
    const QList<LauncherMenu> menus = loadLocal().value_or(QList<LauncherMenu>{});
    m_groups = makeGroups(menus, templatesFor(lastLoadSource(), PromptTemplates::shared()));
    Q_EMIT groupsChanged();
}

QList<PromptTemplate> LauncherMenus::templatesFor(Source menusSource, const PromptTemplates& current)
{
    // The bundled menus point into the bundled templates, the backend's into the backend's,
    // and the two lists' ids differ. Until a refresh has brought the menus too (on a first
    // launch the templates arrive first; a menu refresh can fail after the templates'), the
    // bundled menus keep the bundled templates they were written for.
    if (menusSource != Source::bundle || current.lastLoadSource() == Source::bundle)
        return current.templates();
    try {
        return PromptTemplates::decodeBundleResource(current.fileName(), QStringLiteral("json"));
    } catch (const JsonDecodingError& error) {
        QLOG_ERROR(QStringLiteral("The bundled templates cannot be read: ") + error.description());
        return current.templates();
    }
}

std::optional<LauncherMenu> LauncherMenus::setPromptTemplate(const LauncherMenu& menu,
                                                             const QHash<QString, PromptTemplate>& templates)
{
    const auto it = templates.constFind(menu.templateId);
    if (it == templates.constEnd()) {
        QLOG_ERROR(QStringLiteral("Error: No matching template found for templateId: ") + menu.templateId);
        return std::nullopt;
    }
    LauncherMenu attached = menu;
    attached.promptTemplate = *it;
    return attached;
}

QList<LauncherMenuGroup> LauncherMenus::makeGroups(const QList<LauncherMenu>& menus,
                                                   const QList<PromptTemplate>& templates)
{
    // Ids should be unique; should the backend repeat one, the first template wins, as a
    // linear lookup by id would find it.
    QHash<QString, PromptTemplate> templateById;
    templateById.reserve(templates.size());
    for (const PromptTemplate& t : templates) {
        if (!templateById.contains(t.id))
            templateById.insert(t.id, t);
    }

    QList<LauncherMenuGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const LauncherMenu& menu : menus) {
        std::optional<LauncherMenu> attached = setPromptTemplate(menu, templateById);
        if (!attached)
            continue;
        const auto found = groupIndex.constFind(attached->group);
        if (found == groupIndex.constEnd()) {
            LauncherMenuGroup group;
            group.seq = attached->groupSeq;
            group.title = attached->group;
            group.availableOnDataTypes = attached->groupAvailableOnDataTypes;
            groupIndex.insert(attached->group, groups.size());
            group.items.append(std::move(*attached));
            groups.append(std::move(group));
        } else {
            groups[*found].items.append(std::move(*attached));
        }
    }
    for (LauncherMenuGroup& group : groups) {
        std::stable_sort(group.items.begin(), group.items.end(),
                         [](const LauncherMenu& a, const LauncherMenu& b) { return a.seq < b.seq; });
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const LauncherMenuGroup& a, const LauncherMenuGroup& b) { return a.seq < b.seq; });
    return groups;
}
