#pragma once

#include "result/MarkdownBlock.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <functional>

// Turns an answer's Markdown (GitHub flavour: autolink, strikethrough, tagfilter, tasklist,
// table) into top-level blocks of rich text, code, tables and rules. Everything taken from
// the answer is escaped: raw HTML shows as text, images show as their alt text and are never
// fetched, and only links that may be opened become links.
class MarkdownRenderer {
public:
    struct Rendered {
        QList<MarkdownBlock> blocks;
        QList<qsizetype> starts; // byte offset in the input where each block's first line starts
        // Whether a block starts on a line of the block before it: a table made from the last
        // line of a paragraph reports the paragraph's first line as its own.
        QList<bool> sharesLines;
    };

    // `longParagraph`: list items' paragraphs of more rich text than this are parts of their own.
    static Rendered render(const QByteArray& utf8, qsizetype longParagraph = longListParagraphHtmlSize);
    // The same blocks handed over one at a time as they are made, so that a caller keeping
    // little of each never holds them all: the block, where its first line starts and
    // whether it shares lines with the block before it.
    using BlockSink = std::function<void(MarkdownBlock&& block, qsizetype start, bool sharesLines)>;
    // Where the lines of a table near the text's end start (byte offsets): its header's, its
    // first row's under the delimiter row, its last row's. Rows are one line each, and a row's
    // line, once a line follows it, stays that row whatever comes after.
    struct TableLines {
        qsizetype header = -1;
        qsizetype firstRow = -1;
        qsizetype lastRow = -1;
        bool followed = false; // by one block, the text's last
    };
    // Where the items of a list at the left edge, outside quotes, begin in its block's
    // rendering: how many of the block's parts come before the item, and how much of the rich
    // text of the part its row opens in (0: it opens a part). Items are rendered one after
    // another, so what comes before an item is what the items before it render as.
    struct ItemAt {
        qsizetype parts = 0;
        qsizetype html = 0;
        qsizetype line = -1; // byte offset where the item's first line starts
    };
    struct ListItems {
        qsizetype start = -1; // where the list's block starts (byte offset); -1: no such list
        bool tight = false;
        bool ordered = false;
        qsizetype count = 0;  // of its items
        int lastNumber = 0;   // the number its last item shows, when ordered
        ItemAt second;        // its second item (when it has one)
        ItemAt last;          // its last item
    };
    // `lastTable`, if given, is set when the last block, or the one before it, is a table
    // with a row under its header (left as it is otherwise). Tables are at the left edge,
    // outside quotes and lists. `lastList`, if given, is set for each such list when it is
    // made, before it is handed over: at the end it tells of the last list.
    static void renderEach(const QByteArray& utf8, const BlockSink& sink,
                           qsizetype longParagraph = longListParagraphHtmlSize, TableLines* lastTable = nullptr,
                           ListItems* lastList = nullptr);

    // Links of an answer open only for http, https and mailto; anything else (file:,
    // javascript:, the program's own scheme, relative addresses) is shown as text.
    static bool isOpenableLink(const QUrl& url);
    static bool isOpenableLink(const QString& url) { return isOpenableLink(QUrl(url)); }
    // What opening an openable link hands to the desktop: the link itself, but a mailto link
    // keeps only its address, subject and body. Mail programs act on its other header fields
    // (attach= adds a file to the message, cc= and bcc= add recipients).
    static QUrl linkToOpen(const QUrl& url);

    // Where the paragraph that ends `html` starts (its opening tag), when the renderer wrote
    // that paragraph for Markdown text (rich, or plain for its many inline pieces) and it
    // ends with text, not with emphasis, code or a link. -1 otherwise.
    static qsizetype textEndedParagraphAt(const QString& html);

    // Text sizes, in points.
    static constexpr int bodyFontSize = 14;
    static constexpr double paragraphLineSpacingEm = 0.3;
    static constexpr double listItemSpacingEm = 0.3;

    // A paragraph of more rich text than this is drawn by a view that lays out only what
    // changes as it grows; inside a list item it is a part of its own, beside the marker.
    static constexpr qsizetype longParagraphHtmlSize = 3000;
    // Inside a list item the paragraph's row is a table, whose layout costs several times a
    // paragraph's: a list item's paragraph is a part of its own from this size on.
    static constexpr qsizetype longListParagraphHtmlSize = 1000;
};
