#include "result/MarkdownRenderer.h"
#include "result/Utf8Text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QUrlQuery>
#include <cstring>
#include <limits>
#include <memory>
#include <algorithm>
#include <optional>
#include <sys/mman.h>
#include <vector>

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// A marker column for list items (points): bullets and task boxes, numbers.
constexpr int bulletColumn = 18;
constexpr int numberColumn = 26;

QString escaped(const char* text)
{
    return utf8Text(text).toHtmlEscaped();
}

// Appends `text` to `html` escaped as QString::toHtmlEscaped() escapes it, into room made once:
// a paragraph of a megabyte, parsed again at every chunk, was escaped into a string of its own
// and copied twice more as the rich text grew around it, each time into fresh memory.
void appendEscaped(QString& html, QStringView text)
{
    const auto entity = [](QChar c) -> QLatin1StringView {
        switch (c.unicode()) {
        case '<': return QLatin1StringView("&lt;");
        case '>': return QLatin1StringView("&gt;");
        case '&': return QLatin1StringView("&amp;");
        case '"': return QLatin1StringView("&quot;");
        default: return {};
        }
    };
    qsizetype size = html.size() + text.size();
    for (const QChar c : text)
        size += qMax<qsizetype>(0, entity(c).size() - 1);
    html.reserve(size + 32); // and the closing tags after it
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QLatin1StringView replacement = entity(text[i]);
        if (replacement.isEmpty())
            continue;
        html.append(text.sliced(from, i - from));
        html.append(replacement);
        from = i + 1;
    }
    html.append(text.sliced(from));
}

void appendEscaped(QString& html, const char* utf8)
{
    appendEscaped(html, utf8Text(utf8));
}

bool typeIs(cmark_node* node, const char* name)
{
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

// The paragraph line height in percent of the body font's own: 0.3 em more.
int paragraphLineHeight()
{
    static const int percent = [] {
        QFont font;
        font.setPixelSize(MarkdownRenderer::bodyFontSize);
        const double line = QFontMetricsF(font).lineSpacing();
        return qRound(100.0 * (line + MarkdownRenderer::paragraphLineSpacingEm * MarkdownRenderer::bodyFontSize) / line);
    }();
    return percent;
}

// How the opening tag of a paragraph of Markdown text starts: the renderer's other blocks
// of rich text (headings, HTML, text too deep to nest) open theirs otherwise.
constexpr QLatin1StringView paragraphTag("<p style=\"margin-top:0px; margin-bottom:");

// The opening tag of a paragraph with `margin` points below it.
QString paragraphStart(int margin)
{
    return QString(paragraphTag) + QStringLiteral("%1px; line-height:%2%;\">").arg(margin).arg(paragraphLineHeight());
}

const QString& inlineCodeStyle()
{
    static const QString style =
        QLatin1String("<span style=\"font-family:'")
        + QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toHtmlEscaped()
        + QStringLiteral("'; font-size:%1px;\">").arg(qRound(0.85 * MarkdownRenderer::bodyFontSize));
    return style;
}

// Deeper nesting than this is shown as plain text: answers never need it, and rendering
// thousands of nested lists, quotes or emphases would exhaust the stack here and in the
// rich-text layout.
constexpr int maximumBlockNesting = 6;
constexpr int maximumInlineNesting = 32;
// A paragraph of more inline pieces than this (thousands of code spans or emphasis marks) is
// shown as its plain text: laying out that many differently formatted runs takes seconds.
constexpr int maximumInlineNodes = 2000;

// Whether `node` holds more than `limit` nodes, counted without recursion.
bool hasMoreNodesThan(cmark_node* node, int limit)
{
    int count = 0;
    cmark_iter* iter = cmark_iter_new(node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event == CMARK_EVENT_ENTER && ++count > limit)
            break;
    }
    cmark_iter_free(iter);
    return count > limit;
}

// The text under `node`, collected without recursion; block ends become line breaks.
QString flattenedText(cmark_node* node)
{
    QString text;
    cmark_iter* iter = cmark_iter_new(node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* current = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(current);
        if (event == CMARK_EVENT_ENTER) {
            if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE
                || type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK)
                text += utf8Text(cmark_node_get_literal(current));
            else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
                text += QLatin1Char(' ');
        } else if (event == CMARK_EVENT_EXIT && (cmark_node_get_type(current) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK
                   && !text.endsWith(QLatin1Char('\n'))) {
            text += QLatin1Char('\n');
        }
    }
    cmark_iter_free(iter);
    return text.trimmed();
}

// Builds the parts of one top-level block. Rich text accumulates in `m_html`; a code block
// or table met inside a list closes the open HTML, becomes a part of its own, and the list
// goes on in new rich text at the same depth.
class BlockBuilder {
public:
    // `items`, if given, takes where the top-level list's items begin, when the block is one.
    BlockBuilder(MarkdownBlock& block, qsizetype longParagraph, MarkdownRenderer::ListItems* items = nullptr)
        : m_block(block), m_longParagraph(longParagraph), m_items(items)
    {
    }

    void topLevel(cmark_node* node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            m_block.quote = true;
            for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                block(child, false);
        } else {
            block(node, true);
        }
        flush();
    }

