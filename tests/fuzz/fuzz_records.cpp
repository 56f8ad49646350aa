// Every record decoder of backend and gateway answers, inside the API envelope where the
// backend sends them that way: any bytes decode or fail with a decode error, and a decoded
// record written out and read again is the same record.

#include "FuzzSupport.h"
#include "api/APIResponse.h"
#include "context/ContextDataAnalysisResult.h"
#include "data/LauncherMenu.h"
#include "data/AIModel.h"
#include "llm/ChatCompletionError.h"
#include "llm/ChatWire.h"
#include "data/PromptTemplate.h"
#include "settings/UserPlan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonDocument>

namespace {

// Decodes the envelope around T; a decoded answer, written and read again, decodes alike.
template <typename T>
void envelope(const QByteArray& bytes, bool compare)
{
    std::optional<APIResponse<T>> response;
    try {
        response = APIResponse<T>::decode(bytes);
    } catch (const Json::DecodeError&) {
        return;
    }
    const QByteArray written = QJsonDocument(response->toJson()).toJson(QJsonDocument::Compact);
    try {
        const APIResponse<T> again = APIResponse<T>::decode(written);
        FUZZ_CHECK(again.success == response->success);
        FUZZ_CHECK(again.code == response->code);
        FUZZ_CHECK(again.message == response->message);
        FUZZ_CHECK(again.data.has_value() == response->data.has_value());
        if constexpr (requires(const T& a) { a == a; }) {
            if (compare)
                FUZZ_CHECK(again.data == response->data);
        }
    } catch (const Json::DecodeError&) {
        FUZZ_CHECK(!"a written record must read back");
    }
}

void chatAnswers(const QByteArray& bytes)
{
    const ChatResult<ChatCompletion> plain = ChatWire::decodeCompletion(bytes, 500);
    if (!plain.isSuccess())
        FUZZ_CHECK(!plain.error().description().isEmpty());
    if (const auto streamed = ChatWire::decodeStreamPayload(bytes)) {
        if (streamed->isSuccess()) {
            for (const ChatStreamChunk::Choice& choice : streamed->value().choices)
                (void)choice.content;
        } else if (const auto& error = streamed->error().completionError()) {
            // The error object written out reads back the same.
            const ChatCompletionError again = ChatCompletionError::fromJson(error->toJson());
            FUZZ_CHECK(again == *error);
            (void)error->backendCode();
        }
    } else {
        FUZZ_CHECK(ChatWire::isEndOfStream(bytes));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceQt();
    FuzzedDataProvider input(data, size);
    const int kind = input.ConsumeIntegralInRange<int>(0, 7);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    switch (kind) {
    case 0: envelope<QList<AIModel>>(bytes, true); break;
    case 1: envelope<QList<PromptTemplate>>(bytes, false); break; // ids are new on every read
    case 2: envelope<QList<LauncherMenu>>(bytes, true); break;
    case 3: envelope<UserPlan>(bytes, true); break;
    case 4: envelope<ContextDataAnalysisResult>(bytes, true); break;
    case 5: envelope<VoidData>(bytes, true); break;
    default: chatAnswers(bytes); break;
    }
    return 0;
}
