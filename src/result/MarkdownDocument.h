#pragma once

#include "result/MarkdownBlock.h"
#include "result/MarkdownRenderer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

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
// hold one, and such text is too costly to tell apart safely here. So does a line that reads
// like one where the parser may take it for text: in an HTML block's lines (a comment, `<pre>`),
// indented in a list (its item's code), in a paragraph that a table split. A table's header
// that reads like one is the table's text and defines nothing: the parser makes a paragraph's
// last line a table's header before it reads the paragraph's definitions.
//
// The document keeps little per block: where it starts, and a hash of its rendering to
// tell whether a later parse changed it. Only the last block's rendering is kept whole (it
// is the one that grows); any other block is rendered again from its text when asked for,
// with the answer's definitions in front, as the tail is. Blocks that could not be
// rendered alone that way (the answer holds a definition nested in a list or quote) are
// all kept rendered instead.
//
// A fenced code block that ends the text and is still open holds its lines as written: text
// appended to it, up to a line that could close it, only appends code. Such chunks are not
// parsed at all; the block's code grows by what was added.
//
// A table that ends the text takes the lines appended to it by parsing its header, its
// delimiter row and its last row on (with the answer's definitions in front): its other rows
// stay as they are, as a line of a table, once a line follows it, is that row whatever comes
// after.
//
// A list at the left edge that ends the text (or is followed only by a block on its unfinished
// last line) takes text appended to it by parsing its last item on, behind a stand-in item
// that gives the list the numbering its last item has: items before the last are closed (a
// line added can only go on the last item or start a new one), and a list's items render
// alike wherever they stand, but for the list being tight or loose. The rendering of the
// items before the last is kept and the parse's, less the stand-in's row, is joined to it.
// A tight list's stand-in is tight; its row tells whether the list is still tight, and a list
// grown loose is parsed whole once. A list loose by the items before its last one (read once,
// then kept: an item's looseness does not go once an item follows it) has a stand-in that
// makes the list loose.
//
// Likewise a paragraph that ends the text (at the top level, in a quote, or a list item's
// long paragraph: a list is one block, so its every chunk would parse the whole list again)
// takes words appended to its last line without a parse, when it ends with text and the
// words hold nothing Markdown could read as more than text, alone or with the text before
// them (emphasis opened in them can be closed only later, and is parsed then): its rich
// text grows by the words, escaped.
class MarkdownDocument {
public:
    // Called by setText with each block whose rendering changed (from the first changed one
    // on, in order), while its rendering is at hand.
    using ChangedBlock = std::function<void(qsizetype index, const MarkdownBlock& block)>;

    // Replaces the text. Returns the index of the first block whose rendering changed;
    // blocks before it are exactly as before (blockCount() when nothing changed).
    qsizetype setText(const QString& text, const ChangedBlock& changed = {});
    // The text grows by `added`: as setText with the text and `added`, without comparing the
    // text with what it was (the caller knows it only grew).
    qsizetype appendText(QStringView added, const ChangedBlock& changed = {});

    // The text will not grow any more (the answer is whole). `text`, the same text as the
    // caller holds it, is kept in place of the document's own copy (made so that appending
    // to it cost no copy), and the parser's UTF-8 copy is let go: rendering blocks again
    // makes it for the time of their parse, and a later setText that appends to the text
    // makes it again.
    void finish(const QString& text);

    const QString& text() const { return m_text; }
    qsizetype blockCount() const { return m_starts.size(); }
    // The rendering of block `index`, as parsing the whole text renders it.
    MarkdownBlock block(qsizetype index) const;
    // The renderings of blocks [first, end).
    QList<MarkdownBlock> blocks(qsizetype first, qsizetype end) const;
    QList<MarkdownBlock> blocks() const { return blocks(0, blockCount()); }
    // How many bytes the last setText parsed (the whole text, or the tail it re-read and the
    // reference definitions put in front of it), or the last blocks() rendering again.
    qsizetype lastParsedBytes() const { return m_lastParsedBytes; }

private:
    // Whether text appended to the text may be taken as a growth of it (else all is parsed).
    bool mayAppend() const;
    // Takes `replacement` in place of the text or, without one, `added` at its end.
    qsizetype update(const QString* replacement, QStringView added, const ChangedBlock& changed);

    // Where every block starts and its flags, in two bytes a block: blocks are kept in
    // groups of up to 64 that span less than 4 KB, each group holding where it starts.
    class BlockStarts {
    public:
        qsizetype size() const { return m_size; }
        bool isEmpty() const { return m_size == 0; }
        qsizetype at(qsizetype index) const;
        quint8 flags(qsizetype index) const;
        qsizetype last() const { return at(m_size - 1); }
        void append(qsizetype start, quint8 flags);
        void truncate(qsizetype size);
        // The first block starting at or after `byte`.
        qsizetype lowerBound(qsizetype byte) const;

