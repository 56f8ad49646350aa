/*
 * Builds the data and fixture for the launcher Home page tests. Helpers turn a compact MenuEntry
 * list and a template list into the JSON cache files that the menu and template stores read, then
 * reset those stores so they load the new files. HomePageFixture resets settings, models and the
 * panel manager and installs menus() in SetUp. open() then builds a LauncherView whose page
 * callback records each requested Page. press, holdCommand and type feed input and settle
 * afterwards, while lastCommand and lastConfigTitle read back the last recorded page.
 */
#pragma once

#include "support/Eventually.h"
#include "context/ContextItem.h"
#include "data/AIModels.h"
#include "data/LauncherMenus.h"
#include "data/PromptTemplates.h"
#include "data/RemoteData.h"
#include "launcher/LauncherMenuRow.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherView.h"
#include "launcher/SearchBar.h"
#include "settings/Setting.h"
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace launchertest {

// The "enums" key is written only for a non-empty list, so a parameter without choices has no such
// key at all.
inline QJsonObject param(const QString& name, bool required, const QStringList& enums = {})
{
    QJsonObject object{{"name", name}, {"type", "string"}, {"required", required}};
    if (!enums.isEmpty())
        object.insert("enums", QJsonArray::fromStringList(enums));
    return object;
}

// Every template shares the same system text and no language requirement, and its instruction is
// built from the id: templ("tone") gives "Do tone:".
inline QJsonObject templ(const QString& id, const QJsonArray& params = {})
{
    return {{"id", id}, {"system", "You help."}, {"instruction", "Do " + id + ":"},
            {"require_responding_language", false}, {"params", params}};
}

// The last two fields default to empty, so the seven-value brace lists in standardMenus still
// initialise it; the field order must match those lists.
struct MenuEntry {
    QString id;
    QString group;
    int groupSeq;
    QString title;
    int seq;
    QString templateId;
    QStringList types;
    QStringList subMenus = {};
    QString subMenuParamName = {};
};

// Each group is offered on "text" data only, while the entry's own data types come from types;
// sub_menus and sub_menu_param_name appear only when set.
inline QJsonObject menuJson(const MenuEntry& entry)
{
    QJsonObject object{{"id", entry.id},
                       {"seq", entry.seq},
                       {"title", entry.title},
                       {"group", entry.group},
                       {"group_seq", entry.groupSeq},
                       {"group_available_on_data_types", QJsonArray{"text"}},
                       {"template_id", entry.templateId},
                       {"icon", "questionmark.circle"},
                       {"icon_type", "system"},
                       {"icon_bg", "DaybreakBlue"},
                       {"available_on_data_types", QJsonArray::fromStringList(entry.types)}};
    if (!entry.subMenus.isEmpty())
        object.insert("sub_menus", QJsonArray::fromStringList(entry.subMenus));
    if (!entry.subMenuParamName.isEmpty())
        object.insert("sub_menu_param_name", entry.subMenuParamName);
    return object;
}

inline QString uuid(int n)
{
    // Pads n to twelve decimal digits, so uuid(20) gives "00000000-0000-4000-8000-000000000020".
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Eight entries in three groups: plain ones, one with an optional parameter, one whose only
// parameter is its required sub-menu, one with a required and an optional parameter, and the
// code entries that follow the classification.
inline QList<MenuEntry> standardMenus()
{
    return {
        {uuid(1), "Edit", 1, "Improve writing", 1, "plain", {"text"}},
        {uuid(2), "Edit", 1, "Fix spelling", 2, "plain", {"text"}},
        {uuid(3), "Edit", 1, "Change tone", 3, "tone", {"text"}, {"Friendly", "Direct"}, "Tone"},
        {uuid(4), "Understand", 2, "Explain", 1, "plain", {"text", "code"}},
        {uuid(5), "Understand", 2, "Summarize", 2, "format", {"text"}},
        {uuid(6), "Understand", 2, "Translate", 3, "translate", {"text"}, {"English", "French"}, "Language"},
        {uuid(7), "Code", 3, "Explain code", 1, "plain", {"code"}},
        {uuid(8), "Code", 3, "Generate code", 2, "generate_code", {}},
    };
}

inline QJsonArray standardTemplates()
{
    // Covers every template_id that standardMenus uses, plus "_clipboard" and "_selectedText",
    // which no entry names; the required Tone choices match the Change tone sub-menu.
    return {templ("plain"),
            templ("format", {param("Format", false, {"Bullets", "Sentence"})}),
            templ("tone", {param("Tone", true, {"Friendly", "Direct"})}),
            templ("translate", {param("Language", true, {"English", "French"}), param("Extra", false)}),
            templ("generate_code"),
            templ("_clipboard"),
            templ("_selectedText")};
}

inline void writeJson(const QString& name, const QJsonArray& array)
{
    // The file goes into the RemoteDataBase data directory as "<name>.json", and a failed open
    // records a non-fatal test failure.
    QFile file(QDir(RemoteDataBase::dataDirectory()).filePath(name + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << name.toStdString();
    file.write(QJsonDocument(array).toJson());
}

// Puts the lists in the cache files and loads them anew, as the program does at start.
inline void installMenus(const QList<MenuEntry>& menus, const QJsonArray& templates = standardTemplates())
{
    QJsonArray array;
    for (const MenuEntry& entry : menus)
        array.append(menuJson(entry));
    // Both files are written before either store is reset, so the next reads of the shared stores
    // see the new lists.
    writeJson(QStringLiteral("prompt_templates"), templates);
    writeJson(QStringLiteral("launcher_menus"), array);
    PromptTemplates::resetSharedForTesting();
    LauncherMenus::resetSharedForTesting();
}

inline ContextItemPtr textItem(ContextType type, const QString& content,
                               std::optional<ContextDataAnalysisResult> analysis = std::nullopt)
{
    // Only the type, the text content and the optional analysis are set; every other argument
    // stays empty.
    return std::make_shared<ContextItem>(type, std::nullopt, QImage(), std::nullopt, content, std::nullopt, false,
                                         analysis);
}

inline QStringList titles(const QList<LauncherMenu>& menus)
{
    QStringList result;
    for (const LauncherMenu& menu : menus)
        result << menu.title;
    return result;
}

// Each title is qualified by its group, e.g. "Edit/Fix spelling".
inline QStringList titles(const QList<LauncherMenuGroup>& groups)
{
    QStringList result;
    for (const LauncherMenuGroup& group : groups) {
        for (const LauncherMenu& menu : group.items)
            result << group.title + QLatin1Char('/') + menu.title;
    }
    return result;
}

inline platform::Event key(quint16 code, platform::ModifierFlags flags = 0)
{
    return platform::makeKeyEvent(platform::EventType::keyDown, code, flags);
}

// A Home page on the simulated desktop, with the pages it asks for recorded.
class HomePageFixture : public PlatformFake {
protected:
    void SetUp() override
    {
        // Settings are redirected to the temporary directory before the other stores reset.
        // installMenus runs last through the virtual menus(), so a subclass's list replaces the
        // standard one.
        PlatformFake::SetUp();
        ASSERT_TRUE(settingsDir.isValid());
        Setting::resetSharedForTesting(settingsDir.path());
        AIModels::resetSharedForTesting();
        LauncherPanelManager::shared().resetForTesting();
        installMenus(menus());
    }
    void TearDown() override
    {
        // The view is destroyed before the panel manager is reset and before the platform fake is
        // torn down; processEvents lets deferred deletions run while the fake still exists.
        view.reset();
        LauncherPanelManager::shared().resetForTesting();
        QCoreApplication::processEvents();
        PlatformFake::TearDown();
    }
    virtual QList<MenuEntry> menus() const { return standardMenus(); }

    // `navigates`: the runs also change the launcher's page, as in the panel.
    LauncherView& open(QSize size = {600, 600}, bool navigates = false)
    {
        // Every requested page is recorded; with navigates it is also pushed onto the shared
        // navigation state.
        view = std::make_unique<LauncherView>(
            [this, navigates](const Page& page) {
                pages.append(page);
                if (navigates)
                    LauncherPanelManager::shared().naviState().navigate(page);
            },
            LauncherPanelManager::shared());
        view->resize(size);
        view->show();
        // A non-fatal check, because this method returns a reference and ASSERT_* needs a void
        // function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get(), eventually::patienceMs));
        QCoreApplication::processEvents();
        // A text selection is chosen unless a test chooses otherwise.
        view->setSelectedContext(textItem(ContextType::selectedText, QStringLiteral("the selected text")));
        settle();
        return *view;
    }
    static void settle()
    {
        // Three passes let work posted by handlers of an earlier pass run as well.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The key as the program's windows would receive it: through the local monitors; what
    // they let through reaches the focused field.
    std::optional<platform::Event> press(quint16 code, platform::ModifierFlags flags = 0)
    {
        // The result holds the event when the monitors let it through and is empty when one
        // swallowed it.
        auto passed = desktop->eventMonitors().injectLocalEvent(key(code, flags));
        settle();
        return passed;
    }
    void holdCommand(bool held)
    {
        // A held command key sends the command flag, and a release sends no flags.
        desktop->eventMonitors().injectLocalEvent(
            platform::makeFlagsChangedEvent(held ? platform::modifier::command : 0));
        settle();
    }
    void type(const QString& text)
    {
        // Types straight into the search field, so unlike press the local monitors never see these
        // keys.
        QTest::keyClicks(view->searchBar()->lineEdit(), text);
        settle();
    }
    QString selectedTitle() const { return view->selectedItem() ? view->selectedItem()->title : QString(); }
    LauncherMenu menuTitled(const QString& title) const
    {
        for (const LauncherMenu& menu : view->menus()) {
            if (menu.title == title)
                return menu;
        }
        // Records a non-fatal failure and returns a default menu, so the test can go on.
        ADD_FAILURE() << "no listed menu " << title.toStdString();
        return {};
    }
    CommandPtr lastCommand() const
    {
        // Returns null unless the last recorded page is Result; std::any_cast throws if that
        // page's data holds another type.
        if (pages.isEmpty() || pages.last().id != Page::ID::Result)
            return nullptr;
        return std::any_cast<CommandPtr>(pages.last().data);
    }
    QString lastConfigTitle() const
    {
        if (pages.isEmpty() || pages.last().id != Page::ID::Config)
            return {};
        return std::any_cast<LauncherMenu>(pages.last().data).title;
    }

    // As a member, the directory lives until the fixture object is destroyed, after TearDown.
    QTemporaryDir settingsDir;
    std::unique_ptr<LauncherView> view;
    QList<Page> pages;
};

} // namespace launchertest
