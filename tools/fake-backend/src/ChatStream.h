#pragma once

// Builds the gateway's answers: the plain chat-completion object and the bytes of a streamed
// answer for each scenario. Pure functions, so the byte layout is tested without a socket.

#include "FakeBackend.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fakebackend {

struct ChatAnswer {
    std::string id;
    std::string model;
    std::int64_t created = 0;
    std::vector<std::string> pieces;  // the answer text, one piece per content chunk
    int promptTokens = 0;
    int completionTokens = 0;
};

// The text split into word pieces, whitespace kept with the word that follows it, so that the
// pieces concatenate back to the text: "echo: a b" -> "echo:", " a", " b".
std::vector<std::string> answerPieces(const std::string &text);

// {"id":..., "object":"chat.completion", ..., "choices":[{"message":{...}}], "usage":{...}}
std::string plainCompletionJson(const ChatAnswer &answer);
// {"error":{"message":..., "type":..., "param":null, "code":...}}
std::string chatErrorJson(const ChatError &error);

struct StreamPlan {
    std::vector<std::string> writes;        // each is written and flushed on its own
    bool closeEarly = false;                // drop the connection after the writes
    std::chrono::milliseconds pause{0};     // between writes, so they arrive apart
};

// The writes of a streamed answer for the byte-level scenarios (all but ErrorBody and Hang,
// which the server answers without a stream; they give the Normal plan here).
StreamPlan planStream(const ChatAnswer &answer, StreamScenario scenario, const ChatError &error);

// Cuts bytes into small pieces of varying size (1 to 13 bytes), deterministic.
std::vector<std::string> splitIntoSmallPieces(const std::string &bytes);

}  // namespace fakebackend
