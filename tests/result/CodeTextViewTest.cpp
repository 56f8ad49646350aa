/*
 * Checks a code view that draws coloured text runs line by line. When new text replaces old, the
 * view must lay out again only the lines from the first changed one, yet draw exactly what a
 * freshly built view or a rich-text QLabel draws. The tests also cover tab expansion, selection by
 * offsets and by mouse, and a cap on how many line layouts the view keeps. The helpers build
 * fonts, runs and rendered images, and most tests compare a view pixel for pixel against a fresh
 * view or a label.
 */
#include "result/CodeTextView.h"
#include "result/SyntaxHighlighter.h"
#include "result/TextOutputFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A pixel size rather than a point size keeps the view and the label measuring the same glyphs
// whatever the screen's scaling.
QFont codeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

// Appends each piece with its colour in order; std::nullopt gives a run with no colour of its own,
// plain text.
StyledText runs(std::initializer_list<std::pair<const char*, std::optional<QColor>>> pieces)
{
    StyledText text;
    for (const auto& [piece, color] : pieces)
        text.append(QString::fromUtf8(piece), color);
    return text;
}

// Fills white first, so two images compare equal only by what was drawn and never by whatever the
// image held before.
QImage rendered(QWidget& view)
{
    view.resize(view.sizeHint());
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

// One edit: the view is given `before`, then `after`, and must lay out `laidOut` lines for it. For
// "text cut back" the kept lines a and b are untouched, so 0; for "first line recoloured" every
// line sits in the recoloured run, so 3.
struct RelayoutCase {
    const char* name;
    StyledText before;
    StyledText after;
    qsizetype laidOut; // lines laid out again by the change
};

} // namespace

// A change lays out the lines that read or look different; the others keep their layout,
// whatever the runs look like around the change.
TEST(CodeTextView, LaysOutOnlyFromTheLineAChangeStartsIn)
{
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    const QString body = QString("line\n").repeated(100);
    const RelayoutCase cases[] = {
        {"last line grows", runs({{"a\nb\nc", red}}), runs({{"a\nb\ncd", red}}), 1},
        {"new lines", runs({{"a\nb\nc", red}}), runs({{"a\nb\ncd\ne\nf", red}}), 3},
        {"a run after a line feed",
         runs({{"a", red}, {"\n", std::nullopt}, {"b", blue}}),
         runs({{"a", red}, {"\n", std::nullopt}, {"b", blue}, {"\n", std::nullopt}, {"c", blue}}), 1},
        {"run ending in a line feed, then a new run",
         runs({{"a\nb\n", red}}), runs({{"a\nb\n", red}, {"c", blue}}), 1},
        {"earlier line recoloured", runs({{"a\nb\nc", red}}), runs({{"a\n", red}, {"b\nc", blue}}), 2},
        {"first line recoloured", runs({{"a\nb\nc", red}}), runs({{"a\nb\nc", blue}}), 3},
        {"long plain run grows", StyledText{{{body + "x", std::nullopt}}}, StyledText{{{body + "xyz\nw", std::nullopt}}}, 2},
        {"text cut back", runs({{"a\nb\nc\nd", red}}), runs({{"a\nb", red}}), 0},
        {"plain rest moved on", runs({{"a\n", red}, {"b\nc\nd", std::nullopt}}),
         runs({{"a\n", red}, {"b", blue}, {"\n", std::nullopt}, {"c\nd", std::nullopt}}), 1},
    };
    for (const RelayoutCase& c : cases) {
        // The arguments are the font, the line height as a percentage (125) and the margin in
        // pixels (8), as in the label comparison below.
        CodeTextView view(codeFont(), 125, 8);
        view.setStyledText(c.before);
        view.setStyledText(c.after);
        EXPECT_EQ(view.lastLaidOutLines(), c.laidOut) << c.name;
        EXPECT_EQ(view.text(), c.after.plainText()) << c.name;

        // Built from `after` alone, this view is the reference: the edited view must match its
        // line count, size and pixels.
        CodeTextView whole(codeFont(), 125, 8);
        whole.setStyledText(c.after);
        EXPECT_EQ(whole.lineCount(), view.lineCount()) << c.name;
        EXPECT_EQ(whole.sizeHint(), view.sizeHint()) << c.name;
        EXPECT_TRUE(rendered(view) == rendered(whole)) << c.name << ": draws what a new view draws";
    }
}