private:
    struct OpenList {
        int column = 0; // marker column width of this level
    };

    static int itemSpacing() { return qRound(MarkdownRenderer::listItemSpacingEm * MarkdownRenderer::bodyFontSize); }

    void flush()
    {
        closeRow();
        if (m_html.isEmpty())
            return;
        // Only a heading's part has a level: a list's rich text after a heading in one of its
        // items has none, so its items' rendering does not depend on the items before them.
        m_block.parts.append(MarkdownPart{.kind = m_kind,
                                          .html = m_html,
                                          .headingLevel = m_kind == MarkdownPart::Kind::heading ? m_headingLevel : 0});
        m_html.clear();
    }

    // List items are rows of their own, one small table each, side by side rather than nested:
    // a nested table costs the rich-text layout about twice its parent's work per level. A
    // row is an indent cell (the columns of the enclosing levels), the marker and the item's
    // content. At most one row is open at a time.
    void openRow(const QString& marker)
    {
        closeRow();
        m_rowStart = m_html.size();
        m_rowMarker = marker;
        const int indent = listIndent() - m_lists.last().column;
        m_html += QLatin1String("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin:0px;\"><tr>");
        if (indent > 0)
            m_html += QStringLiteral("<td width=\"%1\"></td>").arg(indent);
        m_html += QStringLiteral("<td width=\"%1\" align=\"right\" valign=\"top\" style=\"padding-right:5px;\">%2</td>"
                                 "<td valign=\"top\" style=\"padding-bottom:")
                      .arg(m_lists.last().column)
                      .arg(marker);
        m_rowPaddingAt = m_html.size();
        m_html += QStringLiteral("%1px;\">").arg(itemSpacing());
        m_cellStart = m_html.size();
        m_rowOpen = true;
    }

    // Ends the open row, with the item's spacing below it or, where the item goes on in a
    // part of its own, `padding`. An item paragraph drawn on its own before this point takes
    // the item's spacing below it.
    void closeRow(std::optional<int> padding = std::nullopt)
    {
        if (m_itemParagraph >= 0) {
            m_block.parts[m_itemParagraph].spaceBelow = itemSpacing();
            m_itemParagraph = -1;
        }
        if (!m_rowOpen)
            return;
        if (padding)
            m_html.replace(m_rowPaddingAt, m_html.indexOf(QLatin1Char('p'), m_rowPaddingAt) - m_rowPaddingAt,
                           QString::number(*padding));
        m_html += QLatin1String("</td></tr></table>");
        m_rowOpen = false;
    }

    // A list item's paragraph of much rich text becomes a part of its own, drawn beside the
    // item's marker: in the item's row it would be a table cell, which the rich-text layout
    // lays out whole, several times, at every change of the paragraph. The space around it
    // is what the row had: below it the item's spacing where the item ends with it, else the
    // paragraph's own margin before what follows.
    void itemParagraph(const QString& inlineHtml, int margin)
    {
        QString marker;
        if (m_rowOpen && m_html.size() == m_cellStart) {
            // The item's first block: the row opened for its marker goes, the part takes the marker.
            marker = m_rowMarker;
            m_html.truncate(m_rowStart);
            m_rowOpen = false;
        } else if (m_rowOpen) {
            closeRow(m_lastMargin);
        } else {
            m_itemParagraph = -1; // an earlier paragraph of the item, drawn on its own, keeps its margin
        }
        flush();
        MarkdownPart part{.kind = MarkdownPart::Kind::list, .indent = listIndent()};
        part.html = paragraphStart(0) + inlineHtml + QLatin1String("</p>");
        part.marker = marker;
        part.markerColumn = m_lists.last().column;
        part.spaceBelow = margin;
        m_block.parts.append(std::move(part));
        m_itemParagraph = m_block.parts.size() - 1;
    }

    // Starts rich text of `kind`. Inside a list, content after a nested list, code block or
    // table goes on in a row without a marker.
    void beginText(MarkdownPart::Kind kind)
    {
        if (!m_html.isEmpty() && m_kind != kind && m_lists.isEmpty())
            flush();
        if (m_html.isEmpty() && !m_rowOpen)
            m_kind = kind;
        m_lastMargin = 0;
        if (!m_lists.isEmpty() && !m_rowOpen) {
            m_itemParagraph = -1; // the item goes on below its paragraph drawn on its own: that keeps its margin
            openRow(QString());
        }
    }

    int listIndent() const
    {
        int indent = 0;
        for (const OpenList& list : m_lists)
            indent += list.column;
        return indent;
    }

    void block(cmark_node* node, bool topLevel)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if ((type == CMARK_NODE_LIST || type == CMARK_NODE_BLOCK_QUOTE) && m_blockDepth >= maximumBlockNesting) {
            beginText(m_lists.isEmpty() ? MarkdownPart::Kind::paragraph : MarkdownPart::Kind::list);
            m_html += QLatin1String("<p style=\"margin:0px; white-space:pre-wrap;\">") + flattenedText(node).toHtmlEscaped()
                      + QLatin1String("</p>");
            return;
        }
        ++m_blockDepth;
        blockContent(node, topLevel);
        --m_blockDepth;
    }

    void blockContent(cmark_node* node, bool topLevel)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: {
            const bool tight = !m_lists.isEmpty() && m_tight;
            const int margin = tight || topLevel ? 0 : qRound(0.4 * MarkdownRenderer::bodyFontSize);
            if (!m_lists.isEmpty() && m_quoteDepth == 0) {
                // Moved out and back: a copy left sharing the list's rich text would make the
                // next append copy all of it, at every item.
                QString saved = std::exchange(m_html, QString());
                inlines(node);
                const QString inlineHtml = std::exchange(m_html, std::move(saved));
                if (inlineHtml.size() > m_longParagraph) {
                    itemParagraph(inlineHtml, margin);
                    break;
                }
                beginText(MarkdownPart::Kind::list);
                m_html += paragraphStart(margin) + inlineHtml + QLatin1String("</p>");
            } else {
                beginText(m_lists.isEmpty() ? MarkdownPart::Kind::paragraph : MarkdownPart::Kind::list);
                m_html += paragraphStart(margin);
                inlines(node);
                m_html += QLatin1String("</p>");
            }
            m_lastMargin = margin;
            break;
        }
        case CMARK_NODE_HEADING: {
            const int level = cmark_node_get_heading_level(node);
            beginText(m_lists.isEmpty() ? MarkdownPart::Kind::heading : MarkdownPart::Kind::list);
            m_headingLevel = level;
            static const double sizes[] = {2.0, 1.5, 1.25, 1.0, 0.875, 0.85};
            const int px = qRound(sizes[qBound(1, level, 6) - 1] * MarkdownRenderer::bodyFontSize);
            m_html += QStringLiteral("<p style=\"margin:0px; font-size:%1px; font-weight:600;\">").arg(px);
            inlines(node);
            m_html += QLatin1String("</p>");
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            flush();
            MarkdownPart part{.kind = MarkdownPart::Kind::code, .indent = listIndent()};
            const char* info = cmark_node_get_fence_info(node);
            const QString word = QString::fromUtf8(info ? info : "").trimmed().section(QLatin1Char(' '), 0, 0);
            if (!word.isEmpty())
                part.language = word;
            part.code = utf8Text(cmark_node_get_literal(node));
            // The renderer hands over the code without the line feed that ends its last line.
            if (part.code.endsWith(QLatin1Char('\n')))
                part.code.chop(1);
            m_block.parts.append(part);
            break;
        }
        case CMARK_NODE_HTML_BLOCK: {
            beginText(m_lists.isEmpty() ? MarkdownPart::Kind::html : MarkdownPart::Kind::list);
            QString literal = utf8Text(cmark_node_get_literal(node));
            if (literal.endsWith(QLatin1Char('\n')))
                literal.chop(1);
            m_html += QLatin1String("<p style=\"margin:0px; white-space:pre-wrap;\">") + literal.toHtmlEscaped()
                      + QLatin1String("</p>");
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            if (m_lists.isEmpty() && !m_block.quote) {
                flush();
                m_block.parts.append(MarkdownPart{.kind = MarkdownPart::Kind::rule});
            } else {
                beginText(MarkdownPart::Kind::list);
                m_html += QLatin1String("<hr>");
            }
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            beginText(m_lists.isEmpty() ? MarkdownPart::Kind::paragraph : MarkdownPart::Kind::list);
            m_html += QLatin1String("<blockquote>");
            ++m_quoteDepth;
            for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                block(child, false);
            --m_quoteDepth;
            m_html += QLatin1String("</blockquote>");
            m_lastMargin = 0;
            break;
        case CMARK_NODE_LIST:
            list(node);
            break;
        default:
            if (typeIs(node, "table")) {
                flush();
                table(node);
            } else {
                // Anything else the parser may produce is shown by its text.
                beginText(MarkdownPart::Kind::paragraph);
                m_html += QLatin1String("<p style=\"margin:0px;\">");
                inlines(node);
                m_html += QLatin1String("</p>");
            }
        }
    }

    void list(cmark_node* node)
    {
        // A nested list ends the row of the item holding it; where no row is open (the item
        // went on in a part of its own), none is opened.
        if (m_lists.isEmpty())
            beginText(MarkdownPart::Kind::list);
        else if (m_html.isEmpty() && !m_rowOpen)
            m_kind = MarkdownPart::Kind::list;
        closeRow();
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        int number = cmark_node_get_list_start(node);
        const bool parentTight = m_tight;
        m_tight = cmark_node_get_list_tight(node) != 0;
        const int depth = int(m_lists.size());
        static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
        const QString delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? QStringLiteral(")")
                                                                                         : QStringLiteral(".");
        m_lists.append(OpenList{ordered ? numberColumn : bulletColumn});
        for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
            QString marker;
            if (typeIs(item, "tasklist"))
                marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑") : QStringLiteral("☐");
            else if (ordered)
                marker = QString::number(number) + delimiter;
            else
                marker = bullets[depth % 3];
            if (m_html.isEmpty())
                m_kind = MarkdownPart::Kind::list; // the list goes on after a code block or table
            openRow(marker);
            if (m_items && depth == 0) {
                // Item lines are made byte offsets by the caller.
                const MarkdownRenderer::ItemAt at{.parts = m_block.parts.size(), .html = m_rowStart,
                                                  .line = cmark_node_get_start_line(item)};
                if (++m_items->count == 2)
                    m_items->second = at;
                m_items->last = at;
                m_items->lastNumber = number;
            }
            for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child))
                block(child, false);
        }
        if (m_items && depth == 0) {
            m_items->tight = m_tight;
            m_items->ordered = ordered;
        }
        closeRow();
        m_lists.removeLast();
        m_tight = parentTight;
    }

    void table(cmark_node* node)
    {
        MarkdownPart part{.kind = MarkdownPart::Kind::table, .indent = listIndent()};
        const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
        for (uint16_t i = 0; i < columns; ++i) {
            const uint8_t a = alignments ? alignments[i] : 0;
            part.alignments.append(a == 'c' ? Qt::AlignHCenter : a == 'r' ? Qt::AlignRight : Qt::AlignLeft);
        }
        for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            QList<MarkdownPart::TableCell> cells;
            for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
                const QString saved = std::exchange(m_html, QString());
                inlines(cell);
                cells.append({std::exchange(m_html, saved), flattenedText(cell)});
            }
            part.rows.append(cells);
        }
        m_block.parts.append(part);
    }

    void inlines(cmark_node* parent)
    {
        if (m_inlineDepth >= maximumInlineNesting
            || (m_inlineDepth == 0 && hasMoreNodesThan(parent, maximumInlineNodes))) {
            appendEscaped(m_html, flattenedText(parent));
            return;
        }
        ++m_inlineDepth;
        for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node))
            inlineNode(node);
        --m_inlineDepth;
    }

    void inlineNode(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            appendEscaped(m_html, cmark_node_get_literal(node));
            break;
        case CMARK_NODE_SOFTBREAK:
            m_html += QLatin1Char(' ');
            break;
        case CMARK_NODE_LINEBREAK:
            m_html += QLatin1String("<br>");
            break;
        case CMARK_NODE_CODE:
            m_html += inlineCodeStyle() + escaped(cmark_node_get_literal(node)).replace(QLatin1Char(' '), QLatin1String("&nbsp;"))
                      + QLatin1String("</span>");
            break;
        case CMARK_NODE_HTML_INLINE:
            // Raw HTML in an answer is text, never markup.
            appendEscaped(m_html, cmark_node_get_literal(node));
            break;
        case CMARK_NODE_EMPH:
            m_html += QLatin1String("<i>");
            inlines(node);
            m_html += QLatin1String("</i>");
            break;
        case CMARK_NODE_STRONG:
            m_html += QLatin1String("<b>");
            inlines(node);
            m_html += QLatin1String("</b>");
            break;
        case CMARK_NODE_LINK: {
            // Read once: a streamed paragraph with a link is rendered again at each chunk.
            const QUrl url(QString::fromUtf8(cmark_node_get_url(node)));
            if (MarkdownRenderer::isOpenableLink(url)) {
                m_html += QLatin1String("<a href=\"") + QString::fromUtf8(url.toEncoded()).toHtmlEscaped()
                          + QLatin1String("\">");
                inlines(node);
                m_html += QLatin1String("</a>");
            } else {
                inlines(node);
            }
            break;
        }
        case CMARK_NODE_IMAGE:
            // Never fetched: the image is its alt text.
            inlines(node);
            break;
        default:
            if (typeIs(node, "strikethrough")) {
                m_html += QLatin1String("<s>");
                inlines(node);
                m_html += QLatin1String("</s>");
            } else {
                inlines(node);
            }
        }
    }

    MarkdownBlock& m_block;
    const qsizetype m_longParagraph;
    MarkdownRenderer::ListItems* m_items = nullptr;
    QString m_html;
    MarkdownPart::Kind m_kind = MarkdownPart::Kind::paragraph;
    int m_headingLevel = 0;
    QList<OpenList> m_lists;
    bool m_tight = true;
    bool m_rowOpen = false;
    qsizetype m_rowStart = 0;     // where the open row's table starts in m_html
    qsizetype m_rowPaddingAt = 0; // where its spacing below is written
    qsizetype m_cellStart = 0;    // where its content cell's content starts
    QString m_rowMarker;
    int m_lastMargin = 0;         // the margin below the open row's last paragraph
    qsizetype m_itemParagraph = -1; // an item paragraph drawn on its own, until its row would end
    int m_quoteDepth = 0;         // quotes open inside the block's lists
    int m_blockDepth = 0;
    int m_inlineDepth = 0;
};

