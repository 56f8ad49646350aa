#pragma once

#include "result/CodeBlockView.h"
#include "result/LongParagraphView.h"
#include "result/MarkdownBlockView.h"
#include "result/MarkdownListView.h"
#include "result/MarkdownRenderer.h"
#include "result/MarkdownTableView.h"
#include "result/MarkdownView.h"

#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <string>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

inline void PrintTo(const MarkdownBlock& block, std::ostream* out)
{
    *out << (block.quote ? "quote{" : "{");
    for (const MarkdownPart& part : block.parts)
        *out << int(part.kind) << ":" << (part.kind == MarkdownPart::Kind::code ? part.code : part.html).toStdString()
             << (part.rows.isEmpty() ? "" : " rows=" + std::to_string(part.rows.size())) << "; ";
    *out << "}";
}

// What a rich-text label shows, read back through a text document: its text with links
// written "[text](target)", list markers joined to their item's text.
inline QString shownText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                line += "[" + fragment.text() + "](" + fragment.charFormat().anchorHref() + ")";
            else
                line += fragment.text();
        }
        lines << line;
    }
    QString text = lines.join('\n');
    text.replace(QChar::Nbsp, ' ');
    static const QRegularExpression marker(QStringLiteral("(^|\\n)(•|◦|▪|☐|☑|\\d+[.)])\\n"));
    text.replace(marker, QStringLiteral("\\1\\2 "));
    // Rows without a marker (a list going on after a code block) start with an empty cell.
    text.replace(QRegularExpression(QStringLiteral("\\n\\n+")), QStringLiteral("\n"));
    return text.trimmed();
}