// Code highlighted chunk by chunk, as a block grows while its answer streams in, shows what
// the whole code shows, and each chunk lays out only a few lines.
TEST(CodeTextView, GrowingHighlightedCodeDrawsWhatTheWholeCodeDraws)
{
    const SyntaxHighlighter highlighter{TextOutputFormat(CodeTheme::light())};
    QString code;
    for (int i = 0; i < 60; ++i)
        code += QStringLiteral("int value%1 = %1; /* a comment\n  over two lines */ call(\"text\");\n").arg(i);
    CodeTextView view(codeFont(), 125, 8);
    // Steps of 7 run one step past the end, and left() clamps, so the last call holds the whole
    // code. For 100 characters the ends are 7, 14, …, 105.
    for (qsizetype end = 7; end < code.size() + 7; end += 7) {
        view.setStyledText(highlighter.highlight(code.left(end)));
        ASSERT_LE(view.lastLaidOutLines(), 2) << "at " << end;
    }
    // A second highlighter over the whole code shows that chunked highlighting ends in the same
    // runs.
    const StyledText whole = SyntaxHighlighter{TextOutputFormat(CodeTheme::light())}.highlight(code);
    EXPECT_EQ(view.styledText(), whole);
    CodeTextView fresh(codeFont(), 125, 8);
    fresh.setStyledText(whole);
    EXPECT_TRUE(rendered(view) == rendered(fresh));
}

TEST(CodeTextView, TabsReadAsFourSpacesAndLinesAsWritten)
{
    CodeTextView view(codeFont(), 125, 8);
    // Each tab becomes four spaces, so "\t\treturn" reads with eight. The empty third line still
    // counts, giving four lines.
    view.setStyledText(runs({{"\tif x:\n\t\treturn\n\nend", std::nullopt}}));
    EXPECT_EQ(view.text(), "    if x:\n        return\n\nend");
    EXPECT_EQ(view.lineCount(), 4);
    view.setStyledText(StyledText{});
    EXPECT_EQ(view.text(), "");
    EXPECT_EQ(view.lineCount(), 1) << "empty code is one empty line";
}

TEST(CodeTextView, SelectsByOffsetsAcrossLines)
{
    CodeTextView view(codeFont(), 125, 8);
    view.setStyledText(runs({{"first\nsecond\nthird", QColor(Qt::red)}}));
    // Offsets count each line feed as one character. {2, 8} takes "rst\n" (4) then "seco" (4); {6,
    // 12} starts at the 's' of "second" and takes "second\n" (7) plus "third" (5). A length of 0
    // selects nothing.
    const std::tuple<qsizetype, qsizetype, const char*> cases[] = {
        {0, 5, "first"}, {2, 8, "rst\nseco"}, {6, 12, "second\nthird"}, {0, 18, "first\nsecond\nthird"}, {3, 0, ""},
    };
    for (const auto& [start, length, expected] : cases) {
        view.setSelection(start, length);
        EXPECT_EQ(view.selectedText(), expected) << start << "+" << length;
        EXPECT_EQ(view.hasSelectedText(), length > 0);
    }
    // The whole old text stays selected while the text shrinks to five characters; the selection
    // must be clamped to it.
    view.selectAll();
    view.setStyledText(runs({{"first", QColor(Qt::red)}}));
    EXPECT_EQ(view.selectedText(), "first") << "a selection past the end is cut to the text";
}

