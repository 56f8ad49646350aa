// Joining menus with their templates and ordering them into groups.
#include "core/Json.h"
#include "data/LauncherMenus.h"
#include "data/PromptTemplates.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

// Makes a bare menu whose title equals its id, with template "t" and no group data types unless
// given. All other fields keep their defaults.
LauncherMenu entry(const char* id, const char* group, qint64 seq, qint64 groupSeq, const char* templateId = "t",
                   QStringList groupTypes = {})
{
    LauncherMenu m;
    m.id = QString::fromUtf8(id);
    m.title = m.id;
    m.group = QString::fromUtf8(group);
    m.seq = seq;
    m.groupSeq = groupSeq;
    m.templateId = QString::fromUtf8(templateId);
    m.groupAvailableOnDataTypes = std::move(groupTypes);
    return m;
}

PromptTemplate promptTemplate(const char* id)
{
    PromptTemplate t;
    t.id = QString::fromUtf8(id);
    return t;
}

// Lists a group's item ids in their order, so orderings can be compared as plain string lists.
QStringList ids(const LauncherMenuGroup& group)
{
    QStringList result;
    for (const LauncherMenu& m : group.items)
        result.append(m.id);
    return result;
}

// "a" comes first in the input, so group G takes groupSeq 5 and types ["text"] from it, even
// though "b" has groupSeq 1. Groups sort by seq ascending, so H (2) comes before G (5). Items sort
// by their own seq, so b (1) comes before a (3).
TEST(LauncherMenuGroups, GroupsTakeSeqAndTypesFromTheirFirstEntryInListOrder)
{
    const auto groups = LauncherMenus::makeGroups(
        {entry("a", "G", 3, 5, "t", {QStringLiteral("text")}), entry("b", "G", 1, 1, "t", {QStringLiteral("code")}),
         entry("c", "H", 2, 2)},
        {promptTemplate("t")});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("H"));
    EXPECT_EQ(groups[0].seq, 2);
    EXPECT_EQ(groups[1].title, QStringLiteral("G"));
    EXPECT_EQ(groups[1].seq, 5);
    EXPECT_EQ(groups[1].availableOnDataTypes, QStringList{QStringLiteral("text")});
    EXPECT_EQ(ids(groups[1]), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_NE(groups[0].id, groups[1].id);
    // Each kept item carries the template it was joined with, looked up by templateId.
    for (const LauncherMenu& m : groups[1].items)
        ASSERT_TRUE(m.promptTemplate && m.promptTemplate->id == QLatin1String("t"));
}

TEST(LauncherMenuGroups, EqualSeqKeepsListOrderAndGroupNamesAreCaseSensitive)
{
    // x and y tie at seq 1 and keep their input order, while w (seq 0) goes first. "g" forms its
    // own group apart from "G". G takes groupSeq 1 from x, so it comes before g (2).
    const auto groups = LauncherMenus::makeGroups(
        {entry("x", "G", 1, 1), entry("y", "G", 1, 1), entry("z", "g", 0, 2), entry("w", "G", 0, 9)},
        {promptTemplate("t")});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(ids(groups[0]), (QStringList{QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(groups[1].title, QStringLiteral("g"));
}

TEST(LauncherMenuGroups, EntriesWithoutTheirTemplateAreDroppedOneLineEach)
{
    LogCapture log;
    // Template lookup is case-sensitive, so "Known" misses "known". Each unmatched entry is
    // dropped with one error line naming its templateId, and H disappears because nothing is left
    // in it.
    const auto groups = LauncherMenus::makeGroups(
        {entry("a", "G", 1, 1, "known"), entry("b", "G", 2, 1, "Known"), entry("c", "H", 1, 2, "missing")},
        {promptTemplate("known")});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(ids(groups[0]), QStringList{QStringLiteral("a")});
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Error: No matching template found for templateId: Known")).size(), 1);
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Error: No matching template found for templateId: missing")).size(), 1);

    LogCapture none;
    // With no templates at all, every entry is dropped: two entries give an empty result and two
    // error lines.
    EXPECT_TRUE(LauncherMenus::makeGroups({entry("a", "G", 1, 1), entry("b", "G", 2, 1)}, {}).isEmpty());
    EXPECT_EQ(none.linesWith("ERROR", QStringLiteral("No matching template")).size(), 2);
}

// The shipped fallbacks must fit together: every bundled menu finds its bundled template.
TEST(LauncherMenusShared, BundledMenusAllFindTheirTemplates)
{
    // Deleting both cache files and resetting the shared lists makes menus and templates load from
    // their bundled files. The total item count must then equal the number of bundled menus, with
    // no template miss logged.
    const QString dir = RemoteDataBase::dataDirectory();
    QFile::remove(QDir(dir).filePath(QStringLiteral("launcher_menus.json")));
    QFile::remove(QDir(dir).filePath(QStringLiteral("prompt_templates.json")));
    LauncherMenus::resetSharedForTesting();
    PromptTemplates::resetSharedForTesting();
    LogCapture log;
    LauncherMenus menus;
    qsizetype count = 0;
    for (const LauncherMenuGroup& group : menus.groups())
        count += group.items.size();
    EXPECT_EQ(count, LauncherMenus::decodeBundleResource(QStringLiteral("launcher_menus"), QStringLiteral("json")).size());
    EXPECT_TRUE(log.linesWith("ERROR", QStringLiteral("No matching template")).isEmpty());
    // A reload must emit groupsChanged exactly once.
    QSignalSpy changed(&menus, &LauncherMenus::groupsChanged);
    menus.reload();
    EXPECT_EQ(changed.count(), 1);
    // The shared template list is reset again so later tests do not start from the state this test
    // loaded.
    PromptTemplates::resetSharedForTesting();
}

} // namespace
