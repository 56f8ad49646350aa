#pragma once

#include <QString>
#include <QStringView>

// Makes `kept` read as `now`. When `now` extends `kept` (an answer or a code block growing at
// its end), the new characters are appended to `kept`'s own buffer, which grows in place:
// holding `now`'s buffer instead would make whoever appends to it next copy it whole, at
// every chunk of a growing answer.
inline void followGrowingText(QString& kept, const QString& now)
{
    if (kept.size() <= now.size() && QStringView(now).first(kept.size()) == QStringView(kept)) {
        if (now.size() > kept.size())
            kept.append(QStringView(now).sliced(kept.size()));
    } else {
        kept = now;
    }
}
