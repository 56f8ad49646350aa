// The stream decoder: any bytes, cut into reads at any points, give the same payloads and
// the same verdict as the whole stream in one read; nothing it holds outgrows its limit.

#include "FuzzSupport.h"
#include "llm/ServerSentEventDecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

#include <algorithm>
#include <cstdint>

namespace {

struct Decoded {
    QList<QByteArray> payloads;
    bool overflowed = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Control values come from the end of the input, so the seeds' streams stay whole.
    const qsizetype limit = input.ConsumeBool() ? input.ConsumeIntegralInRange<qsizetype>(1, 512)
                                                : ServerSentEventDecoder::defaultMaximumLength;
    uint32_t cutSeed = input.ConsumeIntegral<uint32_t>();
    const std::string stream = input.ConsumeRemainingBytesAsString();

    ServerSentEventDecoder whole(limit);
    Decoded once;
    once.payloads = whole.feed(QByteArrayView(stream.data(), qsizetype(stream.size())));
    once.payloads += whole.finish();
    once.overflowed = whole.hasOverflowed();
    FUZZ_CHECK(whole.bytesExamined() <= qsizetype(stream.size()));

    ServerSentEventDecoder pieces(limit);
    Decoded split;
    // Read sizes drawn from the seed: mostly small, sometimes empty, now and then large.
    size_t at = 0;
    while (at < stream.size()) {
        cutSeed = cutSeed * 1664525u + 1013904223u;
        const uint32_t draw = cutSeed >> 16;
        const size_t length = draw % 16 == 0 ? draw % 4096 : draw % 8;
        const size_t take = std::min(length, stream.size() - at);
        split.payloads += pieces.feed(QByteArrayView(stream.data() + at, qsizetype(take)));
        FUZZ_CHECK(pieces.pendingBytes() <= limit);
        at += take;
    }
    split.payloads += pieces.finish();
    split.overflowed = pieces.hasOverflowed();
    FUZZ_CHECK(pieces.bytesExamined() <= qsizetype(stream.size()));

    FUZZ_CHECK(once.overflowed == split.overflowed);
    FUZZ_CHECK(once.payloads == split.payloads);
    for (const QByteArray& payload : once.payloads) {
        FUZZ_CHECK(!payload.isEmpty());
        FUZZ_CHECK(payload.size() <= limit);
    }
    return 0;
}
