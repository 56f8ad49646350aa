/*
 * Tests the AI model record and the AIModels list built from it. It covers decoding and encoding
 * one record, equality and identity, grouping models by provider with a stable order, choosing a
 * default model, and loading from a cache file with the bundled list as fallback. The loading
 * tests share a fixture that deletes the cache file before and after each test, since AIModels
 * reads it when constructed. The shared instance can be reset so that it reads the files again.
 */
#include "core/Json.h"
#include "data/AIModels.h"
#include "data/AIModelPrinter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>


namespace {

// The model field is the lower-cased display name, so model("X", "basic", "Delta") has id
// "X_delta". Two helpers with the same name share a model field unless the test sets it.
AIModel model(const QString& provider, const QString& level, const QString& name)
{
    return AIModel{provider, QStringLiteral("series"), name.toLower(), name, QStringLiteral("https://example.test/icon.png"),
                   level};
}

QStringList names(const QList<AIModel>& models)
{
    QStringList result;
    for (const AIModel& m : models)
        result.append(m.name);
    return result;
}

// Encodes the records in the shape fromJson reads, giving the bytes of a cache file.
QByteArray encoded(const QList<AIModel>& models)
{
    QJsonArray array;
    for (const AIModel& m : models)
        array.append(m.toJson());
    return QJsonDocument(array).toJson();
}

TEST(AIModel, DecodesAllSixKeysAndIgnoresUnknownOnes)
{
    const QJsonObject object = Json::parseObject(R"({"provider":"OpenAI","series":"GPT-4o","model":"gpt-4o",
        "name":"GPT-4o","icon":"https://x/i.png","level":"advanced","extra":1})");
    const AIModel decoded = AIModel::fromJson(object);
    EXPECT_EQ(decoded, (AIModel{"OpenAI", "GPT-4o", "gpt-4o", "GPT-4o", "https://x/i.png", "advanced"}));
    // The identity joins provider and model with an underscore.
    EXPECT_EQ(decoded.id(), QStringLiteral("OpenAI_gpt-4o"));
    QJsonObject expected = object;
    expected.remove(QStringLiteral("extra"));
    EXPECT_EQ(decoded.toJson(), expected);
}

TEST(AIModel, AMissingNullOrNonStringKeyFailsTheRecord)
{
    const QJsonObject valid{{"provider", "P"}, {"series", "S"}, {"model", "m"},
                            {"name", "N"},     {"icon", "i"},   {"level", "basic"}};
    // keys() yields all six keys, so each one is tried missing, null and as a number.
    for (const QString& key : valid.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_THROW(AIModel::fromJson(missing), Json::DecodeError);
        QJsonObject null = valid;
        null.insert(key, QJsonValue::Null);
        EXPECT_THROW(AIModel::fromJson(null), Json::DecodeError);
        QJsonObject number = valid;
        number.insert(key, 3);
        EXPECT_THROW(AIModel::fromJson(number), Json::DecodeError);
    }
}

TEST(AIModel, EqualityAndHashUseAllSixFields)
{
    const AIModel a = model("OpenAI", "basic", "Alpha");
    AIModel b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.icon = QStringLiteral("other");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id()); // identity ignores the icon
}

TEST(AIModelsGrouping, GroupsByFirstAppearanceBasicFirstThenByName)
{
    const QList<AIModel> input{
        model("X", "advanced", "Beta"), model("OpenAI", "advanced", "Alpha"), model("X", "basic", "Zeta"),
        model("OpenAI", "basic", "Gamma"), model("X", "basic", "Delta"),
    };
    // Groups follow each provider's first appearance, so X comes before OpenAI. Inside a group,
    // basic comes before advanced and each level is sorted by name, so X yields Delta, Zeta, then
    // Beta.
    const QList<AIProvider> groups = AIModels::group(input);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].title, QStringLiteral("X"));
    EXPECT_EQ(names(groups[0].models), (QStringList{"Delta", "Zeta", "Beta"}));
    EXPECT_EQ(groups[1].title, QStringLiteral("OpenAI"));
    EXPECT_EQ(names(groups[1].models), (QStringList{"Gamma", "Alpha"}));
    EXPECT_NE(groups[0].id, groups[1].id);
    // Every grouping makes new ids.
    EXPECT_NE(AIModels::group(input).first().id, groups[0].id);
}

TEST(AIModelsGrouping, ProviderNamesAndModelNamesCompareCaseSensitively)
{
    const QList<AIModel> input{
        model("OpenAI", "basic", "bravo"), model("openai", "basic", "x"), model("OpenAI", "basic", "Charlie"),
    };
    // "OpenAI" and "openai" are different providers, hence two groups.
    const QList<AIProvider> groups = AIModels::group(input);
    ASSERT_EQ(groups.size(), 2);
    // Upper case sorts before lower case.
    EXPECT_EQ(names(groups[0].models), (QStringList{"Charlie", "bravo"}));
}

