#include "result/MarkdownCodeHighlighter.h"
#include "result/SyntaxHighlighter.h"
#include "result/TextOutputFormat.h"

#include <QElapsedTimer>

#include <functional>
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
    // Only a call that ran past its time budget (stalled on a loaded machine) shows part of the
    // code plain; such a call is made again (a growing one then picks up where it stopped).
    const auto withinBudget = [](const std::function<StyledText()>& call, int budget) {
        QElapsedTimer took;
        StyledText styled;
        for (int attempt = 0; attempt < 10; ++attempt) {
            took.start();
            styled = call();
            if (took.elapsed() <= budget)
                break;
        }
        return styled;
    };
    for (qsizetype end = 0; end <= code.size(); ++end) {
        const QString text = code.left(end);
        const StyledText whole = withinBudget([&] { return SyntaxHighlighter(format).highlight(text); },
                                              SyntaxHighlighter::highlightBudgetMilliseconds);
        ASSERT_EQ(withinBudget([&] { return growing.highlight(text); }, SyntaxHighlighter::resumedBudgetMilliseconds),
                  whole)
            << end;
    }
    EXPECT_EQ(growing.highlight("other"), SyntaxHighlighter(format).highlight("other")) << "a different text starts over";
}

// One block is highlighted for a bounded time; the rest shows plain, and the text is whole.
TEST(SyntaxHighlighter, AHugeBlockIsHighlightedForABoundedTimeAndTheRestIsPlain)
{
    const QString code = "let first = 1\n" + (QString("a(\"b '").repeated(150) + "\n").repeated(1200);
    const SyntaxHighlighter highlighter{TextOutputFormat(CodeTheme::light())};
    QElapsedTimer took;
    took.start();
    const StyledText styled = highlighter.highlight(code);
    EXPECT_LT(took.elapsed(), 5000) << "without a budget this takes minutes under the sanitizers";
    EXPECT_EQ(styled.plainText(), code);
    ASSERT_FALSE(styled.runs().isEmpty());
    EXPECT_EQ(styled.runs().first().text, "let");
    EXPECT_TRUE(styled.runs().first().color.has_value());
    EXPECT_EQ(styled.runs().last().color, CodeTheme::light().plainTextColor);
    EXPECT_GT(styled.runs().last().text.size(), code.size() / 2) << "the rest is one plain run";
    const QStringView rest = styled.pieces().last()->text();
    EXPECT_EQ(rest.data(), code.constData() + (code.size() - rest.size())) << "read from the code, not a copy of it";
}
