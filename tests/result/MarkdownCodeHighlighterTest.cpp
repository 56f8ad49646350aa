#include "result/MarkdownCodeHighlighter.h"
#include "result/SyntaxHighlighter.h"
#include "result/TextOutputFormat.h"
#include "support/HighlightClock.h"

#include <gtest/gtest.h>

namespace {

// The text of every run coloured `color`, joined with "|".
QString runsIn(const StyledText& text, const QColor& color)
{
    QStringList found;
    for (const StyledText::Run& run : text.runs()) {
        if (run.color && *run.color == color)
            found << run.text;
    }
    return found.join(QLatin1Char('|'));
}

} // namespace

TEST(TextOutputFormat, BuilderColoursTokensPlainTextAndLeavesWhitespaceUncoloured)
{
    const CodeTheme theme = CodeTheme::dark();
    TextOutputFormat::Builder builder = TextOutputFormat(theme).makeBuilder();
    builder.addToken("let", TokenType::of(TokenType::Kind::keyword));
    builder.addWhitespace("  ");
    builder.addPlainText("x");
    builder.addToken("@odd", TokenType::custom("attribute"));
    const StyledText text = builder.build();
    ASSERT_EQ(text.runs().size(), 4);
    EXPECT_EQ(text.plainText(), "let  x@odd");
    EXPECT_EQ(text.runs()[0].color, theme.keyword);
    EXPECT_EQ(text.runs()[1].color, std::nullopt);
    EXPECT_EQ(text.runs()[2].color, QColor::fromRgbF(0.66f, 0.74f, 0.74f));
    EXPECT_EQ(text.runs()[3].color, theme.plainTextColor) << "custom kinds fall back to the plain-text colour";
}

TEST(CodeTheme, LightPlainTextIsBlackAndKindsDiffer)
{
    const CodeTheme light = CodeTheme::light();
    EXPECT_EQ(light.plainTextColor, QColor(0, 0, 0));
    EXPECT_EQ(light.tokenColor(TokenType::of(TokenType::Kind::string)), QColor::fromRgbF(0.875f, 0.027f, 0.0f));
    EXPECT_EQ(light.tokenColor(TokenType::custom("x")), std::nullopt);
}

TEST(SyntaxHighlighter, OneGrammarFindsEveryTokenKind)
{
    const CodeTheme theme = CodeTheme::light();
    const SyntaxHighlighter highlighter{TextOutputFormat(theme)};
    const QString code = "#include <x>\n"
                         "func greet(user: User) -> Int { // hi\n"
                         "  let n = 42 + user.age\n"
                         "  print(\"a \\\" b\", .red) /* one\n"
                         "  two */ return n\n"
                         "}";
    const StyledText text = highlighter.highlight(code);
    EXPECT_EQ(text.plainText(), code) << "highlighting never changes the text";
    EXPECT_EQ(runsIn(text, CodeTheme::dark().keyword), "");
    const CodeTheme dark = CodeTheme::dark();
    const StyledText darkText = SyntaxHighlighter{TextOutputFormat(dark)}.highlight(code);
    EXPECT_EQ(runsIn(darkText, dark.keyword), "func|let|return");
    EXPECT_EQ(runsIn(darkText, dark.type), "User|Int");
    EXPECT_EQ(runsIn(darkText, dark.call), "greet|print");
    EXPECT_EQ(runsIn(darkText, dark.number), "42");
    EXPECT_EQ(runsIn(darkText, dark.string), "\"a \\\" b\"");
    EXPECT_EQ(runsIn(darkText, dark.comment), "// hi|/* one|  two */");
    EXPECT_EQ(runsIn(darkText, dark.property), "age");
    EXPECT_EQ(runsIn(darkText, dark.dotAccess), "red");
    EXPECT_EQ(runsIn(darkText, dark.preprocessing), "#include");
    for (const StyledText::Run& run : darkText.runs()) {
        if (run.text.trimmed().isEmpty()) {
            EXPECT_EQ(run.color, std::nullopt) << "whitespace carries no colour";
        }
    }
}

TEST(SyntaxHighlighter, HugeLineStaysPlainAndComplete)
{
    const CodeTheme theme = CodeTheme::dark();
    const QString line = QString("a.b(1) ").repeated(2000);
    const StyledText text = SyntaxHighlighter{TextOutputFormat(theme)}.highlight(line + "\nf(x)\n" + line);
    EXPECT_EQ(text.plainText(), line + "\nf(x)\n" + line);
    EXPECT_EQ(runsIn(text, theme.call), "f");
    EXPECT_EQ(runsIn(text, theme.plainTextColor), line + "|(x)|" + line)
        << "a huge line is one plain run: a run per word would cost more than its text";
}

TEST(MarkdownCodeHighlighter, LanguageSwitchesColouringOnAnyWordOn)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const MarkdownCodeHighlighter hook = MarkdownCodeHighlighter::forAppearance(appearance);
        const CodeTheme theme = MarkdownCodeHighlighter::codeTheme(appearance);
        const StyledText none = hook.highlightCode("return 1", std::nullopt);
        ASSERT_EQ(none.runs().size(), 1);
        EXPECT_EQ(none.runs()[0].color, std::nullopt);
        for (const QString language : {"swift", "python", "klingon"}) {
            const StyledText styled = hook.highlightCode("return 1", language);
            // (The light theme gives keywords and numbers the same colour.)
            EXPECT_TRUE(runsIn(styled, theme.keyword).contains("return")) << language.toStdString();
            EXPECT_TRUE(runsIn(styled, theme.number).contains("1"));
            EXPECT_EQ(styled.plainText(), "return 1");
        }
    }
    EXPECT_EQ(MarkdownCodeHighlighter::codeTheme(Appearance::dark).plainTextColor, QColor::fromRgbF(0.66f, 0.74f, 0.74f));
}

