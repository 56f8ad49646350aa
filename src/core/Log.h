#pragma once

#include <QString>

class QLoggingCategory;

// The process-wide logger. Every line records the caller's file, function and line.
// Use the QLOG_* macros: the message expression is evaluated only when it is written.
namespace Log {

enum class Level { debug = 0, info = 1, warning = 2, error = 3 };

// Adds the console destination (stderr, line format "yyyy-MM-dd HH:mm:ss LEVEL message").
void addConsoleDestination();
// Adds the file destination: `filePath`, or <cache folder>/<executable>.log when empty.
// The folder is created with its parents; the file is readable by its owner only.
// Returns the file's path, or an empty string when it could not be opened.
QString addFileDestination(const QString& filePath = {});
// Removes every destination (tests).
void removeAllDestinations();
// Lines written before any destination exists are kept (up to a few hundred) and written
// into every destination added later. Tests that read exact lines turn this off.
void setKeepsEarlyLines(bool keep);
// Forces buffered lines to their destinations.
void flush();

bool isEnabled(Level level);
// Lines below this level are not written (debug, the lowest, unless changed).
void setMinimumLevel(Level level);
Level minimumLevel();
// Whether a line of `level` from the source file `file` is written: the level must be on, and
// on in the logging category of the file's area (see categoryForFile).
bool isEnabled(Level level, const char* file);
// The logging category of the area a source file belongs to: "quorbel.<folder>" for a file
// under src/<folder>/ ("quorbel.platform", "quorbel.llm", ...), "quorbel" for any other.
// QT_LOGGING_RULES turns an area's levels on and off ("quorbel.platform.debug=false").
const QLoggingCategory& categoryForFile(const char* file);
// Routes Qt's own messages (qDebug, qWarning, ... of Qt itself and of any category) into
// this log, with the category's name in front of lines not of our own areas.
void installQtMessageHandler();
void write(Level level, const QString& message, const char* file, const char* function, int line);

// The upper-case name of a level: "DEBUG", "INFO", "WARNING" or "ERROR".
const char* levelName(Level level);

} // namespace Log

#define QLOG_AT(level, message)                                                                   \
    do {                                                                                          \
        if (::Log::isEnabled(level, __FILE__))                                                    \
            ::Log::write(level, (message), __FILE__, static_cast<const char*>(__func__), __LINE__); \
    } while (false)

// For a line written on behalf of another function than the one it stands in (a completion
// closure reporting its function's outcome): `function` names that function.
#define QLOG_AT_IN(level, function, message)                                         \
    do {                                                                             \
        if (::Log::isEnabled(level, __FILE__))                                       \
            ::Log::write(level, (message), __FILE__, (function), __LINE__);          \
    } while (false)

#define QLOG_DEBUG(message) QLOG_AT(::Log::Level::debug, message)
#define QLOG_INFO(message) QLOG_AT(::Log::Level::info, message)
#define QLOG_WARNING(message) QLOG_AT(::Log::Level::warning, message)
#define QLOG_ERROR(message) QLOG_AT(::Log::Level::error, message)