// The memory of one parse. The parser's tree takes many times the text's size in small
// allocations; from the ordinary heap they would stay resident after the tree is freed
// (the rendered blocks made meanwhile sit between them). Here they come from mappings of
// their own, given back whole when the parse is done. The parser frees much of what it takes
// while it reads inlines (delimiters, brackets, short buffers): a freed small allocation is kept
// in a list of its size and handed out again, and the latest one goes back to its region.
struct ArenaRegion {
    char* base = nullptr;
    size_t size = 0;
    size_t used = 0;
};

// Parses of at least this many lines take their memory from an arena.
constexpr qsizetype arenaFromLines = 64;

class ParseArena {
public:
    ParseArena() : m_outer(s_current) { s_current = this; }
    ~ParseArena()
    {
        s_current = m_outer;
        for (const Region& region : m_regions) {
            if (region.base == s_spare.base)
                continue;
            munmap(region.base, region.size);
        }
        s_spare.used = 0;
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // Whether a parse on this thread takes its memory from an arena.
    static bool active() { return s_current != nullptr; }

    static cmark_mem* allocator()
    {
        static cmark_mem mem{&ParseArena::callocate, &ParseArena::reallocate, &ParseArena::release};
        return &mem;
    }

private:
    using Region = ArenaRegion;
    // Each allocation is preceded by its size, so that it can be grown.
    static constexpr size_t header = 16;
    // The first region is kept between parses: the small parses of a streaming answer's end
    // then map nothing.
    static constexpr size_t spareSize = 256 * 1024;

    static size_t rounded(size_t bytes) { return std::max<size_t>((bytes + 15) & ~size_t(15), 16); }
    // Freed allocations up to this size are reused; larger ones are rare and wait for the end.
    static constexpr size_t reusedUpTo = 1024;
    static constexpr size_t sizeClasses = reusedUpTo / 16;

    void* allocate(size_t bytes)
    {
        if (rounded(bytes) <= reusedUpTo) {
            void*& head = m_free[rounded(bytes) / 16 - 1];
            if (head) {
                void* block = head;
                head = *static_cast<void**>(block);
                *reinterpret_cast<size_t*>(static_cast<char*>(block) - header) = bytes;
                return block;
            }
        }
        const size_t needed = header + rounded(bytes);
        if (m_regions.empty() || m_regions.back().used + needed > m_regions.back().size) {
            if (!addRegion(needed))
                return nullptr;
        }
        Region& region = m_regions.back();
        char* block = region.base + region.used;
        region.used += needed;
        *reinterpret_cast<size_t*>(block) = bytes;
        m_last = block + header;
        return m_last;
    }

    bool addRegion(size_t needed)
    {
        if (m_regions.empty() && needed <= spareSize && !m_outer) {
            if (!s_spare.base) {
                void* base = mmap(nullptr, spareSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (base == MAP_FAILED)
                    return false;
                s_spare = {static_cast<char*>(base), spareSize, 0};
            }
            m_regions.push_back(s_spare);
            return true;
        }
        // Regions double up to 8 MB, so a large parse maps a few dozen of them at most.
        const size_t previous = m_regions.empty() ? spareSize : m_regions.back().size;
        size_t size = std::min<size_t>(previous * 2, 8 * 1024 * 1024);
        size = std::max(size, (needed + 4095) & ~size_t(4095));
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return false;
        m_regions.push_back({static_cast<char*>(base), size, 0});
        return true;
    }

    static size_t sizeOf(void* pointer) { return *reinterpret_cast<size_t*>(static_cast<char*>(pointer) - header); }

    static void* callocate(size_t count, size_t size)
    {
        if (size != 0 && count > SIZE_MAX / size)
            return nullptr;
        // Fresh mappings read as zeros, but the spare region is used again: clear it.
        void* pointer = s_current->allocate(count * size);
        if (pointer)
            std::memset(pointer, 0, count * size);
        return pointer;
    }

    static void* reallocate(void* pointer, size_t bytes)
    {
        ParseArena* arena = s_current;
        if (!pointer)
            return arena->allocate(bytes);
        const size_t old = sizeOf(pointer);
        if (pointer == arena->m_last) {
            // The latest allocation grows where it is when its region has room.
            Region& region = arena->m_regions.back();
            const size_t start = size_t(static_cast<char*>(pointer) - region.base);
            if (start + rounded(bytes) <= region.size) {
                region.used = start + rounded(bytes);
                *reinterpret_cast<size_t*>(static_cast<char*>(pointer) - header) = bytes;
                return pointer;
            }
        }
        void* grown = arena->allocate(bytes);
        if (grown) {
            std::memcpy(grown, pointer, std::min(old, bytes));
            release(pointer);
        }
        return grown;
    }

    static void release(void* pointer)
    {
        ParseArena* arena = s_current;
        if (!pointer)
            return;
        if (pointer == arena->m_last) {
            Region& region = arena->m_regions.back();
            region.used = size_t(static_cast<char*>(pointer) - region.base) - header;
            arena->m_last = nullptr;
            return;
        }
        const size_t size = rounded(sizeOf(pointer));
        if (size > reusedUpTo)
            return;
        void*& head = arena->m_free[size / 16 - 1];
        *static_cast<void**>(pointer) = head;
        head = pointer;
    }

    std::vector<Region> m_regions;
    void* m_free[sizeClasses] = {};
    void* m_last = nullptr;
    ParseArena* m_outer;
    static inline thread_local ParseArena* s_current = nullptr;
    static inline thread_local Region s_spare;
};

bool startsWithByteOrderMark(const QByteArray& utf8)
{
    return utf8.startsWith("\xEF\xBB\xBF");
}

std::unique_ptr<cmark_node, NodeDeleter> parseAsGiven(const QByteArray& utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new_with_mem(
        CMARK_OPT_DEFAULT, ParseArena::active() ? ParseArena::allocator() : cmark_get_default_mem_allocator()));
    for (const char* name : {"autolink", "strikethrough", "tagfilter", "tasklist", "table"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    // The parser skips a byte-order mark on its input's first line, as a file's. An answer's
    // U+FEFF is a character of its text wherever it stands, and a tail of the answer parsed
    // alone must read as it does within the whole: an empty line goes first, which starts no
    // block, and the lines the tree tells of are one further down.
    if (startsWithByteOrderMark(utf8))
        cmark_parser_feed(parser.get(), "\n", 1);
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

// The parser makes a node of its own (168 bytes) of every character that may start something
// ("<", "!", "&", "[" …) and of a "-" or "." right after one, even where it turns out to be
// text, and joins neighbouring text into one node only once every block is parsed. 1 MB of
// "<!--" never closed is a million nodes held at once: 176 MB of fresh memory, whose page
// faults take nearly all of the parse's time. Where such a character can only be text, the
// parser is handed a stand-in for it instead, which starts nothing, so that a run of them is
// one piece of text; the stand-ins are put back in the parsed tree. The stand-ins are the
// Armenian marks U+055A to U+055F: punctuation as the characters they stand for are (emphasis
// next to them opens and closes alike), one column wide, no space, nothing an autolink is made
// of. All are two bytes: the same first one, then their own.
constexpr char standInLead = '\xD5';
constexpr char lessThanStandIn = '\x9B';
constexpr char bangStandIn = '\x9C';
// An "&" that starts no entity (one not followed by "#", a letter or a digit) makes a node of
// its own too.
constexpr char ampersandStandIn = '\x9D';
// A "[" or "]" makes a node, and a "[" an entry on the parser's stack of openers besides.
constexpr char openBracketStandIn = '\x9E';
constexpr char closeBracketStandIn = '\x9F';
// A backslash escaped by the one before it ("\\\\") makes a node too. Where the parser reads
// escapes (text, a link's destination and title, a code fence's info) the pair reads as one
// backslash, where it takes the text as written (code, HTML) as both.
constexpr char escapedBackslashStandIn = '\x9A';
// Texts with fewer of those characters than this are parsed as they are.
constexpr qsizetype standInsFrom = 1000;

char standingFor(char code)
{
    switch (code) {
    case lessThanStandIn: return '<';
    case bangStandIn: return '!';
    case ampersandStandIn: return '&';
    case openBracketStandIn: return '[';
    case closeBracketStandIn: return ']';
    case escapedBackslashStandIn: return '\\';
    default: return 0;
    }
}

bool holdsStandIn(QByteArrayView text)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, standInLead, size_t(end - at)))) && at + 1 < end) {
        if (standingFor(at[1]))
            return true;
        ++at;
    }
    return false;
}

