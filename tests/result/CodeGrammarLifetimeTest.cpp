// The code highlighter's grammar is memory a user pays for only while an answer with code is
// open: built at the first highlighted block, let go with the last page that used it.
#include "ResultTestSupport.h"

#include "result/SyntaxHighlighter.h"

#include <gtest/gtest.h>

namespace {

using CodeGrammarLifetime = ResultPageFixture;

const QString answerWithCode = QStringLiteral("Here:\n\n```swift\nlet total = count(items) + 1\n```\n");

// A second page beside the fixture's, answered with `answer`.
std::unique_ptr<ResultView> openAnswered(const QString& answer, Binding<bool>& pinned)
{
    auto log = std::make_shared<ScriptedChatClient::Log>();
    auto page = std::make_unique<ResultView>(explainCommand(QStringLiteral("more")), pinned, [] {});
    page->chat()->setClientFactory(ScriptedChatClient::factory(log));
    page->resize(600, 600);
    page->show();
    drainMainThread();
    log->calls.back()->chunk(makeChunk(QStringLiteral("c2"), {answer}));
    log->calls.back()->end(std::nullopt);
    drainMainThread();
    return page;
}

TEST_F(CodeGrammarLifetime, TheGrammarLivesOnlyWhileAPageShowsHighlightedCode)
{
    EXPECT_FALSE(SyntaxHighlighter::grammarIsBuilt()) << "nothing has shown code yet";

    open();
    stream(QStringLiteral("Plain words, a `span` of code, no block."));
    finish();
    EXPECT_FALSE(SyntaxHighlighter::grammarIsBuilt()) << "an answer without a code block builds no grammar";
    page.reset();
    drainMainThread();

    open();
    stream(answerWithCode);
    finish();
    EXPECT_TRUE(SyntaxHighlighter::grammarIsBuilt()) << "the code block was highlighted";

    std::unique_ptr<ResultView> second = openAnswered(answerWithCode, pinned);
    page.reset();
    drainMainThread();
    EXPECT_TRUE(SyntaxHighlighter::grammarIsBuilt()) << "the other page still shows highlighted code";

    second.reset();
    drainMainThread();
    EXPECT_FALSE(SyntaxHighlighter::grammarIsBuilt()) << "the last page with code closed";

    // The next code block builds it again and highlights as before.
    const CodeTheme theme = CodeTheme::dark();
    const SyntaxHighlighter highlighter{TextOutputFormat(theme)};
    const StyledText text = highlighter.highlight(QStringLiteral("let total = count(items) + 1"));
    EXPECT_TRUE(SyntaxHighlighter::grammarIsBuilt());
    QStringList keywords;
    for (const StyledText::Run& run : text.runs()) {
        if (run.color == theme.keyword)
            keywords << run.text;
    }
    EXPECT_EQ(keywords, QStringList{QStringLiteral("let")});
}

} // namespace
