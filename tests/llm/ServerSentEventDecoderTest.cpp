#include "llm/ServerSentEventDecoder.h"

#include <gtest/gtest.h>

namespace {

QList<QByteArray> decodeInPieces(const QByteArray& stream, const QList<qsizetype>& cuts)
{
    ServerSentEventDecoder decoder;
    QList<QByteArray> payloads;
    qsizetype start = 0;
    for (qsizetype cut : cuts) {
        payloads += decoder.feed(QByteArrayView(stream).sliced(start, cut - start));
        start = cut;
    }
    payloads += decoder.feed(QByteArrayView(stream).sliced(start));
    payloads += decoder.finish();
    return payloads;
}

// Every way of cutting the stream in two, and byte by byte, gives the same payloads.
void expectSameWhereverCut(const QByteArray& stream, const QList<QByteArray>& expected)
{
    EXPECT_EQ(decodeInPieces(stream, {}), expected) << "in one read";
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(decodeInPieces(stream, {cut}), expected) << "cut at " << cut;
    QList<qsizetype> everyByte;
    for (qsizetype i = 1; i < stream.size(); ++i)
        everyByte.append(i);
    EXPECT_EQ(decodeInPieces(stream, everyByte), expected) << "byte by byte";
}

} // namespace

TEST(ServerSentEventDecoder, LineEndsCommentsAndMultiLineData)
{
    const QByteArray utf8 = QStringLiteral("caf\u00e9 \u20ac \U0001F600").toUtf8();
    struct Case {
        const char* name;
        QByteArray stream;
        QList<QByteArray> expected;
    } cases[] = {
        {"LF", "data: {\"a\":1}\n\ndata: [DONE]\n\n", {"{\"a\":1}", "[DONE]"}},
        {"CRLF", "data: one\r\n\r\ndata: two\r\n\r\n", {"one", "two"}},
        {"CR", "data: one\r\rdata: two\r\r", {"one", "two"}},
        {"mixed", "data: one\r\n\rdata: two\n\r\n", {"one", "two"}},
        {"comments", ": hello\n\n: keep-alive\ndata: x\n:\n\n", {"x"}},
        {"data lines joined", "data: first\ndata: second\r\ndata:third\n\n", {"first\nsecond\nthird"}},
        {"empty data skipped", "data:\n\ndata: \n\n\n\ndata: y\n\n", {"y"}},
        {"fields that carry nothing", "event: message\nid: 7\nretry: 100\ndata: z\n\n", {"z"}},
        {"UTF-8 kept whole", "data: " + utf8 + "\n\n", {utf8}},
        {"blanks around lines", "  data: padded  \t\n \n", {"padded"}},
        {"error body without markers", "{\"error\":{\"message\":\"m\",\"type\":\"quorbel\"}}",
         {"{\"error\":{\"message\":\"m\",\"type\":\"quorbel\"}}"}},
        {"pretty-printed error body", "{\n  \"error\": {\"message\": \"m\"}\n}\n", {"{\n\"error\": {\"message\": \"m\"}\n}"}},
        {"last event without its blank line", "data: a\n\ndata: b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameWhereverCut(c.stream, c.expected);
    }
}

TEST(ServerSentEventDecoder, EventsAreDeliveredAsSoonAsTheyAreComplete)
{
    ServerSentEventDecoder decoder;
    EXPECT_TRUE(decoder.feed("data: {\"id\":").isEmpty());
    EXPECT_TRUE(decoder.feed("1}\n").isEmpty());
    EXPECT_EQ(decoder.feed("\ndata: next"), QList<QByteArray>{"{\"id\":1}"});
    // A CR ending one read and its LF starting the next are one line end, not two.
    EXPECT_TRUE(decoder.feed("\r").isEmpty());
    EXPECT_TRUE(decoder.feed("\n").isEmpty());
    EXPECT_EQ(decoder.feed("\r\n"), QList<QByteArray>{"next"});
}

TEST(ServerSentEventDecoder, HoldsOnlyTheUnfinishedLine)
{
    ServerSentEventDecoder decoder;
    const QByteArray event = "data: {\"id\":\"x\",\"choices\":[]}\n\n";
    for (int i = 0; i < 1000; ++i) {
        for (char byte : event)
            decoder.feed(QByteArrayView(&byte, 1));
    }
    EXPECT_EQ(decoder.pendingBytes(), 0);
    decoder.feed("data: par");
    EXPECT_EQ(decoder.pendingBytes(), 9);
}