// What the reference parser's own HTML rendering (with the answer's extensions) shows in each
// paragraph and table cell, one line each, read as shownText reads rich text.
inline std::string referenceShown(const QString& markdown)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"autolink", "strikethrough", "tagfilter", "tasklist", "table"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    const QString rendered = QString::fromUtf8(html);
    cmark_get_default_mem_allocator()->free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    QStringList shown;
    static const QRegularExpression piece(QStringLiteral("<(p|th|td)(?: [^>]*)?>(.*?)</\\1>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto it = piece.globalMatch(rendered); it.hasNext();)
        shown << shownText(it.next().captured(2));
    return shown.join('\n').toStdString();
}

// The same of rendered blocks: what each paragraph and each table cell shows, one line each.
inline std::string shownPieces(const QList<MarkdownBlock>& blocks)
{
    QStringList shown;
    for (const MarkdownBlock& block : blocks) {
        for (const MarkdownPart& part : block.parts) {
            if (part.kind == MarkdownPart::Kind::paragraph)
                shown << shownText(part.html);
            for (const QList<MarkdownPart::TableCell>& row : part.rows) {
                for (const MarkdownPart::TableCell& cell : row)
                    shown << shownText(cell.html);
            }
        }
    }
    return shown.join('\n').toStdString();
}

// One line per part of every block: "P: text", "H2: text", "L: text", "HTML: text",
// "CODE[language]: code", "TABLE: a|b / c|d", "RULE"; parts of a quote start with "> ".
inline QString describe(const MarkdownView& view)
{
    QStringList lines;
    for (MarkdownBlockView* block : view.blockWidgets()) {
        const MarkdownBlock shown = block->block();
        const QString prefix = shown.quote ? QStringLiteral("> ") : QString();
        for (qsizetype i = 0; i < block->partWidgets().size(); ++i) {
            QWidget* widget = block->partWidgets().at(i);
            const MarkdownPart& part = shown.parts.at(i);
            QString line;
            if (auto* code = qobject_cast<CodeBlockView*>(widget)) {
                line = "CODE[" + code->languageLabel()->text() + "]: " + code->code();
            } else if (auto* table = qobject_cast<MarkdownTableView*>(widget)) {
                QStringList rows;
                for (const QList<QLabel*>& row : table->cells()) {
                    QStringList cells;
                    for (QLabel* cell : row)
                        cells << shownText(cell->text());
                    rows << cells.join('|');
                }
                line = "TABLE: " + rows.join(" / ");
            } else if (auto* label = qobject_cast<QLabel*>(widget);
                       label || qobject_cast<LongParagraphView*>(widget) || qobject_cast<MarkdownListView*>(widget)) {
                const QString kind = part.kind == MarkdownPart::Kind::heading
                                         ? "H" + QString::number(part.headingLevel)
                                         : part.kind == MarkdownPart::Kind::list ? QStringLiteral("L")
                                         : part.kind == MarkdownPart::Kind::html ? QStringLiteral("HTML")
                                                                                 : QStringLiteral("P");
                // A list item's paragraph drawn on its own shows its marker beside it.
                line = kind + ": " + (part.marker.isEmpty() ? QString() : part.marker + " ")
                       + shownText(label                                        ? label->text()
                                   : qobject_cast<MarkdownListView*>(widget) ? qobject_cast<MarkdownListView*>(widget)->html()
                                                                             : qobject_cast<LongParagraphView*>(widget)->html());
            } else {
                line = "RULE";
            }
            lines << prefix + line;
        }
    }
    return lines.join('\n');
}

template <typename T>
QList<T*> partsOfType(const MarkdownView& view)
{
    QList<T*> found;
    for (MarkdownBlockView* block : view.blockWidgets()) {
        for (QWidget* widget : block->partWidgets()) {
            if (auto* typed = qobject_cast<T*>(widget))
                found << typed;
        }
    }
    return found;
}

// The parser's known worst cases, named.
inline QList<std::pair<const char*, QString>> pathologicalInputs()
{
    return {
        {"nested brackets", QString("[").repeated(20000) + "a" + QString("]").repeated(20000)},
        {"nested block quotes", QString(">").repeated(5000) + " deep"},
        {"nested list markers", QString("- ").repeated(5000) + "deep"},
        {"backticks", QString("`").repeated(50000)},
        {"backtick runs", QString("a`").repeated(25000)},
        {"emphasis", QString("*a _b").repeated(10000)},
        {"image openers", QString("![[]()").repeated(40000)},
        {"image openers in a list", "- " + QString("![[]()").repeated(20000) + "\n- ```\n" + QString("![").repeated(2000) + "\n```"},
        {"wide table", "|" + QString("x|").repeated(5000) + "\n|" + QString("-|").repeated(5000) + "\n|"
                           + QString("y|").repeated(5000) + "\n"},
    };
}

// Block `i` of a long answer: mostly paragraphs of a few lengths, and headings, code, quotes
// and lists among them; each shows its number.
inline QString blockSource(int i)
{
    switch (i % 8) {
    case 3: return QStringLiteral("## Heading %1\n\n").arg(i);
    case 5: return QStringLiteral("```swift\nlet value_%1 = %1\nlet other = value_%1 + 1\n```\n\n").arg(i);
    case 6: return QStringLiteral("> Quote %1\n\n").arg(i);
    case 7: return QStringLiteral("- Item %1\n- and a second item\n\n").arg(i);
    default:
        return QStringLiteral("Paragraph %1 says a few words%2.\n\n")
            .arg(i)
            .arg(QStringLiteral(", and then some more that wrap onto the next line").repeated(i % 4));
    }
}

// Where a long paragraph grows word by word: six list levels deep (the list is one block), at
// the top level, after emphasis openers that never close, after markup, in a quote.
struct GrowingParagraphShape {
    const char* name;
    QString head;
    QString words; // %1 and %2 numbered
};

inline QList<GrowingParagraphShape> growingParagraphShapes()
{
    return {
        {"six list levels", "- a\n  - b\n    - c\n      - d\n        - e\n          - ", "word%1, and more %2. "},
        {"top level", "Intro.\n\n", "word%1, and more %2. "},
        {"emphasis openers", "", "**x%1 *y%2 "},
        {"markup before the words", "Some *emphasis*, `code` and a [link](https://example.com): ", "word%1 and %2 "},
        {"words in a quote", "> ", "word%1, and more %2. "},
    };
}

// The paragraph of `shape` grown to `size` characters or a few more.
inline QString grownParagraph(const GrowingParagraphShape& shape, qsizetype size)
{
    QString text = shape.head;
    for (int i = 0; text.size() < size; ++i)
        text += shape.words.arg(i % 1000).arg(i % 7);
    return text;
}

// A long paragraph six list levels deep (the list is one block) of `size` characters or a few
// more, with the first block the renderer makes of its first characters, and that block's
// widget sized to its height at 600 pixels wide and laid out.
inline QString deepListParagraph(qsizetype size)
{
    QString text = "- a\n  - b\n    - c\n      - d\n        - e\n          - ";
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("word%1 ").arg(i % 1000);
    return text;
}

inline MarkdownBlock firstBlockOf(const QString& markdown)
{
    return MarkdownRenderer::render(markdown.toUtf8()).blocks.value(0);
}

inline void layOutAt600(MarkdownBlockView& view)
{
    view.resize(600, view.heightForWidth(600));
    view.layout()->activate();
}
