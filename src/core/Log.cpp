/*
 * Routes the program's messages and Qt's into one spdlog logger, whose sink list is guarded by a
 * mutex. A stderr destination and an owner-only file destination can be added in any order. Until
 * the first destination exists, write keeps up to 500 lines in memory, and each destination added
 * later receives those lines first; removing all destinations discards them. A source file's path
 * picks a Qt logging category from its folder under src/, so QT_LOGGING_RULES can silence one
 * area. The Qt message handler maps Qt's message types onto the program's levels.
 */
#include "core/Log.h"

#include "core/Constants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

spdlog::level::level_enum toSpd(Log::Level level)
{
    switch (level) {
    case Log::Level::debug: return spdlog::level::debug;
    case Log::Level::info: return spdlog::level::info;
    case Log::Level::warning: return spdlog::level::warn;
    case Log::Level::error: return spdlog::level::err;
    }
    // Reached only for a value outside the four enumerators.
    return spdlog::level::info;
}

// Writes our own level names ("WARNING", not spdlog's "warning").
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    // Trace shares the DEBUG name, and every level above warn, critical included, prints ERROR.
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const char* name = "INFO";
        switch (msg.level) {
        case spdlog::level::trace:
        case spdlog::level::debug: name = "DEBUG"; break;
        case spdlog::level::info: name = "INFO"; break;
        case spdlog::level::warn: name = "WARNING"; break;
        default: name = "ERROR"; break;
        }
        dest.append(name, name + std::char_traits<char>::length(name));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

std::unique_ptr<spdlog::formatter> makeFormatter(const char* pattern)
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // Binds 'L' to LevelNameFlag, so %L in the patterns below prints these names.
    formatter->add_flag<LevelNameFlag>('L').set_pattern(pattern);
    return formatter;
}

std::shared_ptr<spdlog::logger>& logger()
{
    // Starts at debug, so nothing is filtered until setMinimumLevel. flush_on(info) pushes each
    // info-or-higher line out at once, while debug lines may wait in buffers.
    static auto instance = [] {
        auto created = std::make_shared<spdlog::logger>("Main");
        created->set_level(spdlog::level::debug);
        created->flush_on(spdlog::level::info);
        return created;
    }();
    return instance;
}

// Guards the sink list, pendingLines, hadDestination and keepsEarlyLines; setMinimumLevel and
// isEnabled do not take it.
std::mutex loggerMutex;

// Lines written before the first destination exists (the services created ahead of the
// launch sequence) are kept and written into each destination added afterwards (the
// console and the file alike), so none is lost.
struct PendingLine {
    spdlog::source_loc location;
    spdlog::level::level_enum level;
    std::string message;
    spdlog::log_clock::time_point time;
};
constexpr size_t maxPendingLines = 500;
std::vector<PendingLine> pendingLines;
// Once true, write logs straight to the logger; only removeAllDestinations sets it back to false.
bool hadDestination = false;
bool keepsEarlyLines = true;

// Called with loggerMutex held: adds `sink` and writes the early lines into it.
void addDestination(const spdlog::sink_ptr& sink)
{
    hadDestination = true;
    logger()->sinks().push_back(sink);
    for (const auto& line : pendingLines) {
        // Each early line is replayed with its original time and source location under the logger
        // name "Main". pendingLines is not cleared here, so a destination added later receives the
        // same lines.
        const spdlog::details::log_msg message(line.time, line.location, "Main", line.level,
                                               spdlog::string_view_t(line.message));
        // The sink's own level filter applies to replayed lines as to new ones.
        if (sink->should_log(line.level))
            sink->log(message);
    }
    sink->flush();
}

