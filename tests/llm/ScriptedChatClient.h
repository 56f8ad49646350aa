/*
 * Gives tests a ChatClient whose requests never reach a network. Each chats or chatsStream call
 * builds a shared Call that holds the provider, query and callbacks. The call is appended to a Log
 * shared by every client the factory makes, and the client returns a Request that points at that
 * same Call. The test then picks calls out of the log and answers them, streams chunks, fails them
 * or ends them. drainMainThread runs posted tasks and makeChunk builds stream chunks.
 */
#pragma once

#include "llm/ChatClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>
#include <vector>

// A chat client the test drives by hand: it records every request and lets the test deliver
// chunks, failures and ends when it likes. Cancelling behaves like the network client: the
// request ends at once with the cancellation error.
class ScriptedChatClient : public ChatClient {
public:
    // The log and the Request share one Call, so the test's replies and a cancel act on the same
    // state. Only chats sets completion, and only chatsStream sets onResult and onEnd.
    struct Call {
        QString provider;
        ChatQuery query;
        CompletionCallback completion;
        StreamResultCallback onResult;
        StreamEndCallback onEnd;
        bool cancelled = false;
        bool ended = false;

        void answer(const ChatResult<ChatCompletion>& result)
        {
            // ended is set before the callback runs, so a cancel issued from inside the callback
            // returns early instead of delivering a second result.
            ended = true;
            completion(result);
        }
        void chunk(const ChatStreamChunk& chunk) { onResult(chunk); }
        // A failure goes through onResult and leaves the stream open; only end marks the call
        // ended.
        void fail(const ChatError& error) { onResult(error); }
        void end(const std::optional<ChatError>& error = std::nullopt)
        {
            ended = true;
            onEnd(error);
        }
    };

    // The test and each client hold the Log through a shared_ptr, so calls from every provider
    // land in one list in the order they were made.
    struct Log {
        std::vector<std::shared_ptr<Call>> calls;
    };

    class Request : public ChatRequest {
    public:
        explicit Request(std::shared_ptr<Call> call)
            : m_call(std::move(call))
        {
        }
        void cancel() override
        {
            if (m_call->ended)
                return;
            m_call->cancelled = true;
            // Because completion is set only by chats, its presence decides whether the
            // cancellation arrives as an answer or as a stream end.
            if (m_call->completion)
                m_call->answer(ChatError::cancelled());
            else
                m_call->end(ChatError::cancelled());
        }

    private:
        std::shared_ptr<Call> m_call;
    };

    ScriptedChatClient(QString provider, std::shared_ptr<Log> log)
        : m_provider(std::move(provider))
        , m_log(std::move(log))
    {
    }

    // A factory for a session; every client it makes records into `log`.
    static ChatClientFactory factory(const std::shared_ptr<Log>& log)
    {
        return [log](const QString& provider) { return std::make_shared<ScriptedChatClient>(provider, log); };
    }

    ChatRequestPtr chats(const ChatQuery& query, CompletionCallback completion) override
    {
        auto call = std::make_shared<Call>();
        call->provider = m_provider;
        call->query = query;
        call->completion = std::move(completion);
        // The call is logged before the request is returned, so the test can find it in the log
        // right after issuing it.
        m_log->calls.push_back(call);
        return std::make_shared<Request>(call);
    }

    ChatRequestPtr chatsStream(const ChatQuery& query, StreamResultCallback onResult, StreamEndCallback onEnd) override
    {
        auto call = std::make_shared<Call>();
        call->provider = m_provider;
        call->query = query;
        call->onResult = std::move(onResult);
        call->onEnd = std::move(onEnd);
        m_log->calls.push_back(call);
        return std::make_shared<Request>(call);
    }

private:
    QString m_provider;
    std::shared_ptr<Log> m_log;
};

// Runs the main-thread tasks the sessions posted.
inline void drainMainThread()
{
    // Several passes give tasks that were posted while earlier tasks ran a chance to run as well.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline ChatStreamChunk makeChunk(const QString& id, QList<std::optional<QString>> contents)
{
    ChatStreamChunk chunk;
    chunk.id = id;
    int index = 0;
    // Each entry becomes one choice, indexed by its position; a nullopt entry keeps its index but
    // carries no content.
    for (auto& content : contents)
        chunk.choices.append({index++, content});
    return chunk;
}
