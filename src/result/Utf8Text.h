#pragma once

#include <QByteArrayView>
#include <QString>

// UTF-8 of an answer's text turned back into text, every character as it stands.
// QString::fromUtf8 drops a U+FEFF (a byte-order mark) that starts its input: a piece of the
// text that happens to start with one would lose it, while the same bytes read with what comes
// before them keep it.
QString utf8Text(QByteArrayView utf8);
inline QString utf8Text(const char* utf8)
{
    return utf8Text(QByteArrayView(utf8 ? utf8 : ""));
}