// One category per area of the program, named after its folder.
Q_LOGGING_CATEGORY(lcQuorbel, "quorbel")
Q_LOGGING_CATEGORY(lcAccessibility, "quorbel.accessibility")
Q_LOGGING_CATEGORY(lcApi, "quorbel.api")
Q_LOGGING_CATEGORY(lcApp, "quorbel.app")
Q_LOGGING_CATEGORY(lcAuth, "quorbel.auth")
Q_LOGGING_CATEGORY(lcContext, "quorbel.context")
Q_LOGGING_CATEGORY(lcCore, "quorbel.core")
Q_LOGGING_CATEGORY(lcData, "quorbel.data")
Q_LOGGING_CATEGORY(lcLauncher, "quorbel.launcher")
Q_LOGGING_CATEGORY(lcLlm, "quorbel.llm")
Q_LOGGING_CATEGORY(lcOnboarding, "quorbel.onboarding")
Q_LOGGING_CATEGORY(lcPlatform, "quorbel.platform")
Q_LOGGING_CATEGORY(lcResult, "quorbel.result")
Q_LOGGING_CATEGORY(lcSettings, "quorbel.settings")
Q_LOGGING_CATEGORY(lcToolbar, "quorbel.toolbar")
Q_LOGGING_CATEGORY(lcUi, "quorbel.ui")
Q_LOGGING_CATEGORY(lcWindows, "quorbel.windows")

const QLoggingCategory& categoryOfFolder(const char* begin, size_t length)
{
    // A linear search over 16 folders; categoryForFile caches the result per path pointer, so each
    // path pays for it once.
    static const std::pair<const char*, const QLoggingCategory& (*)()> areas[] = {
        {"accessibility", lcAccessibility}, {"api", lcApi}, {"app", lcApp}, {"auth", lcAuth},
        {"context", lcContext}, {"core", lcCore}, {"data", lcData}, {"launcher", lcLauncher},
        {"llm", lcLlm}, {"onboarding", lcOnboarding}, {"platform", lcPlatform}, {"result", lcResult},
        {"settings", lcSettings}, {"toolbar", lcToolbar}, {"ui", lcUi}, {"windows", lcWindows},
    };
    for (const auto& [folder, category] : areas) {
        // Comparing lengths first makes the match exact: length 3 with "llm" matches, while a
        // folder "llmx" of length 4 matches no entry and falls to the root category.
        if (std::strlen(folder) == length && std::strncmp(folder, begin, length) == 0)
            return category();
    }
    return lcQuorbel();
}

const QLoggingCategory& findCategory(const char* file)
{
    // The folder right after the last "src/" of the path.
    const char* area = nullptr;
    // The last "src/" wins: "a/src/b/src/llm/X.cpp" gives the area "llm".
    for (const char* at = std::strstr(file, "src/"); at; at = std::strstr(at + 1, "src/"))
        area = at + 4;
    if (!area)
        return lcQuorbel();
    const char* end = std::strchr(area, '/');
    // A file directly under src/ has no folder after it and gets the root category.
    if (!end)
        return lcQuorbel();
    return categoryOfFolder(area, static_cast<size_t>(end - area));
}

bool categoryAllows(const QLoggingCategory& category, Log::Level level)
{
    switch (level) {
    case Log::Level::debug: return category.isDebugEnabled();
    case Log::Level::info: return category.isInfoEnabled();
    case Log::Level::warning: return category.isWarningEnabled();
    // Qt categories have no error level, so critical stands for it.
    case Log::Level::error: return category.isCriticalEnabled();
    }
    return true;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Log::Level level = Log::Level::info;
    switch (type) {
    case QtDebugMsg: level = Log::Level::debug; break;
    case QtInfoMsg: level = Log::Level::info; break;
    case QtWarningMsg: level = Log::Level::warning; break;
    case QtCriticalMsg:
    case QtFatalMsg: level = Log::Level::error; break;
    }
    // Messages of Qt's own categories, and of its unnamed "default" one (most of Qt's own
    // warnings), carry the category, so a reader of the log tells them from the program's.
    const char* category = context.category ? context.category : "default";
    // A prefix match: "quorbel" and "quorbel.llm" count as ours and print bare, while "qt.network"
    // prints as "[qt.network] message".
    const bool ours = std::strncmp(category, "quorbel", 7) == 0;
    // Only the logger's minimum level is checked here; the per-file category filter of
    // categoryForFile is not applied to Qt's messages.
    if (Log::isEnabled(level))
        Log::write(level, ours ? message : QStringLiteral("[%1] %2").arg(QLatin1String(category), message),
                   context.file ? context.file : "qt", context.function ? context.function : "", context.line);
    // A fatal message is flushed so its line reaches the file before abort ends the process.
    if (type == QtFatalMsg) {
        Log::flush();
        std::abort();
    }
}

} // namespace