// A code block growing while its answer streams in is highlighted from where the grammar was
// last in its main state; the result is what highlighting the whole text gives, also when
// comments and strings span lines.
TEST(SyntaxHighlighter, GrowingCodeHighlightsLikeTheWholeText)
{
    const QString code = "let a = 1 // one\n/* spans\n   lines \"x\" */\nfunc f() {\n    s = \"\"\"\n  text 12\n\"\"\"\n"
                         "    return g(a.b) + 0x1F\n}\n\n#include <x>\n";
    const TextOutputFormat format(CodeTheme::light());
    const SyntaxHighlighter growing(format);
    for (qsizetype end = 0; end <= code.size(); ++end) {
        const QString text = code.left(end);
        ASSERT_EQ(growing.highlight(text), SyntaxHighlighter(format).highlight(text)) << end;
    }
    EXPECT_EQ(growing.highlight("other"), SyntaxHighlighter(format).highlight("other")) << "a different text starts over";
}

// A caller's word on the code it gave last counts only while its call is still the
// highlighter's last one (the view's blocks share one highlighter). A highlighter made afresh,
// as the view's is at an appearance switch, never reads as having had an earlier one's call
// last, however many calls it has had since: it would take another block's settled code for
// the caller's.
TEST(SyntaxHighlighter, AWordOnTheCodeGivenLastHoldsOnlyForTheLastCall)
{
    const QString mine = "int first = 1;\nint second = 2;\nint third = 3;\nint fourth = 4;\n";
    const QString other = "char c = 'x';\nchar d = 'y';\n";
    const QString grown = mine + "int fifth = 5;\n";
    const TextOutputFormat format(CodeTheme::light());
    const SyntaxHighlighter before(format);
    before.highlight(mine);
    const quint64 myCall = before.lastCall();
    const SyntaxHighlighter afresh(format);
    for (int calls = 1; calls <= 4; ++calls) {
        afresh.highlight(other);
        const qsizetype word = afresh.lastCall() == myCall ? mine.size() : 0;
        ASSERT_EQ(afresh.highlight(grown, word), SyntaxHighlighter(format).highlight(grown)) << calls;
    }
    // The word is taken while it holds: the block's own next chunk reads only what it adds.
    const QString more = grown + "int sixth = 6;\n";
    const StyledText whole = SyntaxHighlighter(format).highlight(more);
    const qsizetype readBefore = SyntaxHighlighter::charactersRead();
    const StyledText streamed = afresh.highlight(more, grown.size());
    EXPECT_EQ(streamed, whole);
    EXPECT_LE(SyntaxHighlighter::charactersRead() - readBefore, more.size() - mine.size())
        << "the settled code was read again";
}

// One call highlights a block for a bounded time and shows the rest plain, the text whole; the
// next call with the block picks up where the last stopped, for a shorter time. The clock ticks
// a millisecond a line, so the time is a count of lines (what a call takes on the wall clock is
// measured by bench_markdown_scaling).
TEST(SyntaxHighlighter, AHugeBlockIsHighlightedForABoundedTimeAndTheRestIsPlain)
{
    const QString line = QString("a(\"b '").repeated(150) + "\n";
    const QString code = "let first = 1\n" + line.repeated(1200);
    const SyntaxHighlighter highlighter{TextOutputFormat(CodeTheme::light())};
    // Where the plain rest starts: the line a call's clock ran out at.
    const auto plainFrom = [&](const StyledText& styled) {
        EXPECT_EQ(styled.plainText(), code);
        EXPECT_EQ(styled.runs().last().color, CodeTheme::light().plainTextColor);
        const QStringView rest = styled.pieces().last()->text();
        EXPECT_EQ(rest.data(), code.constData() + (code.size() - rest.size())) << "read from the code, not a copy of it";
        return code.size() - rest.size();
    };
    const qsizetype firstLine = QStringLiteral("let first = 1\n").size();
    const TickingHighlightClock clock;
    const StyledText first = highlighter.highlight(code);
    ASSERT_FALSE(first.runs().isEmpty());
    EXPECT_EQ(first.runs().first().text, "let");
    EXPECT_TRUE(first.runs().first().color.has_value());
    // The clock is read when the call starts and before each line: a line goes past the budget.
    const int firstLines = SyntaxHighlighter::highlightBudgetMilliseconds;
    EXPECT_EQ(plainFrom(first), firstLine + (firstLines - 1) * line.size()) << "the rest is one plain run";
    EXPECT_EQ(clock.readings(), firstLines + 2);
    const StyledText second = highlighter.highlight(code);
    EXPECT_EQ(plainFrom(second), firstLine + (firstLines - 1 + SyntaxHighlighter::resumedBudgetMilliseconds) * line.size())
        << "the next call goes on from where the last stopped";
}
