// Markdown answers: documents made of the blocks answers hold, with the input choosing the
// blocks, their words and the piles of openers among them, are streamed into a document in
// chunks of random sizes. At every step checked the document must render exactly as the
// same text rendered whole, and the long paragraphs drawn on their own must read as a fresh
// view of the same rich text reads. The whole rendering must show the text and the links
// of the parser's own tree. An input that takes half a minute of the processor
// is a loop, and a finding.

#include "FuzzSupport.h"
#include "support/GridLayoutPlaces.h"
#include "result/LongParagraphView.h"
#include "result/MarkdownCodeHighlighter.h"
#include "result/MarkdownDocument.h"
#include "result/MarkdownRenderer.h"
#include "result/MarkdownTableView.h"
#include "result/Utf8Text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

// The processor time of the fuzzing thread at the start of the current input (-1 between
// inputs), watched from a thread of its own.
std::atomic<long long> g_inputStart{-1};
clockid_t g_fuzzClock;
constexpr long long loopNanoseconds = 30'000'000'000LL;

long long fuzzThreadNanoseconds()
{
    timespec now{};
    clock_gettime(g_fuzzClock, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void watchForLoops()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long long start = g_inputStart.load();
        if (start >= 0 && fuzzThreadNanoseconds() - start > loopNanoseconds) {
            std::fprintf(stderr, "property broken: an input took more than %lld s of the processor (a loop)\n",
                         loopNanoseconds / 1'000'000'000LL);
            std::abort();
        }
    }
}

// ---- The document, made from the input ----

const char* const words[] = {
    "word", "Answer", "the", "x", "é", "\xf0\x9f\x98\x80", "results", "code", "a", "1.", "2)", "-", "*", "**", "_",
    "~~", "`", "``", "[", "]", "](", "](https://e.example/p)", "[a]", "[b][]", "[d]", "[a](https://x.example \"t\")",
    "![img](https://i.example/i.png)", "<", ">", "<b>", "</b>", "<!--", "-->", "<x@y.z>", "<https://a.example/x>",
    "&", "&amp;", "&copy;", "&#35;", "&#x41;", "&nbsp", "\\", "\\*", "\\[", "|", "\\|", "@", "user@example.com",
    "first.last+tag@mail.example.org", "www.example.com", "https://e.example/path?q=1", "http://", ":", "!", "!!",
    "\xc2\xa0", "\xe2\x80\xaf", "\xe2\x80\xa9", "\xe3\x80\x80", "\t", "  ", ")", "(", "\"", "'", "#", "$",
    "\xef\xbb\xbf", "\xef\xbb\xbf" "using", // U+FEFF, the byte-order mark, kept as text wherever it stands
};

const char* const labels[] = {"a", "b", "d", "A", "x"};
const char* const urls[] = {"https://a.example/1", "http://b.example", "<https://d.example/x y>", "mailto:m@e.example",
                            "javascript:alert(1)", "/relative", "https://t.example \"Title\"", "https://u.example\n  'T'"};

class Writer {
public:
    explicit Writer(FuzzedDataProvider& input) : m_in(input) {}

    std::string document()
    {
        std::string text;
        const int blocks = m_in.ConsumeIntegralInRange(1, 14);
        for (int i = 0; i < blocks && m_in.remaining_bytes() > 0 && text.size() < 10000; ++i) {
            block(text, 0);
            switch (m_in.ConsumeIntegralInRange(0, 7)) {
            case 0: text += "\n"; break;      // the next block right below, on a line of its own
            case 1: break;                    // or on the same line
            case 2: text += "\n\n\n"; break;
            default: text += "\n\n"; break;
            }
        }
        return text;
    }

private:
    std::string definition()
    {
        return std::string("[") + labels[m_in.ConsumeIntegralInRange<size_t>(0, std::size(labels) - 1)] + "]: "
               + urls[m_in.ConsumeIntegralInRange<size_t>(0, std::size(urls) - 1)];
    }

    std::string word()
    {
        if (m_in.ConsumeIntegralInRange(0, 15) == 0)
            return m_in.ConsumeRandomLengthString(12); // bytes of the input's own
        return words[m_in.ConsumeIntegralInRange<size_t>(0, std::size(words) - 1)];
    }

    // A line of inline text: words with spaces (of several kinds) between them.
    std::string inlines(int most)
    {
        std::string line;
        const int count = m_in.ConsumeIntegralInRange(1, most);
        for (int i = 0; i < count; ++i) {
            line += word();
            const int gap = m_in.ConsumeIntegralInRange(0, 9);
            line += gap == 0 ? "" : gap == 1 ? "\xc2\xa0" : gap == 2 ? "\xe2\x80\xaf" : " ";
        }
        return line;
    }

    std::string pile()
    {
        static const char* const piles[] = {"<", "!", "&", "[", "]", "\\", "*", "_", "<!", "![", "&amp", "`", "<a",
                                            "![[]()", "![ ", "[]", "][", "![[x]]", "![`]`", "\\\\", "\\["};
        const std::string unit = piles[m_in.ConsumeIntegralInRange<size_t>(0, std::size(piles) - 1)];
        const int count = m_in.ConsumeIntegralInRange(1, 1200);
        std::string out;
        for (int i = 0; i < count; ++i)
            out += unit;
        return out;
    }

    std::string longWord()
    {
        static const char* const units[] = {"a", "\xc3\xa9", "ab1", "x.", "w", "-"};
        const std::string unit = units[m_in.ConsumeIntegralInRange<size_t>(0, std::size(units) - 1)];
        const int count = m_in.ConsumeIntegralInRange(100, 700);
        std::string out;
        for (int i = 0; i < count; ++i)
            out += unit;
        return out;
    }

    void paragraph(std::string& text, const std::string& indent)
    {
        const int lines = m_in.ConsumeIntegralInRange(1, 3);
        for (int i = 0; i < lines; ++i) {
            if (i > 0)
                text += "\n" + indent;
            text += inlines(12);
        }
    }

    void block(std::string& text, int depth)
    {
        const std::string indent(size_t(depth) * 2, ' ');
        switch (m_in.ConsumeIntegralInRange(0, 16)) {
        case 0:
        case 1:
            paragraph(text, indent);
            break;
        case 2: { // a fenced block, closed or not, with lines that look like other things (or start with U+FEFF)
            const bool tilde = m_in.ConsumeBool();
            const std::string fence(size_t(m_in.ConsumeIntegralInRange(3, 5)), tilde ? '~' : '`');
            text += fence + (m_in.ConsumeBool() ? "python" : "") + "\n";
            const int lines = m_in.ConsumeIntegralInRange(0, 5);
            for (int i = 0; i < lines; ++i) {
                switch (m_in.ConsumeIntegralInRange(0, 5)) {
                case 0: text += indent + "[a]: https://no.example\n"; break;
                case 1: text += indent + std::string(fence.size() - 1, fence[0]) + "\n"; break;
                case 2: text += "\n"; break;
                case 3: text += indent + "\xef\xbb\xbf" + inlines(5) + "\n"; break;
                default: text += indent + inlines(5) + "\n"; break;
                }
            }
            if (m_in.ConsumeIntegralInRange(0, 4) != 0)
                text += indent + fence;
            break;
        }
        case 3: { // a table, maybe right under a line of text or a definition
            const int above = m_in.ConsumeIntegralInRange(0, 3);
            if (above == 1)
                text += inlines(6) + "\n";
            else if (above == 2)
                text += definition() + "\n";
            const int columns = m_in.ConsumeIntegralInRange(1, 3);
            const auto row = [&] {
                // A line that reads like a definition, right above the delimiter row (the
                // header) or among the rows, is the table's text.
                if (m_in.ConsumeIntegralInRange(0, 5) == 5) {
                    std::string line = definition();
                    for (int c = 1; c < columns; ++c)
                        line += " | " + inlines(2);
                    return line;
                }
                std::string line = m_in.ConsumeBool() ? "|" : "";
                for (int c = 0; c < columns; ++c)
                    line += " " + inlines(3) + " |";
                return line;
            };
            text += row() + "\n|";
            for (int c = 0; c < columns; ++c)
                text += m_in.ConsumeBool() ? ":--|" : "---|";
            const int rows = m_in.ConsumeIntegralInRange(0, 6);
            for (int r = 0; r < rows; ++r)
                text += "\n" + row();
            break;
        }
        case 4: { // a list, its items holding text, code, a long paragraph or a list
            // Numbered from anywhere (past nine digits too), markers indented or mixed, items
            // apart or not, lines that a growing list may yet read otherwise.
            const int kind = m_in.ConsumeIntegralInRange(0, 5);
            const int items = m_in.ConsumeIntegralInRange(1, 12);
            static const int starts[] = {1, 0, 3, 9, 99, 999999997};
            const int start = starts[m_in.ConsumeIntegralInRange<size_t>(0, std::size(starts) - 1)];
            // Items of piles or long paragraphs reach the document's size in a few: a document
            // several times that size costs the checks of each step that many times.
            for (int i = 0; i < items && text.size() < 10000; ++i) {
                if (i > 0)
                    text += m_in.ConsumeIntegralInRange(0, 5) == 0 ? "\n\n" : "\n";
                const int marker = m_in.ConsumeIntegralInRange(0, 15);
                text += indent + (marker == 0 ? " " : marker == 1 ? "   " : "");
                if (marker == 2) {
                    static const char* const lines[] = {"-", "-a", "- - -", "---", "1.", "*", "+ other", "  lazy", "#"};
                    text += lines[m_in.ConsumeIntegralInRange<size_t>(0, std::size(lines) - 1)];
                    continue;
                }
                text += kind == 0   ? "- "
                        : kind == 1 ? std::to_string(start + i) + ". "
                        : kind == 2 ? "- [ ] "
                        : kind == 3 ? "* "
                        : kind == 4 ? std::to_string(start + i) + ") "
                                    : "+\t";
                const int content = m_in.ConsumeIntegralInRange(0, 9);
                if (content == 0 && depth < 3) {
                    text += inlines(3) + "\n";
                    block(text, depth + 1);
                } else if (content == 1) {
                    text += "```\n" + indent + "  [b]: https://no.example\n" + indent + "  " + inlines(3) + "\n" + indent + "  ```";
                } else if (content == 2) {
                    for (int w = m_in.ConsumeIntegralInRange(50, 400); w > 0; --w)
                        text += word() + (m_in.ConsumeIntegralInRange(0, 5) == 0 ? "\xc2\xa0" : " ");
                } else if (content == 3) {
                    text += std::string(size_t(m_in.ConsumeIntegralInRange(1, 3)), '#') + " " + inlines(4);
                } else if (content == 4) {
                    text += inlines(4) + "\n" + (m_in.ConsumeBool() ? "\n" : "") + indent + "  " + inlines(4);
                } else if (content == 5) {
                    text += pile();
                } else {
                    text += inlines(10);
                }
            }
            break;
        }
        case 5: { // a quote
            const int lines = m_in.ConsumeIntegralInRange(1, 3);
            for (int i = 0; i < lines; ++i)
                text += (i > 0 ? "\n" : "") + indent + "> " + (m_in.ConsumeBool() ? "- " : "") + inlines(8);
            break;
        }
        case 6: // a heading
            if (m_in.ConsumeBool())
                text += indent + std::string(size_t(m_in.ConsumeIntegralInRange(1, 6)), '#') + " " + inlines(6);
            else
                text += indent + inlines(6) + "\n" + indent + (m_in.ConsumeBool() ? "===" : "---");
            break;
        case 7: { // an HTML block, with lines that read like definitions in it
            static const char* const opens[][2] = {
                {"<!-- ", " -->"}, {"<pre>", "</pre>"}, {"<script>", "</script>"}, {"<![CDATA[", "]]>"},
                {"<? ", " ?>"}, {"<div>", "</div>"}, {"<!DOCTYPE x", ">"}, {"<style>", "</style>"}};
            const auto& open = opens[m_in.ConsumeIntegralInRange<size_t>(0, std::size(opens) - 1)];
            text += indent + open[0];
            if (m_in.ConsumeBool())
                text += longWord() + "  and   spaced  " + inlines(4);
            const int lines = m_in.ConsumeIntegralInRange(0, 4);
            for (int i = 0; i < lines; ++i)
                text += "\n" + (m_in.ConsumeBool() ? std::string("[d]: https://no.example/") + labels[i % 5] : inlines(5));
            if (m_in.ConsumeIntegralInRange(0, 3) != 0)
                text += "\n" + indent + open[1];
            break;
        }
        case 8: // a link reference definition
            text += indent + definition();
            break;
        case 9: { // autolinks, an e-mail address far from where its word starts
            text += inlines(4) + " ";
            if (m_in.ConsumeBool())
                text += longWord() + "@mail.example.com";
            else
                text += "www.example.com/" + longWord();
            text += " " + inlines(4);
            break;
        }
        case 10:
            text += indent + inlines(3) + pile() + inlines(3);
            break;
        case 11:
            text += indent + inlines(2) + " " + longWord() + " " + inlines(2);
            break;
        case 12: { // a long paragraph, its words parted by spaces of several kinds
            static const char* const gaps[] = {" ", " ", " ", "\xc2\xa0", "\xe2\x80\xaf", "\xe2\x80\xa9", "  ", "\xc2\xa0 "};
            for (int w = m_in.ConsumeIntegralInRange(100, 500); w > 0; --w)
                text += word() + gaps[m_in.ConsumeIntegralInRange<size_t>(0, std::size(gaps) - 1)];
            break;
        }
        case 13:
            text += indent + "    " + inlines(4) + "\n\n" + indent + "    [a]: https://no.example";
            break;
        case 14:
            text += indent + (m_in.ConsumeBool() ? "---" : "***");
            break;
        default:
            text += m_in.ConsumeRandomLengthString(64);
            break;
        }
    }

    FuzzedDataProvider& m_in;
};

// ---- What is shown: each character that is no white space, and the link it is part of ----

struct Shown {
    QString text;
    QStringList links; // per character of `text`: its link, or empty

    void add(QChar c, const QString& link)
    {
        if (c.isSpace() || c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c == QChar::ObjectReplacementCharacter || c.unicode() == 0xfeff)
            return;
        text += c;
        links += link;
    }
    void add(const QString& s, const QString& link = {})
    {
        for (const QChar c : s)
            add(c, link);
    }
};

void addRichText(Shown& shown, const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            shown.add(fragment.text(), fragment.charFormat().isAnchor() ? fragment.charFormat().anchorHref() : QString());
        }
    }
}

