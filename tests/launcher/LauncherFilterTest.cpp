/*
 * Checks the launcher's filtering against the standard menus the fixture installs before each
 * test: LauncherView::fuzzyMatch decides whether a query's characters occur in a title in order,
 * ignoring case. LauncherView::filterGroups narrows the shared groups first by the selected
 * context's data type and then by the search text. The expected lists are written as "Group/Item"
 * strings in the order the shared groups hold them.
 */
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

using namespace launchertest;

namespace {

// Each test starts from standardMenus() in the shared registry, so all() returns the same groups
// that filterGroups receives as input.
class LauncherFilter : public ::testing::Test {
protected:
    void SetUp() override { installMenus(standardMenus()); }
    static const QList<LauncherMenuGroup>& all() { return LauncherMenus::shared().groups(); }
};

// Builds an analysis result from a data type; code generation stays off unless asked for.
ContextDataAnalysisResult analysis(ContextDataType type, bool canGenerateCode = false)
{
    return {type, canGenerateCode};
}

} // namespace

// A query matches when each of its characters is found after the previous match, in any case:
// "trn" finds T, r, n in Translate, while "tnr" fails because no r follows the n. A query longer
// than its title cannot match, and "ß" is not taken for "SS".
TEST(LauncherFuzzyMatch, CharactersInOrderAnyCase)
{
    struct Case {
        const char* query;
        const char* title;
        bool matches;
    };
    const Case cases[] = {
        {"trn", "Translate", true},   {"tnr", "Translate", false}, {"", "Anything", true},
        {"TRANS", "translate", true}, {"xyz", "Translate", false}, {"Translate!", "Translate", false},
        {"aa", "Banana", true},       {"ß", "STRASSE", false},     {"é", "Résumé", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.title);
        EXPECT_EQ(LauncherView::fuzzyMatch(QString::fromUtf8(c.query), QString::fromUtf8(c.title)), c.matches);
    }
}

// A null, placeholder or unclassified context keeps every group. A classified one keeps only items
// suited to its data type, and code generation alone brings in "Generate code". Search text that
// matches a group title keeps that whole group; otherwise matching item titles are kept one by
// one.
TEST_F(LauncherFilter, ContextClassesAndSearchText)
{
    const QStringList everything{"Edit/Improve writing", "Edit/Fix spelling", "Edit/Change tone",
                                 "Understand/Explain", "Understand/Summarize", "Understand/Translate",
                                 "Code/Explain code", "Code/Generate code"};
    struct Case {
        const char* name;
        ContextItemPtr context;
        QString search;
        QStringList expected;
    };
    // Code context without code generation: reused by the search case "cod", whose result matches
    // the Code group title but holds only "Explain code".
    const ContextItemPtr code = textItem(ContextType::clipboard, "int x;", analysis(ContextDataType::code));
    const Case cases[] = {
        {"no context, no text: everything", nullptr, "", everything},
        {"the placeholder context is never classified", ContextItem::none(), "", everything},
        {"not classified yet", textItem(ContextType::selectedText, "hi"), "", everything},
        {"text", textItem(ContextType::selectedText, "hi", analysis(ContextDataType::text)), "",
         {"Edit/Improve writing", "Edit/Fix spelling", "Edit/Change tone", "Understand/Explain",
          "Understand/Summarize", "Understand/Translate"}},
        {"code without code generation hides generate_code", code, "",
         {"Understand/Explain", "Code/Explain code"}},
        {"code generation shows generate_code whatever its types",
         textItem(ContextType::clipboard, "int x;", analysis(ContextDataType::code, true)), "",
         {"Understand/Explain", "Code/Explain code", "Code/Generate code"}},
        {"image suits nothing here", textItem(ContextType::window, "x", analysis(ContextDataType::image)), "", {}},
        {"letters in order", nullptr, "trn", {"Understand/Translate"}},
        {"letters out of order", nullptr, "tnr", {}},
        {"a group title in capitals keeps the whole group", nullptr, "UNDER",
         {"Understand/Explain", "Understand/Summarize", "Understand/Translate"}},
        {"group title inside the context's result", code, "cod", {"Code/Explain code"}},
        {"item titles across groups", nullptr, "expl", {"Understand/Explain", "Code/Explain code"}},
        {"nothing left", nullptr, "qqq", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<LauncherMenuGroup> groups = LauncherView::filterGroups(all(), c.context, c.search);
        EXPECT_EQ(titles(groups), c.expected);
        // A group left with no items is dropped, not returned empty.
        for (const LauncherMenuGroup& group : groups) {
            EXPECT_FALSE(group.items.isEmpty());
            // Every shown group is made anew.
            for (const LauncherMenuGroup& original : all())
                EXPECT_NE(group.id, original.id);
        }
    }
}

TEST_F(LauncherFilter, KeptGroupsKeepTheirOrderAndFields)
{
    // "e" occurs in Edit, Understand and Code in any case, so every group is kept whole, which
    // lets the returned groups be compared index by index with the originals.
    const QList<LauncherMenuGroup> groups = LauncherView::filterGroups(all(), nullptr, "e");
    ASSERT_EQ(groups.size(), all().size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].title, all()[i].title);
        EXPECT_EQ(groups[i].seq, all()[i].seq);
        EXPECT_EQ(groups[i].availableOnDataTypes, all()[i].availableOnDataTypes);
    }
}