TEST(AIModelsGrouping, EqualLevelAndNameKeepTheirInputOrder)
{
    AIModel first = model("P", "basic", "Same");
    first.model = QStringLiteral("first");
    AIModel second = model("P", "basic", "Same");
    second.model = QStringLiteral("second");
    // The sort is stable: the two "Same" records, told apart only by their model field, keep their
    // input order. The advanced "A" goes last even though it comes first in the input.
    const QList<AIModel> input{model("P", "advanced", "A"), first, second};
    const auto groups = AIModels::group(input);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].models.size(), 3);
    EXPECT_EQ(groups[0].models[0].model, QStringLiteral("first"));
    EXPECT_EQ(groups[0].models[1].model, QStringLiteral("second"));
    EXPECT_EQ(groups[0].models[2].name, QStringLiteral("A"));
}

// A list from the backend may name a great many providers; grouping looks each one up
// directly, so this list groups at once (a search through the groups for every model took
// minutes and ran into the test's time limit).
TEST(AIModelsGrouping, AListOfManyProvidersGroupsInOrderOfFirstAppearance)
{
    constexpr int providers = 150000;
    QList<AIModel> input;
    input.reserve(providers * 2);
    for (int i = 0; i < providers; ++i)
        input.append(model(QString::number(i * 7919 % providers), "advanced", "B"));
    for (int i = providers - 1; i >= 0; --i)
        input.append(model(QString::number(i * 7919 % providers), "basic", "A"));
    const QList<AIProvider> groups = AIModels::group(input);
    ASSERT_EQ(groups.size(), providers);
    for (int i = 0; i < providers; i += 997) {
        EXPECT_EQ(groups[i].title, QString::number(i * 7919 % providers));
        EXPECT_EQ(names(groups[i].models), (QStringList{"A", "B"}));
    }
}

