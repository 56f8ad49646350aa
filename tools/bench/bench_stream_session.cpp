// Per-chunk cost of a streamed session appending 20 000 chunks to one answer: applying the
// chunks directly, and through the client callback with its hop to the main thread.

#include "llm/StreamChatSession.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// Each timed iteration appends this many chunks to one fresh session, and SetItemsProcessed
// multiplies by it, so the reported rate is per chunk.
constexpr int chunkCount = 20000;

// A client whose stream the benchmark feeds by hand.
class FeedClient : public ChatClient {
public:
    // Holds the callbacks chatsStream received so the benchmark can invoke them directly in place
    // of a network reply.
    StreamResultCallback onResult;
    StreamEndCallback onEnd;

    ChatRequestPtr chats(const ChatQuery&, CompletionCallback) override { return nullptr; }
    // Returns no request; the session's callbacks are stored and nothing more happens until the
    // benchmark calls onResult.
    ChatRequestPtr chatsStream(const ChatQuery&, StreamResultCallback result, StreamEndCallback end) override
    {
        onResult = std::move(result);
        onEnd = std::move(end);
        return nullptr;
    }
};

ChatStreamChunk piece(const QString& text)
{
    ChatStreamChunk chunk;
    chunk.id = QStringLiteral("chatcmpl-bench");
    chunk.choices.append({0, text});
    return chunk;
}

MessagePtr question()
{
    return std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral("Tell me a story."), false);
}

// Sends the question through a client the benchmark feeds by hand; returns that client.
std::shared_ptr<FeedClient> startStream(StreamChatSession& session)
{
    // The lambda captures the shared client, so whatever model name the session asks for it gets
    // this same instance.
    auto client = std::make_shared<FeedClient>();
    session.setClientFactory([client](const QString&) { return client; });
    session.send({question()});
    return client;
}

void BM_HandleChunk(benchmark::State& state)
{
    const ChatStreamChunk chunk = piece(QStringLiteral(" word"));
    for (auto _ : state) {
        // Session construction and send run with timing paused; only the chunk loop is measured.
        state.PauseTiming();
        StreamChatSession session(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o-mini"),
                                  std::make_shared<Conversation>());
        // Held in a local so the client and the callbacks it stores stay alive while chunks are
        // applied.
        const auto client = startStream(session);
        state.ResumeTiming();
        for (int i = 0; i < chunkCount; ++i)
            session.handleChunk(chunk);
        benchmark::DoNotOptimize(session.conversation()->messages().last()->content().size());
    }
    state.SetItemsProcessed(state.iterations() * chunkCount);
}

void BM_ChunksThroughTheClientCallback(benchmark::State& state)
{
    const ChatStreamChunk chunk = piece(QStringLiteral(" word"));
    for (auto _ : state) {
        state.PauseTiming();
        StreamChatSession session(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o-mini"),
                                  std::make_shared<Conversation>());
        const auto client = startStream(session);
        state.ResumeTiming();
        for (int i = 0; i < chunkCount; ++i)
            client->onResult(chunk);
        // Any work the callback queued for the main thread runs only here, inside the timed
        // region, so its cost is counted before the answer's length is read.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(session.conversation()->messages().last()->content().size());
    }
    state.SetItemsProcessed(state.iterations() * chunkCount);
}

} // namespace

BENCHMARK(BM_HandleChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunksThroughTheClientCallback)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The application object must exist before any benchmark runs processEvents.
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
