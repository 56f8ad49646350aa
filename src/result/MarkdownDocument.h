#pragma once

#include "result/MarkdownBlock.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The rendered blocks of an answer that grows chunk by chunk. When the new text extends
// the old one, only the text from the start of the old last block is parsed again: the
// blocks before it are closed, and text appended at the end cannot change them. The one
// exception, a link reference definition (which may define links used earlier), sends the
// document back to parsing everything. A block that shares a line with the one before it
// (a table grown out of a paragraph) is parsed again together with it.
class MarkdownDocument {
public:
    // Replaces the text. Returns the index of the first block whose rendering changed;
    // blocks before it are exactly as before (blocks().size() when nothing changed).
    qsizetype setText(const QString& text);

    const QString& text() const { return m_text; }
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }
    // How many bytes the last setText parsed (the whole text, or the tail it re-read).
    qsizetype lastParsedBytes() const { return m_lastParsedBytes; }

private:
    static bool mayDefineReferences(QStringView text);

    QString m_text;
    QByteArray m_utf8;
    QList<MarkdownBlock> m_blocks;
    QList<qsizetype> m_starts;
    QList<bool> m_sharesLines;
    bool m_mayHaveReferences = false;
    qsizetype m_lastParsedBytes = 0;
};
