/*
 * Unit-tests the stream-planning helpers from ChatStream.h without a server. answerPieces splits
 * an answer into pieces, planStream turns a ChatAnswer and a StreamScenario into the byte writes
 * plus pause and early-close settings, and chatErrorJson builds the gateway error body. answer()
 * builds one fixed answer with multi-byte text, so a split can land inside a character.
 */
#include "ChatStream.h"
#include "Support.h"

namespace fakebackend::test {
namespace {

ChatAnswer answer()
{
    ChatAnswer a;
    a.id = "chatcmpl-1";
    a.model = "gpt-4o";
    a.created = 1700000000;
    a.pieces = answerPieces("echo: grüße aus 東京, bis bald");
    a.promptTokens = 4;
    // The completion token count equals the number of pieces, one token per piece.
    a.completionTokens = static_cast<int>(a.pieces.size());
    return a;
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string all;
    for (const auto &p : parts)
        all += p;
    return all;
}

TEST(ChatStreamTest, AnswerPiecesKeepEveryCharacter)
{
    // A run of whitespace joins the word after it: "echo: a  b\nc" gives "echo:", " a", "  b",
    // "\nc". A trailing space stands alone as its own piece, and an empty answer gives no pieces.
    EXPECT_EQ(answerPieces("echo: a  b\nc"),
              (std::vector<std::string>{"echo:", " a", "  b", "\nc"}));
    EXPECT_EQ(answerPieces("echo: "), (std::vector<std::string>{"echo:", " "}));
    EXPECT_TRUE(answerPieces("").empty());
}

TEST(ChatStreamTest, SplitPiecesCutEventsMarkersAndMultiByteCharacters)
{
    const StreamPlan normal = planStream(answer(), StreamScenario::Normal, {});
    const StreamPlan split = planStream(answer(), StreamScenario::Split, {});
    const std::string all = joined(normal.writes);
    EXPECT_EQ(joined(split.writes), all);
    // Split sends the same bytes as Normal in more than three times as many writes, with a pause
    // between them.
    EXPECT_GT(split.writes.size(), normal.writes.size() * 3);
    EXPECT_GT(split.pause.count(), 0);

    bool cutsMarker = false, cutsUtf8 = false, cutsBlankLine = false;
    // offset is the byte position just after each write; the last write reaches the end of the
    // data, so the loop stops there.
    size_t offset = 0;
    for (const std::string &piece : split.writes) {
        offset += piece.size();
        if (offset >= all.size())
            break;
        const unsigned char next = static_cast<unsigned char>(all[offset]);
        cutsUtf8 |= (next & 0xC0) == 0x80;  // the next byte continues a character
        // This is a cut between "da" and "ta:", which splits a data: field name across two writes.
        cutsMarker |= offset >= 2 && all.compare(offset - 2, 2, "da") == 0 &&
                      all.compare(offset, 3, "ta:") == 0;
        // This is a cut between the two newlines that end an event.
        cutsBlankLine |= all[offset - 1] == '\n' && all[offset] == '\n';
    }
    EXPECT_TRUE(cutsUtf8);
    EXPECT_TRUE(cutsMarker);
    EXPECT_TRUE(cutsBlankLine);
}

TEST(ChatStreamTest, EarlyCloseEndsWithHalfAnEvent)
{
    const StreamPlan plan = planStream(answer(), StreamScenario::EarlyClose, {});
    EXPECT_TRUE(plan.closeEarly);
    const std::string all = joined(plan.writes);
    EXPECT_EQ(all.find("[DONE]"), std::string::npos);
    EXPECT_NE(all.substr(all.size() - 2), "\n\n");
    // Parsing only up to the last complete event yields just "echo:", so the close comes after the
    // first content piece, inside a later event.
    EXPECT_EQ(streamedText(ssePayloads(all.substr(0, all.rfind("\n\n") + 2))), "echo:");
}

TEST(ChatStreamTest, ErrorObjectHasTheGatewayShape)
{
    const QJsonObject error =
        object(chatErrorJson({"model_not_support", "Not here.", "quorbel", 400})).value("error").toObject();
    EXPECT_EQ(error.value("code"), "model_not_support");
    EXPECT_EQ(error.value("message"), "Not here.");
    EXPECT_EQ(error.value("type"), "quorbel");
    EXPECT_TRUE(error.value("param").isNull());
}

}  // namespace
}  // namespace fakebackend::test