Shown shownOf(const QList<MarkdownBlock>& blocks)
{
    Shown shown;
    for (const MarkdownBlock& block : blocks) {
        for (const MarkdownPart& part : block.parts) {
            switch (part.kind) {
            case MarkdownPart::Kind::code:
                shown.add(part.code);
                break;
            case MarkdownPart::Kind::table:
                for (const auto& row : part.rows) {
                    for (const MarkdownPart::TableCell& cell : row)
                        addRichText(shown, cell.html);
                }
                break;
            case MarkdownPart::Kind::rule:
                break;
            default:
                shown.add(part.marker);
                addRichText(shown, part.html);
            }
        }
    }
    return shown;
}

bool typeIs(cmark_node* node, const char* name)
{
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

// What the renderer is to show of the parser's own tree: the text of every node, list items
// behind their markers, links that may be opened. Deeper nesting than the renderer draws, and
// inline text of more pieces than it draws as rich text, show their text without links.
class ParserText {
public:
    Shown shown;

    void document(cmark_node* root)
    {
        for (cmark_node* node = cmark_node_first_child(root); node; node = cmark_node_next(node)) {
            if (cmark_node_get_type(node) == CMARK_NODE_BLOCK_QUOTE) {
                for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                    block(child, 0, 0);
            } else {
                block(node, 0, 0);
            }
        }
    }

private:
    static constexpr int maximumBlockNesting = 6;
    static constexpr int maximumInlineNesting = 32;
    static constexpr int maximumInlineNodes = 2000;

    static int nodesIn(cmark_node* node)
    {
        int count = 0;
        cmark_iter* iter = cmark_iter_new(node);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;)
            count += event == CMARK_EVENT_ENTER;
        cmark_iter_free(iter);
        return count;
    }

    // Text only: literals of every node under `node`.
    void flat(cmark_node* node)
    {
        cmark_iter* iter = cmark_iter_new(node);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node* current = cmark_iter_get_node(iter);
            const cmark_node_type type = cmark_node_get_type(current);
            if (event == CMARK_EVENT_ENTER
                && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_HTML_INLINE
                    || type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK))
                shown.add(QString::fromUtf8(cmark_node_get_literal(current)));
        }
        cmark_iter_free(iter);
    }

    void block(cmark_node* node, int depth, int lists)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if ((type == CMARK_NODE_LIST || type == CMARK_NODE_BLOCK_QUOTE) && depth >= maximumBlockNesting) {
            flat(node);
            return;
        }
        switch (type) {
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
            shown.add(QString::fromUtf8(cmark_node_get_literal(node)));
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
                block(child, depth + 1, lists);
            return;
        case CMARK_NODE_LIST: {
            static const char* const bullets[] = {"•", "◦", "▪"};
            int number = cmark_node_get_list_start(node);
            for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
                if (typeIs(item, "tasklist"))
                    shown.add(cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑") : QStringLiteral("☐"));
                else if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
                    shown.add(QString::number(number) + (cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ")" : "."));
                else
                    shown.add(QString::fromUtf8(bullets[lists % 3]));
                for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child))
                    block(child, depth + 1, lists + 1);
            }
            return;
        }
        default:
            break;
        }
        if (typeIs(node, "table")) {
            for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
                for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                    container(cell);
            }
            return;
        }
        container(node);
    }

    void container(cmark_node* node)
    {
        if (nodesIn(node) > maximumInlineNodes) {
            flat(node);
            return;
        }
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            inlineNode(child, 1, {});
    }

    void inlineNode(cmark_node* node, int depth, const QString& link)
    {
        QString within = link;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            shown.add(QString::fromUtf8(cmark_node_get_literal(node)), link);
            return;
        case CMARK_NODE_LINK: {
            const QString url = QString::fromUtf8(cmark_node_get_url(node));
            if (MarkdownRenderer::isOpenableLink(url))
                within = QString::fromUtf8(QUrl(url).toEncoded());
            break;
        }
        default:
            break;
        }
        if (depth >= maximumInlineNesting) {
            Shown inner;
            std::swap(inner, shown);
            flat(node);
            std::swap(inner, shown);
            shown.add(inner.text, within);
            return;
        }
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            inlineNode(child, depth + 1, within);
    }
};

