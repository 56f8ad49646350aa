/*
 * Builds the data and the page for launcher Config tests. makeParam fills a Param, and choices
 * makes numbered labels. makeMenu wraps the given params in a fixed "rewrite" prompt template
 * inside a menu offered for text. ConfigPageFixture opens one CommandConfigView on its own and
 * records each page it navigates to and each back request. Each open replaces the earlier page.
 */
#pragma once

#include "data/LauncherMenu.h"
#include "launcher/CommandConfigView.h"
#include "llm/ScriptedChatClient.h"
#include "support/FakeDesktop.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// Leaving enums or defaultValue as nullopt leaves that member unset.
inline Param makeParam(const QString& name, const QString& type, bool required = false,
                       std::optional<QStringList> enums = std::nullopt, std::optional<QString> defaultValue = std::nullopt)
{
    Param param;
    param.name = name;
    param.type = type;
    param.required = required;
    param.enums = std::move(enums);
    param.defaultValue = std::move(defaultValue);
    return param;
}

// choices(3) gives "Choice 1", "Choice 2", "Choice 3". A count of zero or below gives an empty
// list.
inline QStringList choices(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("Choice %1").arg(i);
    return list;
}

inline LauncherMenu makeMenu(const QList<Param>& params, const QString& title = QStringLiteral("Rewrite"))
{
    PromptTemplate t;
    t.id = QStringLiteral("rewrite");
    t.system = QStringLiteral("You rewrite text.");
    t.instruction = QStringLiteral("Rewrite the text.");
    t.params = params;
    LauncherMenu menu;
    // Every menu built here has this same id and the template id "rewrite"; only title and params
    // vary.
    menu.id = QStringLiteral("6f1c1a52-5b6e-4f57-9d0b-2d3c4e5f6a7b");
    menu.title = title;
    menu.group = QStringLiteral("Writing");
    menu.templateId = t.id;
    menu.promptTemplate = t;
    menu.icon = QStringLiteral("pencil");
    menu.iconType = QStringLiteral("symbol");
    menu.iconBg = QStringLiteral("Cyan");
    menu.availableOnDataTypes = {QStringLiteral("text")};
    return menu;
}

// One Config page on its own, 600 × 600 like the launcher's, with its navigation recorded.
class ConfigPageFixture : public PlatformFake {
protected:
    // The page is destroyed first, and its pending events are drained while the fake platform
    // still exists.
    void TearDown() override
    {
        page.reset();
        drainMainThread();
        PlatformFake::TearDown();
    }

    // With withBack false, the view gets an empty std::function. Each navigation appends a copy of
    // its Page to pages, and each back call adds one to backs.
    CommandConfigView& open(const LauncherMenu& menu, bool withBack = true)
    {
        std::function<void()> back;
        if (withBack)
            back = [this] { ++backs; };
        page = std::make_unique<CommandConfigView>(menu, [this](const Page& p) { pages.push_back(p); }, back);
        page->resize(600, 600);
        page->show();
        drainMainThread();
        return *page;
    }

    std::unique_ptr<CommandConfigView> page;
    std::vector<Page> pages;
    int backs = 0;
};
