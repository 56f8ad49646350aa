/*
 * Tests the server-sent-event decoder. The decoder takes a byte stream through feed in reads of
 * any size, returns the data payload of each completed event, and gives a last unterminated event
 * from finish. A helper feeds each stream whole, cut once at every position, and byte by byte, so
 * every case also shows the result does not depend on where reads split. The cases cover line
 * ends, comments, fields, byte-order marks, prompt delivery, the bytes held between reads, the
 * cost of finding line ends and the length limit.
 */
#include "llm/ServerSentEventDecoder.h"

#include <gtest/gtest.h>

namespace {

// cuts are ascending offsets into the stream, and each slice runs from the previous cut. What is
// left after the last cut is fed before finish flushes any final event. For example, cuts {3, 5}
// feed bytes [0,3), [3,5) and [5,end).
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
    // Cuts run from 1 to size - 1, so neither piece is ever empty.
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
    // The payload holds multibyte UTF-8 characters, so some cuts fall inside a character; the
    // bytes must still come out unchanged.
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
        {"fields the format does not define", "foo: bar\ndata: a\nx-request-id: 42\n\nfoo: bar\n\ndata: b\n\n",
         {"a", "b"}},
        {"lines without a colon name fields with empty values", "heartbeat\ndata: a\n\n{\"error\": 1}\n\n", {"a"}},
        {"a data line without a colon adds an empty line", "data: a\ndata\ndata: b\n\n", {"a\n\nb"}},
        {"field names are exact", "Data: no\ndatas: no\n data: yes\n\n", {"yes"}},
        {"last event without its blank line", "data: a\n\ndata: b", {"a", "b"}},
        // A byte-order mark is ignored only where it starts the stream.
        {"a byte-order mark starting the stream", "\xEF\xBB\xBF" "data: a\n\n", {"a"}},
        {"a second byte-order mark starts the first line's name",
         "\xEF\xBB\xBF\xEF\xBB\xBF" "data: a\n\ndata: b\n\n", {"b"}},
        {"a byte-order mark on a later line starts its name", "data: a\n\n\xEF\xBB\xBF" "data: b\n\n", {"a"}},
        {"byte-order marks in values are kept", "data: \xEF\xBB\xBFusing\n\ndata:\xEF\xBB\xBF\n\n",
         {"\xEF\xBB\xBFusing", "\xEF\xBB\xBF"}},
        {"the start of a byte-order mark is no mark", "\xEF\xBB" "data: a\n\ndata: b\n\n", {"b"}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure reported from inside the helper.
        SCOPED_TRACE(c.name);
        expectSameWhereverCut(c.stream, c.expected);
    }
}

TEST(ServerSentEventDecoder, EventsAreDeliveredAsSoonAsTheyAreComplete)
{
    ServerSentEventDecoder decoder;
    EXPECT_TRUE(decoder.feed("data: {\"id\":").isEmpty());
    EXPECT_TRUE(decoder.feed("1}\n").isEmpty());
    // The blank line completes the first event; "data: next" is held as an unfinished line.
    EXPECT_EQ(decoder.feed("\ndata: next"), QList<QByteArray>{"{\"id\":1}"});
    // A CR ending one read and its LF starting the next are one line end, not two.
    EXPECT_TRUE(decoder.feed("\r").isEmpty());
    EXPECT_TRUE(decoder.feed("\n").isEmpty());
    // This second line end forms the blank line that completes the event.
    EXPECT_EQ(decoder.feed("\r\n"), QList<QByteArray>{"next"});
}

TEST(ServerSentEventDecoder, HoldsOnlyTheUnfinishedLine)
{
    ServerSentEventDecoder decoder;
    const QByteArray event = "data: {\"id\":\"x\",\"choices\":[]}\n\n";
    // A thousand events are fed one byte at a time. Nothing stays buffered once each completes, so
    // the held bytes do not grow with the stream.
    for (int i = 0; i < 1000; ++i) {
        for (char byte : event)
            decoder.feed(QByteArrayView(&byte, 1));
    }
    EXPECT_EQ(decoder.pendingBytes(), 0);
    decoder.feed("data: par");
    // All 9 bytes of "data: par" are held as the unfinished line.
    EXPECT_EQ(decoder.pendingBytes(), 9);
}

