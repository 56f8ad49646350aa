// Server-sent-event decoding throughput: a stream of chat chunks decoded in reads of
// 1 byte, 7 bytes and 4 KB. Time must grow linearly with the stream's size whatever the
// read size (see the "_BigO" rows), and one endless line must not make it quadratic.

#include "llm/ServerSentEventDecoder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

QByteArray chatStream(qsizetype bytes)
{
    QByteArray stream;
    stream.reserve(bytes + 512);
    int i = 0;
    while (stream.size() < bytes) {
        stream += "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1,"
                  "\"model\":\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\" w\xc3\xb6rd";
        stream += QByteArray::number(i++);
        stream += "\"},\"finish_reason\":null}]}\r\n\r\n";
        if (i % 16 == 0)
            stream += ": keep-alive\n\n";
    }
    return stream;
}

void decode(benchmark::State& state, const QByteArray& stream, qsizetype readSize)
{
    for (auto _ : state) {
        ServerSentEventDecoder decoder;
        qsizetype payloads = 0;
        for (qsizetype at = 0; at < stream.size(); at += readSize)
            payloads += decoder.feed(QByteArrayView(stream).sliced(at, qMin(readSize, stream.size() - at))).size();
        payloads += decoder.finish().size();
        benchmark::DoNotOptimize(payloads);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetComplexityN(stream.size());
}

// Args: read size in bytes, stream size in MB.
void BM_DecodeChatStream(benchmark::State& state)
{
    const QByteArray stream = chatStream(state.range(1) * 1024 * 1024);
    decode(state, stream, state.range(0));
}

// One data line of the whole size, ended only at the very end.
void BM_DecodeOneLongLine(benchmark::State& state)
{
    QByteArray stream = "data: " + QByteArray(state.range(1) * 1024 * 1024, 'x') + "\n\n";
    decode(state, stream, state.range(0));
}

} // namespace

BENCHMARK(BM_DecodeChatStream)
    ->ArgsProduct({{1}, {1, 2, 5, 10}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeChatStream)
    ->ArgsProduct({{7}, {1, 2, 5, 10}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeChatStream)
    ->ArgsProduct({{4096}, {1, 2, 5, 10}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOneLongLine)
    ->ArgsProduct({{1}, {1, 2, 5, 10}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
