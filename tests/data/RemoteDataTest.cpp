/*
 * Covers how a cached list loads: first the cache file in the data directory, then the bundled
 * file, and nothing when neither decodes. The validity rule applies only to the cache. TestList
 * plugs a test-controlled rule into RemoteData. The fixture points the bundle directory at a
 * temporary folder holding a one-model list and removes the cache file before and after each test.
 * The tests also check the log level and text at each fallback, and how saving writes or fails.
 */
#include "core/Constants.h"
#include "data/RemoteData.h"
#include "data/AIModel.h"
#include "data/AIModelPrinter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>


namespace {

// The model field is the lowercased name, so "Cached A" is stored as "cached a", which the save
// test looks for in the file.
AIModel model(const QString& name)
{
    return AIModel{QStringLiteral("OpenAI"), QStringLiteral("S"), name.toLower(), name,
                   QStringLiteral("https://example.test/i.png"), QStringLiteral("basic")};
}

// Encodes the models as a JSON array document, the form the list reads from both cache and bundle.
QByteArray encoded(const QList<AIModel>& models)
{
    QJsonArray array;
    for (const AIModel& m : models)
        array.append(m.toJson());
    return QJsonDocument(array).toJson();
}

// Fails the calling step when the file cannot be opened or fewer bytes than given are written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A list with a validity rule the test controls: it refuses lists of fewer than
// `minimumSize` elements.
class TestList : public RemoteData<AIModel> {
public:
    QString fileName() const override { return QStringLiteral("test_list"); }
    RemoteTarget target() const override { return RemoteTarget::aiModels; }
    bool isValid(const List& list) const override { return list.size() >= minimumSize; }
    // The default of 0 accepts any list, empty ones included.
    qsizetype minimumSize = 0;
};

class RemoteDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder must exist before it becomes the bundle directory. Removing a stale
        // cache makes loadLocal start from a known state.
        ASSERT_TRUE(bundle.isValid());
        RemoteDataBase::setBundleDirectoryForTesting(bundle.path());
        QFile::remove(list.cacheFilePath());
        writeFile(bundle.filePath(QStringLiteral("test_list.json")), encoded(bundled));
    }
    void TearDown() override
    {
        QFile::remove(list.cacheFilePath());
        // Passes an empty path so later tests do not keep using this temporary folder, which is
        // deleted with the fixture.
        RemoteDataBase::setBundleDirectoryForTesting({});
    }

    QTemporaryDir bundle;
    TestList list;
    const QList<AIModel> bundled{model(QStringLiteral("Bundled"))};
    const QList<AIModel> cached{model(QStringLiteral("Cached A")), model(QStringLiteral("Cached B"))};
};

TEST_F(RemoteDataTest, CacheFileLivesInTheDataDirectoryWhichIsCreatedWithItsParents)
{
    // Removing the support directory and its parent checks that dataDirectory recreates the whole
    // path, not just the last folder.
    QDir(applicationSupportDirectory()).removeRecursively();
    QDir(QFileInfo(applicationSupportDirectory()).path()).removeRecursively();
    const QString directory = RemoteDataBase::dataDirectory();
    EXPECT_EQ(directory, applicationSupportDirectory());
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_EQ(list.cacheFilePath(), QDir(directory).filePath(QStringLiteral("test_list.json")));
}

// A first launch has no cache file yet: the normal course, said at info level.
TEST_F(RemoteDataTest, NoCacheFileFallsBackToTheBundleWithOneInfoLine)
{
    LogCapture log;
    ASSERT_TRUE(log.isValid());
    const auto loaded = list.loadLocal();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, bundled);
    EXPECT_EQ(list.lastLoadSource(), RemoteDataBase::Source::bundle);

    EXPECT_TRUE(log.linesWith("ERROR").isEmpty()) << log.lines().join('\n').toStdString();
    const QStringList infos = log.linesWith("INFO");
    ASSERT_EQ(infos.size(), 1);
    // The info line names the cache file as a file URL, not as a plain path.
    const QString expectedUrl = QUrl::fromLocalFile(list.cacheFilePath()).toString();
    EXPECT_TRUE(LogCapture::message(infos.first()).contains(expectedUrl)) << infos.first().toStdString();
}

// A cache file that is there but cannot be read is a fault, unlike a missing one.
TEST_F(RemoteDataTest, AnUnreadableCacheFileIsAnError)
{
    ASSERT_TRUE(QDir().mkpath(list.cacheFilePath())); // a folder where the file should be
    LogCapture log;
    // A folder at the cache path exists but cannot be read as a file. That yields one error with
    // this exact text, and the bundle is used.
    EXPECT_EQ(list.loadLocal(), std::optional(bundled));
    const QStringList errors = log.linesWith("ERROR");
    ASSERT_EQ(errors.size(), 1);
    const QString expectedUrl = QUrl::fromLocalFile(list.cacheFilePath()).toString();
    EXPECT_EQ(LogCapture::message(errors.first()),
              QStringLiteral("Error loading item: dataLoadFailure(\"Failed to load %1.\")").arg(expectedUrl));
    // QFile::remove in TearDown does not delete a folder, so the test removes it here.
    QDir(list.cacheFilePath()).removeRecursively();
}