TEST(CodeTextView, MouseSelectsTextWordsAndLines)
{
    CodeTextView view(codeFont(), 125, 8);
    view.setStyledText(runs({{"alpha beta_2 gamma\nsecond line", std::nullopt}}));
    view.resize(view.sizeHint());
    view.show();
    const QFontMetricsF metrics(codeFont());
    // The line pitch is the size hint's height without the top and bottom margins of 8, shared by
    // the two lines.
    const double pitch = (view.sizeHint().height() - 2 * 8) / 2.0;
    const auto at = [&](int line, int column) {
        // x is the margin, plus the advance of `column` fixed-width characters, plus 1 px into
        // that column; y is the middle of the line. at(0, 6) lands on the 'b' of "beta_2".
        return QPoint(8 + int(metrics.horizontalAdvance(QString(column, 'x'))) + 1, int(8 + pitch * (line + 0.5)));
    };
    QTest::mousePress(&view, Qt::LeftButton, {}, at(0, 6));
    QTest::mouseMove(&view, at(1, 6));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(1, 6));
    EXPECT_EQ(view.selectedText(), "beta_2 gamma\nsecond");
    // Only platforms with a selection clipboard can be checked here.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), "beta_2 gamma\nsecond");
    }

    // The double click selects "beta_2" whole, so '_' and digits count as parts of a word.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, at(0, 8));
    EXPECT_EQ(view.selectedText(), "beta_2");
    // This click follows the double click, making it the third in a row.
    QTest::mouseClick(&view, Qt::LeftButton, {}, at(0, 8));
    EXPECT_EQ(view.selectedText(), "alpha beta_2 gamma") << "a third click takes the line";
    QTest::mouseClick(&view, Qt::LeftButton, {}, at(1, 2));
    EXPECT_FALSE(view.hasSelectedText()) << "a click elsewhere clears the selection";
}

// The code looks as it did in a label of the same rich text: the same lines at the same
// places, in the same colours, and the same size.
TEST(CodeTextView, DrawsWhatACodeLabelDraws)
{
    const SyntaxHighlighter highlighter{TextOutputFormat(CodeTheme::light())};
    const QString code = "#include <vector>\n\nint main() {\n\tstd::vector<int> v{1, 2}; // \"quoted\" & <b>\n"
                         "    return v.size() > 1 ? 0 : 1; /* a\n  comment */\n}\n\n  last line with trailing spaces  ";
    // The same percentage goes to the view and, as a CSS line-height, to the label.
    const int lineHeightPercent = 127;
    // Longer code than keeps its layouts: drawn, most lines are laid out again.
    const QString longCode = (code + "\n").repeated(40);
    // Lines of more than a thousand characters, too many to keep all laid out.
    const QString wideCode = (QString("a(\"b '").repeated(190) + "x\n").repeated(60) + "end";
    // Highlighted code, the same code uncoloured, code long enough to be laid out again when
    // drawn, and lines of over a thousand characters.
    for (const StyledText& text : {highlighter.highlight(code), StyledText{{{code, std::nullopt}}},
                                   highlighter.highlight(longCode), highlighter.highlight(wideCode)}) {
        CodeTextView view(codeFont(), lineHeightPercent, 8);
        view.setStyledText(text);
        QLabel label;
        label.setTextFormat(Qt::RichText);
        label.setWordWrap(false);
        label.setFont(codeFont());
        label.setContentsMargins(8, 8, 8, 8);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setText(QStringLiteral("<div style=\"line-height:%1%;\">").arg(lineHeightPercent) + text.toHtml()
                      + QLatin1String("</div>"));
        EXPECT_EQ(view.sizeHint(), label.sizeHint());
        EXPECT_TRUE(rendered(view) == rendered(label));
        // Even the long and wide texts must stay within the view's limit on kept layouts.
        EXPECT_LE(view.keptLayouts(), qsizetype(CodeTextView::keptLayoutLimit)) << view.lineCount() << " lines";
    }
}

// Layouts cost tens of bytes a character: code of long lines keeps those of a few screenfuls of
// characters, not of a few hundred lines (its every line here), once given and once drawn.
TEST(CodeTextView, KeepsTheLayoutsOfAFewScreenfulsOfLongLines)
{
    // Each line is 3000 characters (6 × 500), so 200 lines make about 600,000 characters. The
    // check allows about 100,000 of them, roughly 33 lines.
    const QString line = QString("a(\"b '").repeated(500);
    const QString code = (line + "\n").repeated(200) + "end";
    CodeTextView view(codeFont(), 125, 8);
    view.setStyledText(SyntaxHighlighter{TextOutputFormat(CodeTheme::light())}.highlight(code));
    EXPECT_LE(view.keptLayoutLength(), 100 * 1000) << view.keptLayouts() << " lines of " << line.size();
    view.resize(view.sizeHint());
    // Rendering into a tall image lays out many lines; the cap must still hold afterwards.
    QImage image(800, 3000, QImage::Format_ARGB32);
    view.render(&image);
    EXPECT_LE(view.keptLayoutLength(), 100 * 1000) << view.keptLayouts() << " lines of " << line.size();
    EXPECT_EQ(view.text(), code);
}