struct ParserDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

std::unique_ptr<cmark_node, ParserDeleter> parsedByTheParser(const QByteArray& utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"autolink", "strikethrough", "tagfilter", "tasklist", "table"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    // An answer is text, not a file: a U+FEFF that starts it is no byte-order mark to skip, which
    // the parser does with one on its input's first line. An empty line before it starts nothing.
    if (utf8.startsWith("\xef\xbb\xbf"))
        cmark_parser_feed(parser, "\n", 1);
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return std::unique_ptr<cmark_node, ParserDeleter>(root);
}

void report(const char* what, const QString& expected, const QString& got)
{
    qsizetype at = 0;
    while (at < expected.size() && at < got.size() && expected.at(at) == got.at(at))
        ++at;
    std::fprintf(stderr, "%s differ at %lld:\n  expected: %s\n  got:      %s\n", what, (long long)at,
                 expected.mid(qMax<qsizetype>(0, at - 40), 120).toStdString().c_str(),
                 got.mid(qMax<qsizetype>(0, at - 40), 120).toStdString().c_str());
}

// Whether a rich-text part is drawn by a long paragraph's view while the answer streams.
bool drawnOnItsOwn(const MarkdownBlock& block, const MarkdownPart& part)
{
    if (part.kind != MarkdownPart::Kind::paragraph && part.kind != MarkdownPart::Kind::html
        && part.kind != MarkdownPart::Kind::list)
        return false;
    return part.html.size() > LongParagraphView::minimumHtmlSize || (part.markerColumn > 0 && !block.quote);
}


