// The template list's own rules on top of the cached-list base: an empty cache is a valid
// list, and every load makes new parameter ids.
#include "data/RemoteTestSupport.h"
#include "support/LogCapture.h"

#include <QSignalSpy>

using namespace remotetest;

namespace {

// SetUp removes the cache files. TearDown resets the shared lists and removes the files again, so
// each test loads only what it writes itself.
class PromptTemplatesList : public ::testing::Test {
protected:
    void SetUp() override { removeCacheFiles(); }
    void TearDown() override
    {
        resetSharedLists();
        removeCacheFiles();
    }
    // Writes the bytes as the prompt_templates cache file in the data directory. The ASSERT inside
    // this void helper only leaves the helper, not the test.
    static void writeCache(const QByteArray& bytes)
    {
        QFile file(QDir(RemoteDataBase::dataDirectory()).filePath(QStringLiteral("prompt_templates.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(PromptTemplatesList, AnEmptyCachedListIsUsedAsIs)
{
    // "[]" decodes to an empty list and is kept as it is, with no fallback to the bundle.
    writeCache("[]");
    PromptTemplates list;
    EXPECT_TRUE(list.templates().isEmpty());
}

TEST_F(PromptTemplatesList, ABrokenCacheFallsBackToTheBundle)
{
    // The second element's "yes" makes the whole file fail to decode, not just that element. The
    // list then comes from the bundle, which holds more than two templates, and exactly one error
    // line is logged.
    writeCache(R"([{"id": "a"}, {"id": "b", "can_use_data_as_only_parameter": "yes"}])");
    LogCapture log;
    PromptTemplates list;
    EXPECT_GT(list.templates().size(), 2);
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Error loading item: ")).size(), 1);
}

TEST_F(PromptTemplatesList, ReloadPublishesEqualTemplatesWithNewParameterIds)
{
    writeCache(R"([{"id": "translate", "params": [{"name": "Language", "type": "string", "required": true}]}])");
    PromptTemplates list;
    ASSERT_EQ(list.templates().size(), 1);
    const PromptTemplate before = list.templates().first();
    QSignalSpy changed(&list, &PromptTemplates::templatesChanged);
    list.reload();
    EXPECT_EQ(changed.count(), 1);
    const PromptTemplate after = list.templates().first();
    // Both loads encode to the same JSON while the first parameter's id differs. So parameter ids
    // are not part of the JSON form and are created anew on each load.
    EXPECT_EQ(after.toJson(), before.toJson());
    EXPECT_NE(after.params.first().id, before.params.first().id);
    // After the reload the list holds no template with id "defaultTemplate".
    EXPECT_FALSE(std::any_of(list.templates().begin(), list.templates().end(),
                             [](const PromptTemplate& t) { return t.id == QLatin1String("defaultTemplate"); }));
}

} // namespace