const QLoggingCategory& Log::categoryForFile(const char* file)
{
    if (!file)
        return lcQuorbel();
    // Source paths are string literals: look each one up once.
    static std::mutex cacheMutex;
    static QHash<const void*, const QLoggingCategory*> cache;
    std::lock_guard lock(cacheMutex);
    // Keyed by the pointer, not the text: the same path from two literals takes two slots but
    // resolves to the same category. The lookup inserts a null slot on first sight, which is
    // filled in next.
    const QLoggingCategory*& slot = cache[file];
    if (!slot)
        slot = &findCategory(file);
    return *slot;
}

bool Log::isEnabled(Level level, const char* file)
{
    // The global level is tested first, so lines below the minimum skip the category lookup and
    // its lock.
    return isEnabled(level) && categoryAllows(categoryForFile(file), level);
}

void Log::installQtMessageHandler()
{
    qInstallMessageHandler(qtMessageHandler);
}

void Log::addConsoleDestination()
{
    std::lock_guard lock(loggerMutex);
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    // Calendar year (%Y), never the week-based year.
    sink->set_formatter(makeFormatter("%Y-%m-%d %H:%M:%S %L %v"));
    addDestination(sink);
}

QString Log::addFileDestination(const QString& filePath)
{
    QString path = filePath;
    if (path.isEmpty())
        path = QDir(applicationCacheDirectory()).filePath(appExecutableName() + QStringLiteral(".log"));
    // A folder that cannot be created gives an empty path, as the header promises for any failure.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};

    // Create the file owner-only before the sink opens it; tighten an older file too.
    const QByteArray native = QFile::encodeName(path);
    // The 0600 mode applies only when the file is created, so fchmod also narrows an older file.
    // The descriptor is closed at once, and spdlog reopens the path in append mode (false means no
    // truncation).
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    ::fchmod(fd, 0600);
    ::close(fd);

    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(native.toStdString(), false);
        sink->set_formatter(makeFormatter("[%Y-%m-%d %H:%M:%S.%e] [%L] [%s:%# %!] %v"));
        // The sink is built before the lock is taken; only the list change and the replay run
        // under it.
        std::lock_guard lock(loggerMutex);
        addDestination(sink);
    } catch (const spdlog::spdlog_ex&) {
        return {};
    }
    return path;
}

void Log::removeAllDestinations()
{
    std::lock_guard lock(loggerMutex);
    logger()->flush();
    logger()->sinks().clear();
    // With hadDestination reset, write buffers again, into the now empty pendingLines.
    hadDestination = false;
    pendingLines.clear();
}

void Log::setKeepsEarlyLines(bool keep)
{
    std::lock_guard lock(loggerMutex);
    keepsEarlyLines = keep;
    // Turning this off also drops lines already kept, so a destination added later receives none
    // of them.
    if (!keep)
        pendingLines.clear();
}

void Log::flush()
{
    std::lock_guard lock(loggerMutex);
    logger()->flush();
}

bool Log::isEnabled(Level level)
{
    return logger()->should_log(toSpd(level));
}

void Log::setMinimumLevel(Level level)
{
    logger()->set_level(toSpd(level));
}

Log::Level Log::minimumLevel()
{
    switch (logger()->level()) {
    case spdlog::level::trace:
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::info: return Level::info;
    case spdlog::level::warn: return Level::warning;
    default: return Level::error;
    }
}

void Log::write(Level level, const QString& message, const char* file, const char* function, int line)
{
    // Encoded before the lock is taken, so the conversion runs outside the critical section.
    const QByteArray utf8 = message.toUtf8();
    std::lock_guard lock(loggerMutex);
    if (!hadDestination) {
        // Beyond 500 kept lines, further early lines are dropped, so the first ones survive.
        if (keepsEarlyLines && pendingLines.size() < maxPendingLines)
            pendingLines.push_back({spdlog::source_loc{file, line, function}, toSpd(level),
                                    std::string(utf8.constData(), static_cast<size_t>(utf8.size())),
                                    spdlog::log_clock::now()});
        return;
    }
    logger()->log(spdlog::source_loc{file, line, function}, toSpd(level),
                  spdlog::string_view_t(utf8.constData(), static_cast<size_t>(utf8.size())));
}

const char* Log::levelName(Level level)
{
    switch (level) {
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warning: return "WARNING";
    case Level::error: return "ERROR";
    }
    return "INFO";
}
