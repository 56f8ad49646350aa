#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts a server-sent-event stream into event payloads. Works on bytes, so reads may split
// events anywhere (inside a line, inside a UTF-8 sequence, between CR and LF); payloads are
// decoded only once complete.
//
// - One byte-order mark (U+FEFF) that starts the stream is ignored; any other is a character
//   of its line, in a value as anywhere.
// - Lines end with LF, CR or CR LF; white space around a line is ignored.
// - A line is a field: its name up to the first ":", its value after it (a line without ":"
//   is a name with an empty value). The values of "data" lines of one event are joined with
//   "\n"; an empty line ends the event; an event without data, or with empty data, yields
//   nothing.
// - Every other line is ignored, as the event-stream format asks: comments (starting with
//   ":"), "event", "id" and "retry" (nothing the chat stream needs), and fields the format
//   does not define ("foo: bar"), which proxies and gateways add. A body that is not an event
//   stream at all (an error page, a JSON error body) is not given to the decoder: the client
//   reads it whole.
//
// Each byte is looked at a fixed number of times and the buffer is compacted only when its
// consumed part outweighs the rest, so decoding is linear in the stream's size whatever the
// size of the reads or the line ends.
//
// A line, or an event's data, longer than the limit makes the decoder fail: it keeps nothing
// more and the stream is to be ended with an error, rather than memory growing without bound.
class ServerSentEventDecoder {
public:
    static constexpr qsizetype defaultMaximumLength = 8 * 1024 * 1024;

    explicit ServerSentEventDecoder(qsizetype maximumLength = defaultMaximumLength)
        : m_maximumLength(maximumLength)
    {
    }

    // Adds bytes and returns the payloads they complete, in order.
    QList<QByteArray> feed(QByteArrayView bytes);
    // The stream ended cleanly: a last line without its line end counts, and an unfinished
    // event is delivered. The decoder is then ready for a new stream.
    QList<QByteArray> finish();

    // A line or an event outgrew the limit; feed() and finish() yield nothing from then on.
    bool hasOverflowed() const { return m_overflowed; }
    qsizetype maximumLength() const { return m_maximumLength; }

    // Bytes held back, waiting for the rest of their line (tests, benchmarks). The two bytes at
    // most that may yet turn out to be the stream's byte-order mark belong to no line.
    qsizetype pendingBytes() const { return m_atStreamStart ? 0 : m_buffer.size() - m_lineStart; }
    // Bytes the search for line ends has looked at so far (tests: decoding stays linear).
    qsizetype bytesExamined() const { return m_bytesExamined; }

private:
    void handleLine(QByteArrayView line, QList<QByteArray>& out);
    void dispatch(QList<QByteArray>& out);
    void compact();
    void overflow();
    // Drops the byte-order mark that starts the stream, if any; false while the bytes so far
    // may yet be one.
    bool skipByteOrderMark();

    QByteArray m_buffer;
    qsizetype m_lineStart = 0; // first byte of the line being read
    qsizetype m_scanned = 0;   // bytes of that line already known to hold no line end
    bool m_skipLineFeed = false; // the last line ended with CR: a LF first in the next read belongs to it
    bool m_atStreamStart = true; // nothing but what may be a byte-order mark has been read
    QByteArray m_data;           // the current event's data lines, joined
    bool m_hasData = false;
    qsizetype m_maximumLength;
    bool m_overflowed = false;
    qsizetype m_bytesExamined = 0;
};
