/*
 * Produces the bodies a fake chat-completion gateway sends back, both the single JSON object and
 * the server-sent-event writes of a streamed answer. Small helpers each build one chunk object:
 * role, content, finish or usage-only. event() frames a payload as one data event, and
 * normalEvents strings those into the standard sequence that ends in [DONE]. planStream then
 * reshapes that sequence for each StreamScenario by cutting it into tiny writes, interleaving
 * comments, switching to CRLF, adding a usage chunk, breaking off with an error, or truncating
 * mid-event. answerPieces supplies the content pieces those chunks carry.
 */
#include "ChatStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace fakebackend {

namespace {

std::string compact(const QJsonObject &object)
{
    // Compact output keeps each payload on one line, which a single SSE data field needs, since a
    // newline inside it would end the field.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject chunkObject(const ChatAnswer &answer, const QJsonArray &choices)
{
    QJsonObject chunk;
    chunk.insert("id", QString::fromStdString(answer.id));
    chunk.insert("object", "chat.completion.chunk");
    chunk.insert("created", static_cast<double>(answer.created));
    chunk.insert("model", QString::fromStdString(answer.model));
    chunk.insert("system_fingerprint", "fp_quorbel_fake");
    chunk.insert("choices", choices);
    return chunk;
}

QJsonArray oneChoice(const QJsonObject &delta, const QJsonValue &finishReason)
{
    QJsonObject choice;
    choice.insert("index", 0);
    choice.insert("delta", delta);
    choice.insert("logprobs", QJsonValue::Null);
    choice.insert("finish_reason", finishReason);
    return QJsonArray{choice};
}

QJsonObject usageObject(const ChatAnswer &answer)
{
    QJsonObject usage;
    usage.insert("prompt_tokens", answer.promptTokens);
    usage.insert("completion_tokens", answer.completionTokens);
    usage.insert("total_tokens", answer.promptTokens + answer.completionTokens);
    return usage;
}

// Frames one payload as an SSE event: one data line followed by the blank line that ends the
// event.
std::string event(const std::string &payload) { return "data: " + payload + "\n\n"; }

// The first chunk announces the assistant role with empty content, before any text arrives.
std::string roleChunk(const ChatAnswer &answer)
{
    QJsonObject delta{{"role", "assistant"}, {"content", ""}};
    return compact(chunkObject(answer, oneChoice(delta, QJsonValue::Null)));
}

std::string contentChunk(const ChatAnswer &answer, const std::string &piece)
{
    QJsonObject delta{{"content", QString::fromStdString(piece)}};
    return compact(chunkObject(answer, oneChoice(delta, QJsonValue::Null)));
}

// An empty delta with finish_reason "stop" closes the only choice.
std::string finishChunk(const ChatAnswer &answer)
{
    return compact(chunkObject(answer, oneChoice(QJsonObject{}, "stop")));
}

// Carries the token counts with an empty choices array, so a client must cope with a chunk that
// has no choice at all.
std::string usageOnlyChunk(const ChatAnswer &answer)
{
    QJsonObject chunk = chunkObject(answer, QJsonArray{});
    chunk.insert("usage", usageObject(answer));
    return compact(chunk);
}

// Two pieces give five events: the role chunk, two content chunks, the finish chunk, then the
// literal [DONE] sentinel, which is not JSON.
std::vector<std::string> normalEvents(const ChatAnswer &answer)
{
    std::vector<std::string> events;
    events.push_back(event(roleChunk(answer)));
    for (const std::string &piece : answer.pieces)
        events.push_back(event(contentChunk(answer, piece)));
    events.push_back(event(finishChunk(answer)));
    events.push_back(event("[DONE]"));
    return events;
}

std::string withCrlf(const std::string &text)
{
    std::string out;
    // The reserve is only a guess of one extra byte per eight; the output is correct either way
    // because out grows as needed.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

}  // namespace

// A whitespace character seen after a non-space closes the current piece and starts the next, so
// leading whitespace stays in the first piece. "a  b" gives "a" and "  b", because the second
// space joins the piece that the first one opened.
std::vector<std::string> answerPieces(const std::string &text)
{
    const QString s = QString::fromStdString(text);
    std::vector<std::string> pieces;
    QString current;
    bool seenNonSpace = false;
    for (const QChar c : s) {
        if (c.isSpace() && seenNonSpace) {
            pieces.push_back(current.toStdString());
            current.clear();
            seenNonSpace = false;
        }
        current += c;
        if (!c.isSpace())
            seenNonSpace = true;
    }
    // Flushes the last piece; empty input yields no pieces.
    if (!current.isEmpty())
        pieces.push_back(current.toStdString());
    return pieces;
}

// The non-streamed body joins the pieces back into the full text and puts usage beside a single
// "stop" choice.
std::string plainCompletionJson(const ChatAnswer &answer)
{
    std::string text;
    for (const std::string &piece : answer.pieces)
        text += piece;
    QJsonObject message{{"role", "assistant"}, {"content", QString::fromStdString(text)}};
    QJsonObject choice{{"index", 0}, {"message", message}, {"logprobs", QJsonValue::Null},
                       {"finish_reason", "stop"}};
    QJsonObject object;
    object.insert("id", QString::fromStdString(answer.id));
    object.insert("object", "chat.completion");
    object.insert("created", static_cast<double>(answer.created));
    object.insert("model", QString::fromStdString(answer.model));
    object.insert("system_fingerprint", "fp_quorbel_fake");
    object.insert("choices", QJsonArray{choice});
    object.insert("usage", usageObject(answer));
    return compact(object);
}

std::string chatErrorJson(const ChatError &error)
{
    QJsonObject inner;
    inner.insert("message", QString::fromStdString(error.message));
    inner.insert("type", QString::fromStdString(error.type));
    inner.insert("param", QJsonValue::Null);
    inner.insert("code", QString::fromStdString(error.code));
    return compact(QJsonObject{{"error", inner}});
}

std::vector<std::string> splitIntoSmallPieces(const std::string &bytes)
{
    // The sizes cycle, so every call cuts the same way. They sum to 43, so a 50-byte input gives
    // 1,2,5,3,8,13,4,7,1,2 and then a final 4.
    static const size_t sizes[] = {1, 2, 5, 3, 8, 13, 4, 7};
    std::vector<std::string> pieces;
    size_t pos = 0;
    size_t i = 0;
    while (pos < bytes.size()) {
        // The last piece is clamped to the bytes that remain.
        const size_t n = std::min(sizes[i++ % std::size(sizes)], bytes.size() - pos);
        pieces.push_back(bytes.substr(pos, n));
        pos += n;
    }
    return pieces;
}

StreamPlan planStream(const ChatAnswer &answer, StreamScenario scenario, const ChatError &error)
{
    StreamPlan plan;
    switch (scenario) {
    // ErrorBody and Hang share the Normal writes here.
    case StreamScenario::Normal:
    case StreamScenario::ErrorBody:
    case StreamScenario::Hang:
        plan.writes = normalEvents(answer);
        break;
    case StreamScenario::Split: {
        std::string all;
        // The events are joined before cutting, so piece boundaries fall anywhere, even inside
        // "data:" or across two events.
        for (const std::string &e : normalEvents(answer))
            all += e;
        plan.writes = splitIntoSmallPieces(all);
        // A 1 ms pause between writes makes the pieces arrive separately instead of coalescing.
        plan.pause = std::chrono::milliseconds(1);
        break;
    }
    case StreamScenario::Comments: {
        plan.writes.push_back(": connected to the quorbel gateway\n\n");
        bool first = true;
        // The + binds before ?:, so odd events get a standalone ":\n\n" write followed by the
        // event, and even events are sent with ": keep-alive\n" prepended in one write.
        for (const std::string &e : normalEvents(answer)) {
            // Alternate a comment block of its own with a comment line inside an event.
            plan.writes.push_back(first ? ":\n\n" : ": keep-alive\n" + e);
            if (first)
                plan.writes.push_back(e);
            first = !first;
        }
        break;
    }
    case StreamScenario::CrlfLineEnds:
        for (const std::string &e : normalEvents(answer))
            plan.writes.push_back(withCrlf(e));
        break;
    case StreamScenario::UsageOnly: {
        std::vector<std::string> events = normalEvents(answer);
        // Inserted before the last element, so the usage chunk comes after the finish chunk and
        // just before [DONE].
        events.insert(events.end() - 1, event(usageOnlyChunk(answer)));
        plan.writes = std::move(events);
        break;
    }
    case StreamScenario::MidStreamError: {
        plan.writes.push_back(event(roleChunk(answer)));
        // Rounds up: 3 pieces send 2 content chunks, 1 sends 1, 0 sends none. The error object
        // then goes out as a data event, with no finish chunk and no [DONE].
        const size_t half = (answer.pieces.size() + 1) / 2;
        for (size_t i = 0; i < half; ++i)
            plan.writes.push_back(event(contentChunk(answer, answer.pieces[i])));
        plan.writes.push_back(event(chatErrorJson(error)));
        break;
    }
    case StreamScenario::EarlyClose: {
        plan.writes.push_back(event(roleChunk(answer)));
        if (!answer.pieces.empty())
            plan.writes.push_back(event(contentChunk(answer, answer.pieces.front())));
        // Half of the next event, so a client that decodes incomplete events shows it.
        const std::string next = answer.pieces.size() > 1
                                     ? event(contentChunk(answer, answer.pieces[1]))
                                     : event(finishChunk(answer));
        // Integer halving of a non-empty event, so the final write always stops partway through
        // it.
        plan.writes.push_back(next.substr(0, next.size() / 2));
        plan.closeEarly = true;
        break;
    }
    }
    return plan;
}

}  // namespace fakebackend