// Image openers ("![") of `text` in [from, to), a stretch between blank lines, that no "]"
// ever closes, marked in `never` at their place in `text`. Such an opener stays on the parser's
// stack of openers to the end of its paragraph, and every link closed above it walks over it,
// as does every ":" or "w" where an autolink may start: "![[]()" repeated costs time in the
// square of its length. Left as text, it reads as it would: nothing pops or deactivates it, the
// openers below it are never closed either (so what it marks on them does not count), and a
// link label never spans it.
//
// Each "]" the parser sees closes the latest opener left (whether a link comes of it or not),
// so an opener is never closed when, at every "]" after it, more openers opened after it are
// left than closed. That is decided on a count that can only fall short of the parser's: a
// "[" counts only where it surely opens (not escaped, not in a word an autolink may take, not
// after a backtick or a "<" that may close, not inside a link's destination or title), a "]"
// counts wherever it is. An opener where a link label may be read (a definition's at a line's
// start, a reference's right after a "]") up to its "[" is kept: its "[" ends the label there.
//
// One thing such an opener still does: while one is left that no link made since has passed
// over, no autolink is made. So before each place where an autolink may start, the latest
// never closed opener is kept as written. Inline text is one run of the source that holds no
// line or cell of another block, so that opener is of the place's text whenever any opener of
// that text is, and no link passed over it unless one passed over them all. A pile with a URL
// after it keeps one opener, and the links walk over that one only.
void markNeverClosedImageOpeners(const char* data, qsizetype from, qsizetype to, qsizetype lastCloser,
                                 std::vector<bool>& never)
{
    // The count's running value after each position, and at each "]" the least value it has
    // before any later "]".
    struct Closer {
        qsizetype at;
        qsizetype before;
    };
    std::vector<Closer> closers;
    std::vector<std::pair<qsizetype, qsizetype>> openers; // (position of "!", count after it)
    qsizetype count = 0;
    bool autolinkWord = false;
    bool uncertain = false;  // from a backtick or a "<" that may close on
    bool inLink = false;     // inside "](" … up to where a destination or title may end
    bool labelRead = false;  // a link label may be read from an earlier "[" up to here
    bool lineStart = true;   // only indentation, quote and list markers so far on this line
    for (qsizetype i = from; i < to; ++i) {
        const char c = data[i];
        const char before = i > from ? data[i - 1] : '\n';
        switch (c) {
        case '\n': case '\r':
            lineStart = true;
            autolinkWord = false;
            continue;
        case ' ': case '\t':
            autolinkWord = false;
            continue;
        case ':': case '@': case '.':
            autolinkWord = true;
            break;
        case '`':
            uncertain = true;
            break;
        case '<':
            if (i < lastCloser)
                uncertain = true;
            break;
        case '(':
            if (before == ']' && !(i + 1 < to && data[i + 1] == ')'))
                inLink = true;
            break;
        case ']':
            closers.push_back({i, count});
            --count;
            if (before != '\\')
                labelRead = false;
            break;
        case '[': {
            const bool image = before == '!' && !(i + 1 < to && data[i + 1] == '^');
            // "<![" may start an HTML block, "\\![" is a "!" and a link's opener.
            const bool sure = before != '\\' && !autolinkWord && !uncertain && !inLink
                              && !(image && i >= from + 2 && (data[i - 2] == '\\' || data[i - 2] == '<'));
            if (image && sure && !labelRead)
                openers.emplace_back(i - 1, count);
            labelRead = before == ']' || lineStart || (labelRead && before == '\\');
            if (sure)
                ++count;
            break;
        }
        default:
            break;
        }
        if (!QByteArrayView(">-+*0123456789.)").contains(c))
            lineStart = false;
    }
    // Least count before each "]" from here on. An opener is left open by every "]" whose count
    // before it is above the opener's own plus one (the opener itself): one opened after it is
    // still there to close.
    qsizetype least = std::numeric_limits<qsizetype>::max();
    size_t closer = closers.size();
    for (auto opener = openers.rbegin(); opener != openers.rend(); ++opener) {
        while (closer > 0 && closers[closer - 1].at > opener->first) {
            --closer;
            least = std::min(least, closers[closer].before);
        }
        if (least > opener->second + 1)
            never[size_t(opener->first)] = true;
    }
    // The openers kept for the places where an autolink may start.
    qsizetype latest = -1;
    for (qsizetype i = from; i < to; ++i) {
        switch (data[i]) {
        case '!':
            if (never[size_t(i)])
                latest = i;
            break;
        case ':': case '@': case 'w': case 'W':
            if (latest >= 0)
                never[size_t(latest)] = false;
            break;
        default:
            break;
        }
    }
}