// A table's cells made as the answer's view makes them.
void prepareCell(QLabel* label)
{
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
}

// Where each cell of `table` stands, row by row, and last the size the table asks for.
QList<QRect> cellPlaces(const MarkdownTableView& table)
{
    QList<QRect> places;
    for (qsizetype r = 0; r < table.cells().size(); ++r) {
        for (qsizetype c = 0; c < table.cells().at(r).size(); ++c)
            places.append(table.cellGeometry(r, c));
    }
    places.append(QRect(QPoint(), table.sizeHint()));
    return places;
}

} // namespace

// The font libraries keep what they load for the life of the process, and so does Qt: the font
// engines it made and their shaping faces are still held when the fuzzer exits.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libQt6Gui.so\nleak:libharfbuzz.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzzsupport::silenceQt();
    static QApplication application(*argc, *argv);
    pthread_getcpuclockid(pthread_self(), &g_fuzzClock);
    std::thread(watchForLoops).detach();
    // Highlighting has no time budget here: a call stopped by the clock would leave a rest plain
    // that a fresh call does not, whatever the inputs.
    SyntaxHighlighter::setClockForTesting([] { return qint64(0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_inputStart = fuzzThreadNanoseconds();
    FuzzedDataProvider input(data, size);
    // Control values from the input's end, so that the document is made from its start.
    uint32_t chunkSeed = input.ConsumeIntegral<uint32_t>();
    static const int longestChunks[] = {1, 3, 8, 16, 64, 128, 512, 4096};
    const int drawn = longestChunks[input.ConsumeIntegralInRange<size_t>(0, std::size(longestChunks) - 1)];
    // Now and then the input is the answer as it is (the seeds are answers so).
    const bool asItIs = input.ConsumeIntegralInRange(0, 7) == 0;
    const QString text = utf8Text(asItIs ? input.ConsumeRemainingBytesAsString() : Writer(input).document());
    // A few hundred steps at most: chunks of one character through ten kilobytes would check
    // the same few shortcuts ten thousand times.
    const int longest = int(qMax<qsizetype>(drawn, text.size() / 150));

    const QList<MarkdownBlock> whole = MarkdownRenderer::render(text.toUtf8()).blocks;

    // Streamed: a whole parse of each checked prefix renders as the document does, and the blocks
    // it reports unchanged are those of the step before.
    MarkdownDocument document;
    std::map<std::pair<qsizetype, qsizetype>, std::unique_ptr<LongParagraphView>> views;
    std::map<std::pair<qsizetype, qsizetype>, std::unique_ptr<MarkdownTableView>> tables;
    // The code blocks of the growing block, highlighted as their widgets have it done: with the
    // view's one highlighter, told how much of the code reads as what the block gave it last
    // while no other block was highlighted since.
    struct FollowedCode {
        QString code;
        quint64 highlightedAt = 0;
    };
    std::map<std::pair<qsizetype, qsizetype>, FollowedCode> codes;
    const MarkdownCodeHighlighter highlighter = MarkdownCodeHighlighter::forAppearance(Appearance::light);
    const auto next = [&](uint32_t below) {
        chunkSeed = chunkSeed * 1664525u + 1013904223u;
        return (chunkSeed >> 8) % below;
    };
    const qsizetype checks = 150;
    for (qsizetype end = 0; end < text.size();) {
        end = qMin(text.size(), end + 1 + qsizetype(next(uint32_t(longest))));
        const QString prefix = text.left(end);
        const bool check = end == text.size() || next(uint32_t(qMax<qsizetype>(1, text.size() / longest / checks))) == 0;
        const QList<MarkdownBlock> before = check ? document.blocks() : QList<MarkdownBlock>();
        // The page hands the document what a chunk added; the whole text, when it was replaced.
        const qsizetype first = next(2) == 0 ? document.setText(prefix)
                                             : document.appendText(QStringView(prefix).sliced(document.text().size()));
        // The long paragraphs of the growing block follow it as the view's do.
        const qsizetype last = document.blockCount() - 1;
        if (last >= 0) {
            const MarkdownBlock block = check || next(4) == 0 ? document.block(last) : MarkdownBlock();
            for (qsizetype p = 0; p < block.parts.size(); ++p) {
                if (!drawnOnItsOwn(block, block.parts.at(p)))
                    continue;
                const QString& html = block.parts.at(p).html;
                std::unique_ptr<LongParagraphView>& view = views[{last, p}];
                if (!view) {
                    view = std::make_unique<LongParagraphView>();
                    view->resize(600, 100);
                    view->show(); // laid out at its width, as on the page
                }
                LongParagraphView fresh;
                const bool freshTakes = fresh.setHtml(html);
                const bool followed = view->setHtml(html);
                if (followed && view->text() != fresh.text())
                    report("a long paragraph's texts", fresh.text(), view->text());
                FUZZ_CHECK(freshTakes == followed);
                FUZZ_CHECK(!followed || view->text() == fresh.text());
                if (!followed)
                    view.reset();
            }
        }
        // A table of labels growing in the last block is updated in place, as the view does: its
        // cells stand where a fresh table's do, and where a grid layout of its labels puts them.
        if (last >= 0 && (check || next(4) == 0)) {
            const MarkdownBlock block = document.block(last);
            for (qsizetype p = 0; p < block.parts.size(); ++p) {
                const MarkdownPart& part = block.parts.at(p);
                if (part.kind != MarkdownPart::Kind::table)
                    continue;
                std::unique_ptr<MarkdownTableView>& table = tables[{last, p}];
                if (!table || !table->updateTable(part))
                    table = std::make_unique<MarkdownTableView>(part, prepareCell);
                if (table->drawsPlainText())
                    continue;
                const MarkdownTableView fresh(part, prepareCell);
                const QList<QRect> followed = cellPlaces(*table);
                FUZZ_CHECK(followed == cellPlaces(fresh));
                if (followed.size() <= 80 && next(4) == 0)
                    FUZZ_CHECK(followed == support::gridLayoutPlaces(fresh));
            }
        }
        if (last >= 0 && (check || next(4) == 0)) {
            const MarkdownBlock block = document.block(last);
            for (qsizetype p = 0; p < block.parts.size(); ++p) {
                const MarkdownPart& part = block.parts.at(p);
                if (part.kind != MarkdownPart::Kind::code || !part.language)
                    continue;
                const SyntaxHighlighter& shared = highlighter.syntaxHighlighter;
                // Now and then another block is highlighted in between, or this one is given other code.
                if (next(4) == 0)
                    highlighter.highlightCode(part.code.left(qsizetype(next(uint32_t(part.code.size() + 1)))), part.language);
                const auto known = codes.find({last, p});
                const bool grew = known != codes.end() && part.code.startsWith(known->second.code);
                const bool highlightedLast = known != codes.end() && known->second.highlightedAt == shared.lastCall();
                const qsizetype knownSame = grew && highlightedLast ? known->second.code.size() : 0;
                const StyledText followed = highlighter.highlightCode(part.code, part.language, knownSame);
                codes[{last, p}] = {part.code, shared.lastCall()};
                if (check || next(4) == 0) {
                    const StyledText fresh = SyntaxHighlighter(shared.format()).highlight(part.code);
                    if (!(followed == fresh))
                        report("a followed code block's text", fresh.plainText(), followed.plainText());
                    FUZZ_CHECK(followed == fresh);
                }
            }
        }
        if (!check)
            continue;
        const QList<MarkdownBlock> expected = end == text.size() ? whole : MarkdownRenderer::render(prefix.toUtf8()).blocks;
        const QList<MarkdownBlock> got = document.blocks();
        if (got != expected) {
            for (qsizetype i = 0; i < qMax(got.size(), expected.size()); ++i) {
                if (got.value(i) != expected.value(i)) {
                    std::fprintf(stderr, "streamed to %lld of %lld by up to %d: block %lld of %lld (expected %lld)\n",
                                 (long long)end, (long long)text.size(), longest, (long long)i, (long long)got.size(),
                                 (long long)expected.size());
                    report("texts", shownOf({expected.value(i)}).text, shownOf({got.value(i)}).text);
                    report("html", expected.value(i).parts.value(0).html, got.value(i).parts.value(0).html);
                    break;
                }
            }
        }
        FUZZ_CHECK(got == expected);
        for (qsizetype i = 0; i < first && i < before.size(); ++i)
            FUZZ_CHECK(before.at(i) == expected.value(i));
    }

    // Finished, each block alone renders as in the whole text.
    document.finish(text);
    FUZZ_CHECK(document.blockCount() == whole.size());
    for (qsizetype i = 0; i < whole.size(); i += 1 + qsizetype(next(4)))
        FUZZ_CHECK(document.block(i) == whole.at(i));

    // A long paragraph's view that followed it reads as a fresh one.
    for (auto& [place, view] : views) {
        if (!view || place.first >= whole.size() || place.second >= whole.at(place.first).parts.size())
            continue;
        const MarkdownBlock& block = whole.at(place.first);
        const MarkdownPart& part = block.parts.at(place.second);
        if (!drawnOnItsOwn(block, part))
            continue;
        LongParagraphView fresh;
        const bool freshTakes = fresh.setHtml(part.html);
        const bool followed = view->setHtml(part.html);
        FUZZ_CHECK(freshTakes == followed);
        if (followed && view->text() != fresh.text())
            report("a long paragraph's texts", fresh.text(), view->text());
        FUZZ_CHECK(!followed || view->text() == fresh.text());
    }

    // Whole, it shows what the parser read.
    {
        const auto tree = parsedByTheParser(text.toUtf8());
        ParserText parser;
        parser.document(tree.get());
        const Shown shown = shownOf(whole);
        if (shown.text != parser.shown.text)
            report("texts", parser.shown.text, shown.text);
        FUZZ_CHECK(shown.text == parser.shown.text);
        for (qsizetype i = 0; i < shown.links.size(); ++i) {
            if (shown.links.at(i) != parser.shown.links.at(i))
                report("links", parser.shown.links.at(i) + " at " + parser.shown.text.mid(i, 30),
                       shown.links.at(i) + " at " + shown.text.mid(i, 30));
            FUZZ_CHECK(shown.links.at(i) == parser.shown.links.at(i));
        }
    }
    g_inputStart = -1;
    return 0;
}