    private:
        static constexpr qsizetype groupSize = 64;
        static constexpr int offsetBits = 12;
        static constexpr qsizetype span = qsizetype(1) << offsetBits;
        struct Group {
            qsizetype base = 0;  // where its first block starts
            qsizetype first = 0; // its first block's index
            qsizetype count = 0;
            quint16 entries[groupSize] = {}; // offset from `base` (12 bits), flags (4 bits)
        };
        const Group& groupOf(qsizetype index) const;
        std::deque<Group> m_groups;
        qsizetype m_size = 0;
    };
    // Hashes of the renderings of every block but the last, to tell whether a later parse
    // changed a block: one per block for the last blocks (those a chunk parses again), one
    // for every 64 blocks before them.
    struct BlockHashes {
        static constexpr qsizetype groupSize = 64;
        static constexpr size_t unknown = 0; // a hash no block and no group has
        static constexpr size_t groupSeed = 0x51ed270b;
        QList<size_t> groups;   // of blocks [64 k, 64 k + 64)
        QList<size_t> perBlock; // of blocks from 64 × groups.size() on
        qsizetype size() const { return groups.size() * groupSize + perBlock.size(); }
        void append(size_t hash);
        // Keeps the first `size` hashes; those of a group cut apart become unknown.
        void truncate(qsizetype size);
        static size_t combine(size_t group, size_t hash);
    };

    enum class Definitions { none, found, unsafe };
    // What reading text for reference definitions has found so far.
    struct DefinitionScan {
        QByteArray definitions; // definition paragraphs, each ended by a blank line
        qsizetype scannedTo = 0; // read up to here (a line start)
        bool previousLineBlank = true;
        bool inDefinition = false; // the last line read belongs to a kept definition paragraph
        bool unsafe = false;
        // The definitions ready to be parsed in front of other text.
        QByteArray prefix() const;
    };
    // Reads the complete lines of [scan.scannedTo, to) for reference definitions (with
    // `toEnd`, the text's unfinished last line too), keeping those that start a paragraph at
    // the left edge. `starts` are the blocks the text was parsed into and `flags` theirs: top-level
    // code blocks are skipped, as their lines are code whatever they look like.
    Definitions scan(DefinitionScan& scan, qsizetype to, const BlockStarts& starts, bool toEnd = false) const;
    void resetDefinitions();
    // Whether the last block is a fenced code block at the left edge, still open, whose code
    // is its lines as written; remembers it in m_openFence when it is.
    void findOpenFence();
    // Takes the text appended since the last setText into the open fenced block, when it
    // neither closes the block nor holds what the parser would change (carriage returns,
    // NUL bytes). Returns false, changing nothing, otherwise.
    bool appendToOpenFence(qsizetype oldBytes, bool oldEndedLine);
    // Takes the text appended since the last setText into the paragraph that ends the last
    // block, when it only adds plain words to the paragraph's last line, which starts at
    // `lastLine`. Returns false, changing nothing, otherwise; `grew` tells whether the
    // paragraph's rich text changed (trailing spaces change nothing until a word follows).
    bool appendToLastParagraph(qsizetype oldBytes, qsizetype lastLine, bool& grew);
    // Takes the text appended since the last setText into the table that ends the text,
    // parsing only its head and its last row on. Returns false, changing nothing, when there is
    // no such table or it did not parse again as the same table; else sets `first` to the
    // first block that changed (blockCount() when none did) and hands on the changed blocks.
    bool appendToOpenTable(qsizetype& first, const ChangedBlock& changed);
    // Remembers where the table ending the text has its lines, from a parse whose byte
    // offsets `toText` turns into the text's (-1: not in the text). `beforeLast`: the
    // rendering of the block before the last one, the table when a block follows it.
    void findOpenTable(const MarkdownRenderer::TableLines& lines, const std::function<qsizetype(qsizetype)>& toText,
                       MarkdownBlock&& beforeLast);
    // The list the text's end may add to, once a parse found it (see above).
    struct OpenList {
        qsizetype block = -1;      // its index; -1: there is none
        qsizetype item = 0;        // where its last item's first line starts in the text
        int number = 0;            // the last item's number, in an ordered list
        QByteArray standIn;        // the stand-in item's line: the item before the last, as far as numbering goes
        QString standInHtml;       // the stand-in's row, as a tight list renders it
        MarkdownBlock head;        // the rendering of the items before the last
        bool headGoesOn = false;   // the last item's row goes on the rich text of the head's last part
        bool loose = false;        // the items before the last make the list loose
    };
    // Remembers block `index`, rendered as `rendering`, as the open list when it is one whose
    // last item begins at `last` (its text at `item`). `loose`: the list is loose; with `count`,
    // its number of items, it is yet to be read whether the items before the last make it so
    // (else it is known, and the list is kept only then).
    void setOpenList(qsizetype index, const MarkdownBlock& rendering, const MarkdownRenderer::ItemAt& last, qsizetype item,
                     bool ordered, int number, bool loose, qsizetype count);
    // The open list's rendering: its head joined with `tail`, a parse of the stand-in and the
    // text from the last item on whose items `items` tells of. Sets `firstPart` and `offset` to
    // where the tail's first part went (its index and the offset its rich text went to; -1 when
    // it held only the stand-in) and `base` to what the index of the tail's later parts grows
    // by. None when the parse did not render the list as a whole parse would.
    std::optional<MarkdownBlock> joinOpenList(const MarkdownBlock& tail, const MarkdownRenderer::ListItems& items,
                                              qsizetype& firstPart, qsizetype& offset, qsizetype& base) const;