// `text` with a stand-in for every "<", "!", "&", "[" and "]" that can only be text, or a null
// array when it has fewer than standInsFrom of them (or holds a stand-in of its own). Where the
// reading is unsure the character is kept: the stand-ins only save nodes.
//
// A "<" starts a tag, a comment or an autolink only with a ">" after it in the same inline
// text, which never spans a blank line (spaces and tabs only, as the parser reads them);
// kept are also one that starts a line's content (HTML blocks start so, after indentation or
// quote markers), starts a link destination (after "(" or ":"), is escaped, or sits inside
// brackets (a link label must read the same wherever it is written).
// A "!" starts an image only before "["; kept are also one that is escaped, right after a
// kept "<" ("<!--" starting an HTML block), inside a tag or autolink that may close, or inside
// brackets.
// An "&" starts an entity only before "#", a letter or a digit; kept are also one that is
// escaped, inside a tag or autolink that may close, or inside brackets.
// A "[" opens something only with a "]" after it in the same inline text, and a "]" closes
// something only with a "[" before it; kept are also one that is escaped, a "[" before a place
// an autolink may start (none is made while a "[" is left open) and the "]" of a "]]>". An
// image opener that nothing closes (see markNeverClosedImageOpeners) is text too.
// A backslash escaped by the one before it is kept before a "|", inside brackets and where an
// autolink or a tag may take it.
// Each is kept in a word (from the last white space) holding ":", "@" or ".": an
// autolink there ends at a "<", leaves a trailing "!" out and reads a trailing entity.
QByteArray withStandIns(const QByteArray& text)
{
    const char* data = text.constData();
    const qsizetype size = text.size();
    qsizetype candidates = 0;
    for (const char c : {'<', '!', '&', '[', ']', '\\'})
        candidates += std::count(data, data + size, c);
    if (candidates < standInsFrom || holdsStandIn(text))
        return {};
    // Where each stretch of text between blank lines ends, its last ">", its last "]" and the
    // last place an autolink may be read from (a ":", "@" or "w"): the autolinks are not made
    // while an opener is left, even one that nothing closes.
    struct Stretch {
        qsizetype end;
        qsizetype lastCloser;
        qsizetype lastCloseBracket;
        qsizetype lastAutolink;
    };
    std::vector<Stretch> stretches;
    Stretch current{0, -1, -1, -1};
    for (qsizetype line = 0; line < size;) {
        bool blank = true;
        qsizetype end = line;
        for (; end < size && data[end] != '\n' && data[end] != '\r'; ++end) {
            switch (data[end]) {
            case '>': current.lastCloser = end; break;
            case ']': current.lastCloseBracket = end; break;
            case ':': case '@': case 'w': case 'W': current.lastAutolink = end; break;
            default: break;
            }
            if (data[end] != ' ' && data[end] != '\t')
                blank = false;
        }
        if (blank) {
            current.end = line;
            stretches.push_back(current);
            current = {0, -1, -1, -1};
        }
        line = end + (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n' ? 2 : 1);
    }
    current.end = size;
    stretches.push_back(current);

    // The image openers nothing closes, stretch by stretch.
    std::vector<bool> neverClosed(size_t(size), false);
    for (size_t s = 0, from = 0; s < stretches.size(); from = size_t(stretches[s].end), ++s) {
        const qsizetype end = stretches[s].end;
        if (QByteArrayView(data + from, end - qsizetype(from)).contains("!["))
            markNeverClosedImageOpeners(data, qsizetype(from), end, stretches[s].lastCloser, neverClosed);
    }

    QByteArray out(size + candidates, Qt::Uninitialized);
    char* written = out.data();
    qsizetype made = 0;
    const auto standIn = [&](char code) {
        *written++ = standInLead;
        *written++ = code;
        ++made;
    };
    size_t stretch = 0;
    int brackets = 0;       // "[" not yet closed in the stretch
    bool openedBracket = false; // a "[" so far in the stretch
    bool autolinkWord = false;
    bool openAngle = false; // a kept "<" that may close, not closed yet
    bool keptLessThan = false;
    for (qsizetype i = 0; i < size; ++i) {
        while (i >= stretches[stretch].end && stretch + 1 < stretches.size()) {
            ++stretch;
            brackets = 0;
            openedBracket = false;
            openAngle = false;
        }
        const char c = data[i];
        const char before = i > 0 ? data[i - 1] : '\n';
        const bool wasLessThan = std::exchange(keptLessThan, false);
        switch (c) {
        case ' ': case '\t': case '\n': case '\r':
            autolinkWord = false;
            break;
        case ':': case '@': case '.':
            autolinkWord = true;
            break;
        case '[':
            openedBracket = true;
            // Kept in "<![CDATA[", which may start an HTML block that runs on to its "]]>".
            if (i > stretches[stretch].lastCloseBracket && i > stretches[stretch].lastAutolink && before != '\\'
                && !autolinkWord
                && !(before == '!' && i >= 2 && data[i - 2] == '<')
                && !(i >= 8 && QByteArrayView(data + i - 8, 8) == "<![CDATA")) {
                standIn(openBracketStandIn);
                continue;
            }
            ++brackets;
            break;
        case ']':
            // Kept in "]]>", which may end an HTML block begun before a blank line.
            if (!openedBracket && before != '\\' && !autolinkWord
                && !(i + 2 < size && data[i + 1] == ']' && data[i + 2] == '>')
                && !(before == ']' && i + 1 < size && data[i + 1] == '>')) {
                standIn(closeBracketStandIn);
                continue;
            }
            if (before != '\\' && brackets > 0)
                --brackets;
            break;
        case '>':
            openAngle = false;
            break;
        case '\\': {
            // A run of backslashes reads as pairs, and a last one on its own escapes what follows.
            qsizetype run = 1;
            while (i + run < size && data[i + run] == '\\')
                ++run;
            const char after = i + run < size ? data[i + run] : '\n';
            // Kept before a "|", where a table's cells part by escapes as written, inside
            // brackets (a link label must read the same wherever it is written) and where an
            // autolink or a tag may take it.
            if (run >= 2 && after != '|' && brackets == 0 && !openAngle && !autolinkWord) {
                for (qsizetype pair = 0; pair < run / 2; ++pair)
                    standIn(escapedBackslashStandIn);
                i += run / 2 * 2 - 1;
                continue;
            }
            // The whole run is written as it is: its pairs must not be read again one by one.
            std::memcpy(written, data + i, size_t(run));
            written += run;
            i += run - 1;
            continue;
        }
        case '<': {
            const bool mayClose = i < stretches[stretch].lastCloser;
            if (!mayClose && brackets == 0 && !autolinkWord && !QByteArrayView(" \t\n\r>(:\\").contains(before)) {
                standIn(lessThanStandIn);
                continue;
            }
            keptLessThan = true;
            openAngle = openAngle || mayClose;
            break;
        }
        case '!':
            if (neverClosed[size_t(i)]) {
                // The opener's "[" is taken with it: it opens nothing either.
                standIn(bangStandIn);
                standIn(openBracketStandIn);
                openedBracket = true;
                ++i;
                continue;
            }
            if ((i + 1 >= size || data[i + 1] != '[') && before != '\\' && !wasLessThan && !openAngle && brackets == 0
                && !autolinkWord) {
                standIn(bangStandIn);
                continue;
            }
            break;
        case '&': {
            const char after = i + 1 < size ? data[i + 1] : '\n';
            const bool mayStartEntity = after == '#' || (after >= '0' && after <= '9') || (after >= 'a' && after <= 'z')
                                        || (after >= 'A' && after <= 'Z');
            if (!mayStartEntity && before != '\\' && !openAngle && brackets == 0 && !autolinkWord) {
                standIn(ampersandStandIn);
                continue;
            }
            break;
        }
        default:
            break;
        }
        *written++ = c;
    }
    if (made < standInsFrom)
        return {};
    out.truncate(written - out.constData());
    return out;
}

// `text` with its stand-ins put back, or a null array when it holds none. `escapesRead` tells
// whether the parser read backslash escapes in it.
QByteArray withoutStandIns(const char* text, bool escapesRead)
{
    const QByteArrayView view(text ? text : "");
    if (!holdsStandIn(view))
        return {};
    QByteArray out(view.size(), Qt::Uninitialized);
    char* written = out.data();
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char next = i + 1 < view.size() ? view.at(i + 1) : 0;
        if (view.at(i) == standInLead && standingFor(next)) {
            *written++ = standingFor(next);
            if (next == escapedBackslashStandIn && !escapesRead)
                *written++ = '\\';
            ++i;
        } else {
            *written++ = view.at(i);
        }
    }
    out.truncate(written - out.constData());
    return out;
}

