#pragma once

#include "core/Log.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Sends the process-wide log to a file of its own for the life of the object, so a test can
// read back exactly the lines the code under test wrote.
class LogCapture {
public:
    LogCapture()
    {
        Log::removeAllDestinations();
        m_path = Log::addFileDestination(m_dir.filePath(QStringLiteral("captured.log")));
    }
    ~LogCapture() { Log::removeAllDestinations(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }

    // Every line written so far (file format: "[time] [LEVEL] [file:line function] message").
    QStringList lines() const
    {
        Log::flush();
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The lines of one level ("ERROR", "WARNING", ...) whose message contains `text`.
    QStringList linesWith(const char* level, const QString& text = {}) const
    {
        QStringList found;
        const QString tag = QStringLiteral("[%1]").arg(QLatin1String(level));
        for (const QString& line : lines()) {
            if (line.contains(tag) && line.contains(text))
                found.append(line);
        }
        return found;
    }

    // The message part of a line: what follows the bracketed prefix.
    static QString message(const QString& line)
    {
        qsizetype position = -1;
        for (int bracket = 0; bracket < 3; ++bracket) {
            position = line.indexOf(QLatin1String("] "), position + 1);
            if (position < 0)
                return line;
        }
        return line.mid(position + 2);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
