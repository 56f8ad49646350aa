#pragma once

#include <QString>

// The number of lines of a text: 0 for the empty text, else the number of line feeds, plus 1
// unless the text ends with one. A carriage return and line feed pair is one character that
// is not a line feed, so such breaks are not counted.
int lineCount(const QString& text);

// The number of words: runs of characters between white space.
int wordCount(const QString& text);

// "<lines> lines <words> words" of a text, each noun singular for a count of one ("1 line
// 7 words", "3 lines 1 word"): the count line of the cards that quote a text.
QString lineAndWordCounts(const QString& text);