// Puts back the stand-ins in every text the renderer reads from the tree.
void putBackStandIns(cmark_node* document)
{
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_CODE_BLOCK:
            if (const QByteArray info = withoutStandIns(cmark_node_get_fence_info(node), true); !info.isNull())
                cmark_node_set_fence_info(node, info.constData());
            [[fallthrough]];
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            if (const QByteArray literal = withoutStandIns(cmark_node_get_literal(node), type == CMARK_NODE_TEXT);
                !literal.isNull())
                cmark_node_set_literal(node, literal.constData());
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            if (const QByteArray url = withoutStandIns(cmark_node_get_url(node), true); !url.isNull())
                cmark_node_set_url(node, url.constData());
            if (const QByteArray title = withoutStandIns(cmark_node_get_title(node), true); !title.isNull())
                cmark_node_set_title(node, title.constData());
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
}

std::unique_ptr<cmark_node, NodeDeleter> parse(const QByteArray& utf8)
{
    const QByteArray standIns = withStandIns(utf8);
    if (standIns.isNull())
        return parseAsGiven(utf8);
    std::unique_ptr<cmark_node, NodeDeleter> document = parseAsGiven(standIns);
    putBackStandIns(document.get());
    return document;
}

} // namespace

bool MarkdownRenderer::isOpenableLink(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QUrl MarkdownRenderer::linkToOpen(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return url;
    QUrlQuery kept;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
        const QString name = QUrl::fromPercentEncoding(key.toUtf8()).toLower();
        if ((name == QLatin1String("subject") || name == QLatin1String("body")) && !kept.hasQueryItem(name))
            kept.addQueryItem(name, value);
    }
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(url.path(QUrl::FullyEncoded));
    if (!kept.isEmpty())
        mail.setQuery(kept);
    return mail;
}

