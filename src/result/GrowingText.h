#pragma once

#include <QString>
#include <QStringView>

// Makes `kept` read as `now`. When `now` extends `kept` (an answer or a code block growing at
// its end), the new characters are appended to `kept`'s own buffer, which grows in place:
// holding `now`'s buffer instead would make whoever appends to it next copy it whole, at
// every chunk of a growing answer.
//
// With `fixedEnd`, the text grows before its last `fixedEnd` characters (a paragraph of rich
// text before its closing tag), which both texts end with.
//
// An empty `kept` takes `now` as it is, sharing its buffer: copied here, a whole answer shown
// once would be held twice. Should the text grow later, the first growth copies it once.
inline void followGrowingText(QString& kept, const QString& now, qsizetype fixedEnd = 0)
{
    const qsizetype head = kept.size() - fixedEnd;
    if (!kept.isEmpty() && head >= 0 && kept.size() <= now.size() && QStringView(now).first(head) == QStringView(kept).first(head)
        && QStringView(now).last(fixedEnd) == QStringView(kept).last(fixedEnd)) {
        if (now.size() > kept.size())
            kept.insert(head, QStringView(now).sliced(head, now.size() - kept.size()));
    } else {
        kept = now;
    }
}
