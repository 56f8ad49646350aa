#pragma once

#include "result/MarkdownBlock.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The rendered blocks of an answer that grows chunk by chunk. When the new text extends
// the old one, only the text from the start of the old last block is parsed again: the
// blocks before it are closed, and text appended at the end cannot change them. A block
// that shares a line with the one before it (a table grown out of a paragraph) is parsed
// again together with it.
//
// Link reference definitions are the one thing later text can change earlier blocks with.
// The definitions found in closed text are kept and parsed again in front of the tail, so
// the tail's links resolve as in a whole parse; the whole text is parsed again only in the
// chunks where a definition is still open or has just closed. A "]:" elsewhere (Python's
// `a[1:]:` in a code block) costs nothing. A definition nested in a list or quote, or one
// that does not start its own paragraph, keeps every chunk a whole parse: answers rarely
// hold one, and such text is too costly to tell apart safely here.
//
// A fenced code block that ends the text and is still open holds its lines as written: text
// appended to it, up to a line that could close it, only appends code. Such chunks are not
// parsed at all; the block's code grows by what was added.
class MarkdownDocument {
public:
    // Replaces the text. Returns the index of the first block whose rendering changed;
    // blocks before it are exactly as before (blocks().size() when nothing changed).
    qsizetype setText(const QString& text);

    const QString& text() const { return m_text; }
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }
    // How many bytes the last setText parsed (the whole text, or the tail it re-read and the
    // reference definitions put in front of it).
    qsizetype lastParsedBytes() const { return m_lastParsedBytes; }

private:
    enum class Definitions { none, found, unsafe };
    // Reads the complete lines of [m_scannedTo, to) for reference definitions, keeping
    // those that start a paragraph at the left edge in m_definitions. `blocks` and `starts`
    // are the parse the text was read in: top-level code blocks are skipped, as their lines
    // are code whatever they look like.
    Definitions scanClosedText(qsizetype to, const QList<MarkdownBlock>& blocks, const QList<qsizetype>& starts);
    void resetDefinitions();
    // Whether the last block is a fenced code block at the left edge, still open, whose code
    // is its lines as written; remembers it in m_openFence when it is.
    void findOpenFence();
    // Takes the text appended since the last setText into the open fenced block, when it
    // neither closes the block nor holds what the parser would change (carriage returns,
    // NUL bytes). Returns false, changing nothing, otherwise.
    bool appendToOpenFence(qsizetype oldBytes, bool oldEndedLine);

    QString m_text;
    QByteArray m_utf8;
    QList<MarkdownBlock> m_blocks;
    QList<qsizetype> m_starts;
    QList<bool> m_sharesLines;
    qsizetype m_lastParsedBytes = 0;

    QByteArray m_definitions;      // definition paragraphs of the closed text, each ended by a blank line
    qsizetype m_scannedTo = 0;     // closed text read for definitions up to here (a line start)
    bool m_previousLineBlank = true;
    bool m_inDefinition = false;   // the last line read belongs to a kept definition paragraph
    bool m_unsafeReferences = false;
    qsizetype m_tailCheckedTo = 0; // the open tail's lines before here hold no definition

    struct OpenFence {
        char fence = 0;          // '`' or '~'; 0: the last block is no open fenced block
        qsizetype length = 0;    // of the opening fence
        qsizetype content = 0;   // where the line after the fence line starts
        qsizetype lastLine = 0;  // where the text's last line starts: lines before it are code
    };
    OpenFence m_openFence;
};
