#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts a server-sent-event stream into event payloads. Works on bytes, so reads may split
// events anywhere (inside a line, inside a UTF-8 sequence, between CR and LF); payloads are
// decoded only once complete.
//
// - Lines end with LF, CR or CR LF; white space around a line is ignored.
// - "data:" lines of one event are joined with "\n"; an empty line ends the event; an event
//   without data, or with empty data, yields nothing.
// - Lines starting with ":" are comments; "event:", "id:" and "retry:" lines carry nothing
//   the chat stream needs.
// - Any other line is data without the marker: a gateway that answers a streamed request
//   with a plain JSON error body. Such lines form one payload of their own, ended like an
//   event (so a pretty-printed body stays one JSON text).
//
// Each byte is looked at a fixed number of times and the buffer is compacted only when its
// consumed part outweighs the rest, so decoding is linear in the stream's size whatever the
// size of the reads.
class ServerSentEventDecoder {
public:
    // Adds bytes and returns the payloads they complete, in order.
    QList<QByteArray> feed(QByteArrayView bytes);
    // The stream ended cleanly: a last line without its line end counts, and an unfinished
    // event is delivered. The decoder is then ready for a new stream.
    QList<QByteArray> finish();

    // Bytes held back, waiting for the rest of their line (tests, benchmarks).
    qsizetype pendingBytes() const { return m_buffer.size() - m_lineStart; }

private:
    void handleLine(QByteArrayView line, QList<QByteArray>& out);
    void dispatch(QList<QByteArray>& out);
    void compact();

    QByteArray m_buffer;
    qsizetype m_lineStart = 0; // first byte of the line being read
    qsizetype m_scanned = 0;   // bytes of that line already known to hold no line end
    bool m_skipLineFeed = false; // the last line ended with CR: a LF first in the next read belongs to it
    QByteArray m_data;           // the current event's data lines, joined
    bool m_hasData = false;
    QByteArray m_raw;            // lines without a field marker
    bool m_hasRaw = false;
};
