/*
 * Checks that each log line gets its category from the folder right after "src/" in its source
 * path, that Qt's filter rules can switch off one level of one category, and that Qt's own
 * messages pass through the program's log with their category shown. Each test captures output
 * with a LogCapture and puts back the global state it changed, either the filter rules or the
 * message handler, before it ends.
 */
#include "core/Log.h"
#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

TEST(LogAreas, EachSourceFolderLogsInItsOwnCategory)
{
    // A file outside src/, a file directly under src/, a folder with no category of its own, and
    // an empty path all fall back to the bare base category.
    const struct {
        const char* file;
        const char* category;
    } cases[] = {
        {"/work/main/src/platform/x11/X11Desktop.cpp", "quorbel.platform"},
        {"/home/dev/quorbel/src/llm/StreamChatSession.cpp", "quorbel.llm"},
        {"src/core/Log.cpp", "quorbel.core"},
        {"/build/src/app/main.cpp", "quorbel.app"},
        // A folder name in the path before "src/" does not count.
        {"/srv/toolbar/src/result/MarkdownView.cpp", "quorbel.result"},
        {"/work/main/tests/core/LogAreasTest.cpp", "quorbel"},
        {"/work/main/src/unknownarea/Thing.cpp", "quorbel"},
        {"src/main.cpp", "quorbel"},
        {"", "quorbel"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Log::categoryForFile(c.file).categoryName(), c.category) << c.file;
}

TEST(LogAreas, LoggingRulesTurnOneAreaOffAndLeaveTheOthers)
{
    LogCapture capture;
    ASSERT_TRUE(capture.isValid());
    // Only info for the platform category is switched off. Its warnings stay on and the llm
    // category is untouched. The rules are process-wide, so they are cleared again before the test
    // ends.
    QLoggingCategory::setFilterRules(QStringLiteral("quorbel.platform.info=false"));
    static const char platformFile[] = "/x/src/platform/Workspace.cpp";
    static const char llmFile[] = "/x/src/llm/Command.cpp";
    EXPECT_FALSE(Log::isEnabled(Log::Level::info, platformFile));
    EXPECT_TRUE(Log::isEnabled(Log::Level::warning, platformFile));
    EXPECT_TRUE(Log::isEnabled(Log::Level::info, llmFile));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(Log::isEnabled(Log::Level::info, platformFile));
}

TEST(LogAreas, QtsOwnMessagesReachTheLogWithTheirCategory)
{
    LogCapture capture;
    ASSERT_TRUE(capture.isValid());
    Log::installQtMessageHandler();
    qWarning("a plain warning");
    static const QLoggingCategory network("qt.network.ssl");
    qCWarning(network, "certificate trouble");
    // Passing nullptr puts back Qt's default handler, so messages after this test no longer go
    // through the program's log.
    qInstallMessageHandler(nullptr);

    const QStringList warnings = capture.linesWith("WARNING");
    ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
    // Also Qt's unnamed category is named, so Qt's warnings stand out from the program's.
    EXPECT_EQ(LogCapture::message(warnings[0]), QStringLiteral("[default] a plain warning"));
    EXPECT_EQ(LogCapture::message(warnings[1]), QStringLiteral("[qt.network.ssl] certificate trouble"));
    // The line records where the message came from.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("LogAreasTest.cpp"))) << warnings[0].toStdString();
}

} // namespace
