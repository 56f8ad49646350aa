/*
 * Shared fixture and helpers for the Result page tests. Two fixed models and a command builder
 * feed ResultPageFixture. The fixture opens a ResultView on a scripted chat client, then lets a
 * test push chunks and endings into the most recently logged call. Every helper that changes state
 * drains the main thread afterwards, so the page has already reacted when the test checks it.
 * open() must run before stream(), finish() or lastCall(), because those act on the last call in
 * the log.
 */
#pragma once

#include "llm/ScriptedChatClient.h"
#include "llm/CommandStreamChatSession.h"
#include "result/ResultView.h"
#include "support/FakeDesktop.h"

#include <QScrollArea>
#include <QScrollBar>

#include <memory>

inline const AIModel& miniModel()
{
    // Built once, on the first call. The two models differ in provider, id, title and tier, so a
    // test can tell which one a request used.
    static const AIModel model{QStringLiteral("OpenAI"), QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o-mini"),
                               QStringLiteral("GPT-4o mini"), QString(), QStringLiteral("basic")};
    return model;
}

inline const AIModel& otherModel()
{
    static const AIModel model{QStringLiteral("Anthropic"), QStringLiteral("Claude"), QStringLiteral("claude-haiku"),
                               QStringLiteral("Claude Haiku"), QString(), QStringLiteral("advanced")};
    return model;
}

// The default argument is evaluated on each call. The model, or std::nullopt, becomes the
// command's chosenModel.
inline CommandPtr explainCommand(const QString& text, const std::optional<AIModel>& model = miniModel())
{
    PromptTemplate t;
    t.id = QStringLiteral("explain");
    t.system = QStringLiteral("You explain things.");
    t.instruction = QStringLiteral("Explain:");
    return Command::make(QStringLiteral("Explain"), t, {.data = text, .chosenModel = model});
}

// A Result page on a scripted gateway, shown the way the launcher shows it.
class ResultPageFixture : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        // A fresh log for each test, so calls recorded by one test never show up in the next.
        // open() hands it to every page through the client factory.
        log = std::make_shared<ScriptedChatClient::Log>();
    }
    void TearDown() override
    {
        // The page is destroyed before the platform fake is torn down. Draining in between lets
        // the page's queued work and deferred deletions run while the fake still exists.
        page.reset();
        drainMainThread();
        PlatformFake::TearDown();
    }

    ResultView& open(CommandPtr command = explainCommand(QStringLiteral("the text")), bool withBack = true)
    {
        std::function<void()> back;
        if (withBack)
            back = [this] { ++backs; };
        // Assigning replaces any earlier page and destroys it. back stays empty when withBack is
        // false, so the page gets no back action.
        page = std::make_unique<ResultView>(std::move(command), pinned, back);
        // Set before show(), so the request the page makes on being shown goes through the
        // scripted client and lands in log.
        page->chat()->setClientFactory(ScriptedChatClient::factory(log));
        page->resize(600, 600);
        page->show();
        drainMainThread();
        return *page;
    }

    // Precondition: at least one call is logged; calling back() on an empty list is undefined.
    ScriptedChatClient::Call& lastCall() { return *log->calls.back(); }
    void stream(const QString& text, const QString& id = QStringLiteral("c1"))
    {
        lastCall().chunk(makeChunk(id, {text}));
        drainMainThread();
    }
    void finish(const std::optional<ChatError>& error = std::nullopt)
    {
        lastCall().end(error);
        drainMainThread();
    }

    // A finished answer of 80 short paragraphs on `view`, scrolled back to its top; returns the
    // page's scroll bar.
    QScrollBar* tallAnswerScrolledToTop(ResultView& view)
    {
        QString tall;
        // Eighty blank-line-separated paragraphs make the content far taller than the 600-point
        // page, so the scroll bar has a large range.
        for (int i = 0; i < 80; ++i)
            tall += QStringLiteral("Line %1\n\n").arg(i);
        stream(tall);
        finish();
        QScrollBar* bar = view.conversationView()->verticalScrollBar();
        bar->setValue(0);
        drainMainThread();
        return bar;
    }

    std::shared_ptr<ScriptedChatClient::Log> log;
    Binding<bool> pinned = Binding<bool>::stored(false);
    std::unique_ptr<ResultView> page;
    int backs = 0;
};
