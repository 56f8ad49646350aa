/*
 * Decodes UTF-8; input starting with a byte-order mark goes through a stateless decoder that keeps
 * the mark as U+FEFF.
 */
#include "result/Utf8Text.h"

#include <QStringDecoder>

QString utf8Text(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(utf8);
}