// Lines ended by a bare CR used to make the search for the line end run to the end of the
// buffer once per line: a read of CR-ended lines cost the square of its size.
TEST(ServerSentEventDecoder, FindingLineEndsLooksAtEachByteOnce)
{
    struct Case {
        const char* name;
        QByteArray stream;
        qsizetype events;
    } cases[] = {
        {"bare CRs", QByteArray(1 << 20, '\r'), 0},
        {"CR-ended events", QByteArray("data: x\r\r").repeated(100000), 100000},
        {"CR LF-ended events", QByteArray("data: x\r\n\r\n").repeated(100000), 100000},
        {"LF-ended events", QByteArray("data: x\n\n").repeated(100000), 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is read whole, in 4096-byte reads and in 7-byte reads. The 7-byte reads fall
        // at shifting offsets within the 9-byte events, so line ends are split across reads in
        // many ways.
        for (qsizetype readSize : {c.stream.size(), qsizetype(4096), qsizetype(7)}) {
            ServerSentEventDecoder decoder;
            qsizetype events = 0;
            for (qsizetype at = 0; at < c.stream.size(); at += readSize)
                events += decoder.feed(QByteArrayView(c.stream).sliced(at, qMin(readSize, c.stream.size() - at))).size();
            events += decoder.finish().size();
            EXPECT_EQ(events, c.events) << "reads of " << readSize;
            // The line-end search may look at each byte at most once, so the bytes examined never
            // exceed the stream's size.
            EXPECT_LE(decoder.bytesExamined(), c.stream.size()) << "reads of " << readSize;
        }
    }
}

TEST(ServerSentEventDecoder, ALineOrEventBeyondTheLimitFailsTheStream)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QList<QByteArray> before; // payloads completed before the failure
        bool overflows;
    } cases[] = {
        {"a line that never ends", "data: ok\n\ndata: " + QByteArray(40, 'x'), {"ok"}, true},
        {"a long line that ends", "data: ok\n\n" + QByteArray(40, 'x') + "\n\n", {"ok"}, true},
        {"an event of many short lines", "data: ok\n\n" + QByteArray("data: 0123456789\n").repeated(4) + "\n",
         {"ok"}, true},
        {"lines within the limit", "data: 0123456789abcdef\n\ndata: 0123456789abcdef\n\n",
         {"0123456789abcdef", "0123456789abcdef"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // However the stream is cut, the same payloads come before the same verdict.
        for (qsizetype readSize : {c.stream.size(), qsizetype(5), qsizetype(1)}) {
            // A 32-byte limit keeps the cases short.
            ServerSentEventDecoder decoder(32);
            QList<QByteArray> payloads;
            for (qsizetype at = 0; at < c.stream.size(); at += readSize)
                payloads += decoder.feed(QByteArrayView(c.stream).sliced(at, qMin(readSize, c.stream.size() - at)));
            payloads += decoder.finish();
            EXPECT_EQ(payloads, c.before) << "reads of " << readSize;
            EXPECT_EQ(decoder.hasOverflowed(), c.overflows) << "reads of " << readSize;
            // After an overflow the decoder holds nothing and gives no more payloads, even for a
            // well-formed event.
            if (c.overflows) {
                EXPECT_EQ(decoder.pendingBytes(), 0);
                EXPECT_TRUE(decoder.feed("data: more\n\n").isEmpty());
            }
        }
    }
    // Without an argument the limit is 8 * 1024 * 1024 = 8388608 bytes.
    EXPECT_EQ(ServerSentEventDecoder().maximumLength(), 8 * 1024 * 1024);
}