TEST_F(RemoteDataTest, AValidCacheFileWinsOverTheBundleWithoutLogging)
{
    writeFile(list.cacheFilePath(), encoded(cached));
    LogCapture log;
    EXPECT_EQ(list.loadLocal(), std::optional(cached));
    // A usable cache is returned as it is, and no line is logged at any level.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RemoteDataTest, ACachedListRefusedByTheValidityRuleIsDroppedSilently)
{
    writeFile(list.cacheFilePath(), encoded(cached));
    // Two cached models are fewer than 3, so the cache is refused and the bundle is used, with no
    // log line at all.
    list.minimumSize = 3;
    LogCapture log;
    EXPECT_EQ(list.loadLocal(), std::optional(bundled));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RemoteDataTest, TheValidityRuleDoesNotApplyToTheBundle)
{
    list.minimumSize = 5; // neither list passes the rule
    writeFile(list.cacheFilePath(), encoded(cached));
    // The one-model bundle also fails the rule of 5, yet it is still returned: the rule is not
    // applied to the bundle.
    EXPECT_EQ(list.loadLocal(), std::optional(bundled));
}

TEST_F(RemoteDataTest, UndecodableCacheFilesAreLoggedAndReplacedByTheBundle)
{
    const QByteArray full = encoded(cached);
    // Each of these fails decoding in a different way. Each must give the bundle and exactly one
    // error line starting with decodingFailure(.
    const QList<QByteArray> broken{
        full.left(full.size() / 2),                                    // cut off in the middle
        QByteArray(),                                                  // empty
        QByteArray("{\"provider\": \"OpenAI\"}"),                      // an object, not an array
        QByteArray("[{\"provider\": \"OpenAI\", \"model\": \"m\"}]"),  // element missing keys
    };
    for (const QByteArray& bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(list.cacheFilePath(), bytes);
        LogCapture log;
        EXPECT_EQ(list.loadLocal(), std::optional(bundled));
        const QStringList errors = log.linesWith("ERROR");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(LogCapture::message(errors.first()).startsWith(QStringLiteral("Error loading item: decodingFailure(")))
            << errors.first().toStdString();
    }
}

TEST_F(RemoteDataTest, MissingOrBrokenBundleGivesNoneAndLogsWithoutTheError)
{
    QFile::remove(bundle.filePath(QStringLiteral("test_list.json")));
    {
        LogCapture log;
        // With neither cache nor bundle, the result is none and the source is none. The single
        // error line has fixed text and does not include the underlying error.
        EXPECT_FALSE(list.loadLocal().has_value());
        const QStringList errors = log.linesWith("ERROR");
        ASSERT_EQ(errors.size(), 1); // the bundle (no cache file is no error)
        EXPECT_EQ(LogCapture::message(errors.at(0)), QStringLiteral("Failed to decode item from bundle"));
        EXPECT_EQ(list.lastLoadSource(), RemoteDataBase::Source::none);
    }
    writeFile(bundle.filePath(QStringLiteral("test_list.json")), "[{");
    {
        LogCapture log;
        // Loading the bundle by name and extension directly, with "[{" as its contents, logs the
        // same fixed line once.
        EXPECT_FALSE(list.loadFrom(QStringLiteral("test_list"), QStringLiteral("json")).has_value());
        const QStringList errors = log.linesWith("ERROR");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(LogCapture::message(errors.first()), QStringLiteral("Failed to decode item from bundle"));
    }
}

TEST_F(RemoteDataTest, DecodeBundleResourceReportsEachCaseWithItsText)
{
    // decodeBundleResource throws rather than logging. A missing file gives fileNotFound with this
    // text, and an unparsable one gives decodingFailure.
    try {
        TestList::decodeBundleResource(QStringLiteral("absent"), QStringLiteral("json"));
        FAIL() << "expected fileNotFound";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), JsonDecodingError::Case::fileNotFound);
        EXPECT_EQ(error.payload(), QStringLiteral("Failed to locate absent in bundle."));
    }

    ASSERT_TRUE(QDir(bundle.path()).mkdir(QStringLiteral("nested")));
    writeFile(bundle.filePath(QStringLiteral("nested/inner.json")), "not json");
    try {
        // The third argument names a subdirectory of the bundle to look in.
        TestList::decodeBundleResource(QStringLiteral("inner"), QStringLiteral("json"), QStringLiteral("nested"));
        FAIL() << "expected decodingFailure";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), JsonDecodingError::Case::decodingFailure);
    }
    // The subdirectory is part of the lookup: the same name at the top level is not found.
    EXPECT_THROW(TestList::decodeBundleResource(QStringLiteral("inner"), QStringLiteral("json")), JsonDecodingError);
}

TEST_F(RemoteDataTest, SaveToFileWritesAPrettyPrintedArrayThatLoadsBack)
{
    list.saveToFile(cached, list.cacheFilePath());
    QFile file(list.cacheFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("[\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\n        \"model\": \"cached a\"")) << bytes.constData();
    EXPECT_EQ(list.loadFrom(list.cacheFilePath()), std::optional(cached));
}

TEST_F(RemoteDataTest, AFailedSaveIsLoggedAndKeepsTheOldFile)
{
    writeFile(list.cacheFilePath(), encoded(cached));
    QTemporaryDir directory;
    // The parent folder does not exist. Saving does not create it, so the write fails.
    const QString unwritable = directory.filePath(QStringLiteral("missing-folder/test_list.json"));

    LogCapture log;
    // saveToFile logs exactly one error and returns. writeJSON throws JsonEncodingError for the
    // same path, and the existing cache file is left untouched.
    list.saveToFile(bundled, unwritable); // must not throw
    const QStringList errors = log.linesWith("ERROR");
    ASSERT_EQ(errors.size(), 1);
    const QString expectedStart = QStringLiteral("Error saving item: writingFailure(\"Failed to write data to %1. Error: ")
                                      .arg(QUrl::fromLocalFile(unwritable).toString());
    EXPECT_TRUE(LogCapture::message(errors.first()).startsWith(expectedStart)) << errors.first().toStdString();
    EXPECT_THROW(TestList::writeJSON(bundled, unwritable), JsonEncodingError);
    EXPECT_EQ(list.loadFrom(list.cacheFilePath()), std::optional(cached));
}

} // namespace