TEST(AIModelsDefault, PrefersOpenAIBasicThenAnyBasicThenTheFirst)
{
    struct Case {
        const char* label;
        QList<AIModel> display;
        const char* expected;
    };
    // defaultModel takes the first basic model whose provider is exactly "OpenAI", otherwise the
    // first basic model, otherwise the first model. Both strings compare case-sensitively, so
    // "Basic" does not count as basic.
    const QList<Case> cases{
        {"OpenAI basic present",
         {model("X", "basic", "Delta"), model("X", "basic", "Zeta"), model("OpenAI", "basic", "Gamma")},
         "Gamma"},
        {"no OpenAI basic", {model("X", "advanced", "Beta"), model("X", "basic", "Delta"), model("OpenAI", "advanced", "Alpha")},
         "Delta"},
        {"no basic at all", {model("X", "advanced", "Beta"), model("OpenAI", "advanced", "Alpha")}, "Beta"},
        {"lower-case provider is not preferred", {model("openai", "basic", "Lower"), model("X", "basic", "Upper"),
                                                   model("OpenAI", "advanced", "Adv")},
         "Lower"},
        {"level compares case-sensitively", {model("OpenAI", "Basic", "Capital"), model("X", "basic", "Plain")}, "Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AIModels::defaultModel(c.display).name, QLatin1String(c.expected));
    }
    // An empty list yields a default-constructed record.
    EXPECT_EQ(AIModels::defaultModel({}), AIModel{});
}

class AIModelsLoading : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(cachePath()); }
    void TearDown() override
    {
        QFile::remove(cachePath());
        // Runs after every test, including the death test that sets a bundle directory.
        RemoteDataBase::setBundleDirectoryForTesting({});
    }
    static QString cachePath()
    {
        return RemoteDataBase::dataDirectory() + QStringLiteral("/ai_models.json");
    }
    // An ASSERT in a void helper only returns from the helper on failure; the calling test goes
    // on.
    static void writeCache(const QByteArray& bytes)
    {
        QFile file(cachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Reads the bundled list straight from the Qt resource, so the expected display order comes
    // from group() alone and not from AIModels.
    static QList<AIModel> bundleModels()
    {
        QFile file(QStringLiteral(":/ai_models.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<AIModel> models;
        for (const QJsonValue& value : Json::parseArray(file.readAll()))
            models.append(AIModel::fromJson(value.toObject()));
        return models;
    }
    static QStringList bundleDisplayNames()
    {
        QList<AIModel> flat;
        for (const AIProvider& p : AIModels::group(bundleModels()))
            flat.append(p.models);
        return names(flat);
    }
};

TEST_F(AIModelsLoading, NoCacheUsesTheBundleGroupedAndSorted)
{
    AIModels models;
    EXPECT_EQ(names(models.models()), bundleDisplayNames());
    ASSERT_FALSE(models.providerModels().isEmpty());
    QList<AIModel> flat;
    for (const AIProvider& p : models.providerModels())
        flat.append(p.models);
    // Concatenating the provider groups in order must give exactly the published flat list.
    EXPECT_EQ(flat, models.models());
    EXPECT_EQ(models.defaultModel().provider, QStringLiteral("OpenAI"));
    EXPECT_EQ(models.defaultModel().level, QStringLiteral("basic"));
}

TEST_F(AIModelsLoading, AValidCacheIsPublishedInDisplayOrder)
{
    writeCache(encoded({model("X", "advanced", "Beta"), model("OpenAI", "basic", "Gamma"), model("X", "basic", "Delta")}));
    AIModels models;
    // X groups Delta (basic) before Beta (advanced), then OpenAI holds Gamma. Gamma is the default
    // as the only basic model of the preferred provider.
    EXPECT_EQ(names(models.models()), (QStringList{"Delta", "Beta", "Gamma"}));
    EXPECT_EQ(models.defaultModel().name, QStringLiteral("Gamma"));
}

TEST_F(AIModelsLoading, AnEmptyCachedListFallsBackToTheBundleWithoutALogLine)
{
    // An empty array counts as no usable cache: the bundle is used and nothing is logged as an
    // error.
    writeCache("[]");
    LogCapture log;
    AIModels models;
    EXPECT_EQ(names(models.models()), bundleDisplayNames());
    EXPECT_TRUE(log.linesWith("ERROR").isEmpty());
}

TEST_F(AIModelsLoading, BrokenCacheFilesAreLoggedAndTheBundleIsUsed)
{
    const QByteArray full = encoded({model("X", "basic", "Only")});
    const QList<QByteArray> broken{
        full.left(full.size() - 10), // cut off
        R"([{"provider":"X","model":"m","name":"N","icon":"i","level":"basic"}])", // no "series"
    };
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        writeCache(bytes);
        LogCapture log;
        AIModels models;
        EXPECT_EQ(names(models.models()), bundleDisplayNames());
        // Each broken file must produce exactly one error line with the decoding failure text and
        // still fall back to the bundle.
        const QStringList errors = log.linesWith("ERROR", QStringLiteral("Error loading item: decodingFailure("));
        EXPECT_EQ(errors.size(), 1);
    }
}

TEST_F(AIModelsLoading, ReloadRegroupsAndNotifiesProvidersFirst)
{
    AIModels models;
    // The cache is written after construction, so its list appears only when reload() reads it
    // again. providerModelsChanged must fire before modelsChanged.
    writeCache(encoded({model("Y", "basic", "One")}));
    QStringList order;
    QObject::connect(&models, &AIModels::providerModelsChanged, [&] { order.append("providers"); });
    QObject::connect(&models, &AIModels::modelsChanged, [&] { order.append("models"); });
    models.reload();
    EXPECT_EQ(order, (QStringList{"providers", "models"}));
    EXPECT_EQ(names(models.models()), (QStringList{"One"}));
}

TEST_F(AIModelsLoading, SharedInstanceIsCreatedOnceAndCanBeReset)
{
    AIModels& first = AIModels::shared();
    EXPECT_EQ(&first, &AIModels::shared());
    EXPECT_FALSE(first.models().isEmpty());
    // After a reset, the next shared() builds a new instance that reads the fresh cache. The final
    // reset keeps that list out of the shared instance in later tests.
    AIModels::resetSharedForTesting();
    writeCache(encoded({model("Z", "basic", "Fresh")}));
    EXPECT_EQ(names(AIModels::shared().models()), (QStringList{"Fresh"}));
    AIModels::resetSharedForTesting();
}

using AIModelsDeathTest = AIModelsLoading;

TEST_F(AIModelsDeathTest, NoModelInCacheOrBundleStopsTheProgram)
{
    // The threadsafe style runs the death statement in a freshly executed child of the test
    // binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir emptyBundle;
    writeCache("[]");
    // An empty cached array together with an empty bundle directory must end the process with a
    // message matching "No models found!". Because the directory override sits inside the
    // statement, it applies in the child only.
    EXPECT_DEATH(
        {
            RemoteDataBase::setBundleDirectoryForTesting(emptyBundle.path());
            AIModels models;
        },
        "No models found!");
}

} // namespace
