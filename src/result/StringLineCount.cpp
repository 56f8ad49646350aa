/*
 * Counts lines and words of a text and formats both for display; lineCount counts only line feeds
 * not preceded by a carriage return.
 */
#include "result/StringLineCount.h"

int lineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int feeds = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "a\nb" has one counted feed and gives 2 lines; "a\nb\n" has two and, ending with a feed,
        // also gives 2.
        if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            ++feeds;
    }
    const bool endsWithFeed = text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1String("\r\n"));
    return endsWithFeed ? feeds : feeds + 1;
}

int wordCount(const QString& text)
{
    int words = 0;
    bool inWord = false;
    // Words start where a non-space follows space or the start: "  hi there " gives 2.
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

QString lineAndWordCounts(const QString& text)
{
    const int lines = lineCount(text);
    const int words = wordCount(text);
    return QStringLiteral("%1 %2 %3 %4")
        .arg(lines)
        .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(words)
        .arg(words == 1 ? QStringLiteral("word") : QStringLiteral("words"));
}