void MarkdownRenderer::renderEach(const QByteArray& utf8, const BlockSink& sink, qsizetype longParagraph,
                                  TableLines* lastTable, ListItems* lastList)
{
    // Declared before the tree: the tree is freed into it, then it is given back. A text of few
    // lines makes few blocks, so its freed tree is not left stranded between them in the heap,
    // which takes it back whole for the next parse; an arena would map and fault in fresh pages
    // for it, which a long paragraph parsed again at every chunk of a streaming answer feels.
    std::optional<ParseArena> arena;
    if (std::count(utf8.cbegin(), utf8.cend(), '\n') >= arenaFromLines)
        arena.emplace();
    const std::unique_ptr<cmark_node, NodeDeleter> document = parse(utf8);
    // The parse read an empty line before a text that starts with U+FEFF.
    const int linesBefore = startsWithByteOrderMark(utf8) ? 1 : 0;
    const auto startLine = [&](cmark_node* node) {
        const int line = cmark_node_get_start_line(node);
        return line > 0 ? line - linesBefore : line;
    };
    // Where a line starts: blocks come in the order of their lines, so the text is read
    // forward once (line 0, which some blocks report, is the first line).
    int cursorLine = 1;
    qsizetype cursor = 0;
    const auto lineStart = [&](int line) {
        line = qMax(1, line);
        if (line < cursorLine) {
            cursorLine = 1;
            cursor = 0;
        }
        const char* data = utf8.constData();
        const qsizetype size = utf8.size();
        while (cursorLine < line && cursor < size) {
            if (data[cursor] == '\n' || (data[cursor] == '\r' && (cursor + 1 >= size || data[cursor + 1] != '\n')))
                ++cursorLine;
            ++cursor;
        }
        return cursor;
    };

    int previousStart = 1;
    int previousEnd = 0;
    bool first = true;
    cmark_node* lastTableNode = nullptr; // the last block if a table, or the one before it
    bool tableFollowed = false;
    for (cmark_node* node = cmark_node_first_child(document.get()); node; node = cmark_node_next(node)) {
        MarkdownBlock block;
        ListItems items;
        const bool listHere = lastList && cmark_node_get_type(node) == CMARK_NODE_LIST;
        BlockBuilder(block, longParagraph, listHere ? &items : nullptr).topLevel(node);
        if (block.parts.isEmpty())
            continue;
        if (typeIs(node, "table")) {
            lastTableNode = node;
            tableFollowed = false;
        } else if (lastTableNode && !tableFollowed) {
            tableFollowed = true;
        } else {
            lastTableNode = nullptr;
        }
        // A paragraph split off by a table has no position of its own (line 0): its lines are
        // where the table's start, which reports the first line of the paragraph both were
        // read from. Taken for the text's first line, the block would start before the
        // blocks above it. It and the table after it count as sharing lines, so they are
        // parsed again from the block before.
        const int ownLine = startLine(node);
        int line = ownLine;
        for (cmark_node* next = cmark_node_next(node); line <= 0 && next; next = cmark_node_next(next))
            line = startLine(next);
        if (line <= 0 || line < previousStart)
            line = previousStart;
        const qsizetype start = lineStart(line);
        const bool sharesLines = !first && (ownLine <= 0 || previousStart <= 0 || line <= previousStart || line <= previousEnd);
        first = false;
        previousStart = line;
        previousEnd = cmark_node_get_end_line(node) - linesBefore;
        if (listHere && items.count > 0) {
            items.start = start;
            if (items.count >= 2)
                items.second.line = lineStart(int(items.second.line) - linesBefore);
            items.last.line = lineStart(int(items.last.line) - linesBefore);
            *lastList = items;
        }
        sink(std::move(block), start, sharesLines);
    }
    if (lastTable && lastTableNode) {
        // The header is the line above the delimiter row, which is above the first row (the
        // header row's own position is the paragraph's it was made from).
        cmark_node* header = cmark_node_first_child(lastTableNode);
        cmark_node* firstRow = header ? cmark_node_next(header) : nullptr;
        cmark_node* lastRow = cmark_node_last_child(lastTableNode);
        const int firstLine = firstRow ? startLine(firstRow) : 0;
        const int lastLine = lastRow ? startLine(lastRow) : 0;
        if (firstLine > 2 && lastLine >= firstLine) {
            lastTable->header = lineStart(firstLine - 2);
            lastTable->firstRow = lineStart(firstLine);
            lastTable->lastRow = lineStart(lastLine);
            lastTable->followed = tableFollowed;
        }
    }
}

qsizetype MarkdownRenderer::textEndedParagraphAt(const QString& html)
{
    static constexpr QLatin1StringView end("</p>");
    // Text is escaped: a ">" before the end closes a tag.
    if (!html.endsWith(end) || html.size() <= end.size() || html.at(html.size() - end.size() - 1) == QLatin1Char('>'))
        return -1;
    // The inline tags written inside a paragraph are none of "<p": its last is the paragraph's own.
    const qsizetype tag = html.lastIndexOf(QLatin1StringView("<p"), html.size() - end.size() - 1);
    if (tag < 0 || !QStringView(html).sliced(tag).startsWith(paragraphTag))
        return -1;
    return tag;
}

MarkdownRenderer::Rendered MarkdownRenderer::render(const QByteArray& utf8, qsizetype longParagraph)
{
    Rendered rendered;
    renderEach(
        utf8,
        [&](MarkdownBlock&& block, qsizetype start, bool sharesLines) {
            rendered.blocks.append(std::move(block));
            rendered.starts.append(start);
            rendered.sharesLines.append(sharesLines);
        },
        longParagraph);
    return rendered;
}