    // The definitions every block is rendered again with: the closed text's and, when the
    // open end of the text holds some, those too. Decides whether blocks must be kept.
    void prepareRenderingAgain(bool tailMayHoldDefinitions);

    static constexpr quint8 sharesLines = 1; // starts on a line of the block before it
    // What kind of block it is, as far as reading its lines for definitions goes.
    static constexpr quint8 kindMask = 14;
    static constexpr quint8 topLevelCode = 2; // a code block at the left edge, outside quotes
    static constexpr quint8 htmlBlock = 4;    // an HTML block at the left edge: its lines are text
    static constexpr quint8 container = 6;    // a list or quote: an indented line may be inside it
    static constexpr quint8 table = 8;        // a table at the left edge: its first line is its header
    static quint8 kindOf(const MarkdownBlock& block);
    // Whether the line at `at`, which reads like a link definition, lies where the block that
    // holds it may read it otherwise: in an HTML block's lines (or after them, before the next
    // block), indented in a list's or quote's, or in a paragraph a table split.
    static bool inVerbatimLines(const BlockStarts& starts, qsizetype at, QByteArrayView line);

    QString m_text;
    mutable QByteArray m_utf8; // empty once the text is finished, but while blocks are rendered again
    bool m_finished = false;
    BlockStarts m_starts; // where in m_utf8 each block's first line starts, and its flags
    BlockHashes m_hashes;
    MarkdownBlock m_last;   // the last block's rendering
    // The rendering of the block before the last when the last starts on one of its lines (a
    // table made of a paragraph's last line): rendered again, both would be parsed whole.
    MarkdownBlock m_sharedWithLast;
    QList<MarkdownBlock> m_all; // every block's rendering, while m_keepAll
    bool m_keepAll = false;
    QByteArray m_renderPrefix;
    mutable qsizetype m_lastParsedBytes = 0;

    DefinitionScan m_definitions; // the closed text's
    qsizetype m_tailCheckedTo = 0; // the open tail's lines before here hold no definition

    struct OpenFence {
        char fence = 0;         // '`' or '~'; 0: the last block is no open fenced block
        qsizetype length = 0;   // of the opening fence
        qsizetype content = 0;  // where the line after the fence line starts
        qsizetype lastLine = 0; // where the text's last line starts: lines before it are code
    };
    OpenFence m_openFence;
    OpenList m_openList;

    // Where the table that ends the text has its lines in the text (see
    // MarkdownRenderer::TableLines): the last block, or the one before it when the last
    // starts on the text's unfinished last line, which may yet turn out to be the table's
    // next row. header < 0: there is no such table.
    MarkdownRenderer::TableLines m_openTable;
    MarkdownBlock m_tableBlock; // the table's rendering, when it is not the last block

    // Where the paragraph ending the last block starts in its rich text, once found to be a
    // paragraph of Markdown text that ends with text; -1 before it was looked for, -2 when
    // it is not.
    qsizetype m_lastParagraph = -1;

    // The word that ends the paragraph's last line, read back to its start once however long it
    // is: an "@", ":" or "." in it, far before what a chunk reads, may make an autolink of the
    // word with the text that follows ("user@" … ".com"). [start, checkedTo) holds no space.
    struct LastWord {
        qsizetype start = -1;
        qsizetype checkedTo = -1;
        bool mayLink = false;
    };
    LastWord m_lastWord;
};
