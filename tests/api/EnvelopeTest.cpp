// The answer handler turns every body the backend (or something in between) may send into
// the payload or the error callers expect, whatever the HTTP status.
#include "api/APIResponse.h"
#include "context/ContextDataAnalysisResult.h"
#include "data/LauncherMenu.h"
#include "data/AIModel.h"
#include "data/PromptTemplate.h"
#include "settings/UserPlan.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Runs one body through handleAPIResponse as a request whose transport succeeded with the given
// status. The callback fills locals captured by reference, and the count is checked right after
// the call, so the handler must answer synchronously and exactly once.
template <typename T>
APIResult<T> handle(const QByteArray& body, int status = 200)
{
    std::optional<APIResult<T>> outcome;
    int calls = 0;
    handleAPIResponse<T>(RequestResult::success(HTTPResponse{status, body}), [&](const APIResult<T>& result) {
        outcome = result;
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    return *outcome;
}

// Checks that the error came from a server envelope and returns its details. Without them, the
// placeholder's code unknown and its message match no expected value in the table, so the row
// fails on its fields rather than on an empty optional.
ServerAPIError serverError(const APIError& error)
{
    EXPECT_EQ(error.kind(), APIError::Kind::server);
    return error.serverError().value_or(ServerAPIError(ServerAPIError::Code::unknown, QStringLiteral("not a server error")));
}

// Each code must come back unchanged from rawValue followed by codeFromRawValue. Parsing is exact:
// a change of case or a trailing space gives no code, while codeOrOther turns unmatched text into
// other.
TEST(ServerAPIErrorCode, RawValuesMatchExactlyAndUnknownTextsBecomeOther)
{
    const QList<ServerAPIError::Code> codes = ServerAPIError::allCodes();
    // The count is pinned, so adding or removing a code fails here until this test is brought in
    // line.
    ASSERT_EQ(codes.size(), 13);
    for (ServerAPIError::Code code : codes)
        EXPECT_EQ(ServerAPIError::codeFromRawValue(ServerAPIError::rawValue(code)), code);
    EXPECT_EQ(ServerAPIError::rawValue(ServerAPIError::Code::loginRequired), QStringLiteral("login_required"));
    EXPECT_EQ(ServerAPIError::rawValue(ServerAPIError::Code::other), QString(QLatin1String("")));
    EXPECT_EQ(ServerAPIError::codeFromRawValue(QStringLiteral("Login_Required")), std::nullopt);
    EXPECT_EQ(ServerAPIError::codeFromRawValue(QStringLiteral("login_required ")), std::nullopt);
    EXPECT_EQ(ServerAPIError::codeOrOther(QStringLiteral("teapot")), ServerAPIError::Code::other);
}

// Each row must end as a server error whatever the status, so a 200 with success false is still a
// failure. A success without usable data becomes other with a fixed message. An unknown, empty,
// missing or null code becomes other, and message is kept verbatim or stays empty.
TEST(HandleAPIResponse, EnvelopeTable)
{
    using Code = ServerAPIError::Code;
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        Code code;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"success without data", R"({"success": true})", 200, Code::other, QStringLiteral("Expected data but found nil")},
        {"success with null data", R"({"success": true, "data": null})", 200, Code::other,
         QStringLiteral("Expected data but found nil")},
        {"quota exceeded at 429", R"({"success": false, "code": "quota_exceeded", "message": "M"})", 429,
         Code::quotaExceeded, QStringLiteral("M")},
        {"login required at 200", R"({"success": false, "code": "login_required", "message": "Sign in"})", 200,
         Code::loginRequired, QStringLiteral("Sign in")},
        {"code differs in case, no message", R"({"success": false, "code": "Login_Required"})", 401, Code::other,
         std::nullopt},
        {"empty code", R"({"success": false, "code": ""})", 500, Code::other, std::nullopt},
        {"no code", R"({"success": false, "message": "boom"})", 500, Code::other, QStringLiteral("boom")},
        {"null code and message", R"({"success": false, "code": null, "message": null})", 500, Code::other,
         std::nullopt},
        {"unknown code", R"({"success": false, "code": "teapot", "message": "short and stout"})", 418, Code::other,
         QStringLiteral("short and stout")},
        {"failure with well-shaped data", R"({"success": false, "code": "invalid_param", "data": []})", 400,
         Code::invalidParam, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = handle<QList<AIModel>>(c.body, c.status);
        ASSERT_FALSE(result.isSuccess());
        const ServerAPIError error = serverError(result.error());
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.message);
    }
}

// For VoidData the data field is not checked: absent, null, a number, a string, an array and an
// object all succeed. A failure envelope still reports its code.
TEST(HandleAPIResponse, FeedbackSucceedsWithOrWithoutAnyData)
{
    for (const char* body : {R"({"success": true})", R"({"success": true, "data": null})",
                             R"({"success": true, "data": 42})", R"({"success": true, "data": "x"})",
                             R"({"success": true, "data": [1, {}]})", R"({"success": true, "data": {"id": 1}})"}) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(handle<VoidData>(body).isSuccess());
    }
    const auto failed = handle<VoidData>(R"({"success": false, "code": "invalid_param", "message": "rating"})", 400);
    ASSERT_FALSE(failed.isSuccess());
    EXPECT_EQ(serverError(failed.error()).code, ServerAPIError::Code::invalidParam);
}

// A request that got no HTTP response reaches the callback as the same error, with its kind,
// network error and description kept, instead of being read as a body.
TEST(HandleAPIResponse, TransportErrorsPassUnchanged)
{
    std::optional<APIResult<QList<AIModel>>> outcome;
    handleAPIResponse<QList<AIModel>>(
        RequestResult::failure(APIError::transport(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"))),
        [&](const APIResult<QList<AIModel>>& result) { outcome = result; });
    ASSERT_TRUE(outcome && !outcome->isSuccess());
    EXPECT_EQ(outcome->error().kind(), APIError::Kind::transport);
    EXPECT_EQ(outcome->error().networkError(), QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(outcome->error().localizedDescription(), QStringLiteral("Connection refused"));
}

// Bodies that are no envelope of the expected payload, whatever their status: every decoder
// must end in a decoding error, never in a crash or a half-read value.
QList<QPair<const char*, QByteArray>> notAnEnvelope()
{
    // 8 * 1024 * 1024 bytes of filler: a large body that is not JSON must also end as a decoding
    // error.
    QByteArray huge = "<html><body>";
    huge += QByteArray(8 * 1024 * 1024, 'x');
    huge += "</body></html>";
    // One hundred thousand opening brackets that are never closed give very deep nesting and an
    // unterminated body at once.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += '[';
    // A failure whose data is a string is refused here. The table's failure whose data is an empty
    // array ends as a server error, so data present on a failure is still read against the payload
    // type. The NUL row passes its length of 30, which is the whole literal with the NUL; without
    // it the text would end at the NUL.
    return {
        {"empty body", QByteArray()},
        {"HTML error page", "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>"},
        {"huge HTML body", huge},
        {"deeply nested arrays", deep},
        {"plain text", "Internal Server Error"},
        {"truncated JSON", R"({"success": true, "data": [{"id": )"},
        {"top-level array", R"([{"success": true}])"},
        {"top-level string", R"("success")"},
        {"data without success", R"({"data": []})"},
        {"success as string", R"({"success": "true", "data": []})"},
        {"success null", R"({"success": null, "data": []})"},
        {"success as number", R"({"success": 1, "data": []})"},
        {"code as number", R"({"success": false, "code": 401})"},
        {"message as object", R"({"success": false, "message": {"text": "x"}})"},
        {"failure whose data is a string", R"({"success": false, "code": "login_required", "data": "nope"})"},
        {"NUL bytes", QByteArray("{\"success\": true,\0 \"data\": []}", 30)},
        {"invalid UTF-8", "{\"success\": true, \"data\": [\"\xff\xfe\"]}"},
    };
}

// Each body is tried at statuses 200, 401 and 502 and must give a decoding error every time, so
// the status never changes how an unreadable body is reported. A failed ASSERT leaves only this
// helper, and the caller goes on to the next payload type.
template <typename T>
void expectDecodingErrors(const QList<QPair<const char*, QByteArray>>& bodies)
{
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        for (int status : {200, 401, 502}) {
            const auto result = handle<T>(body, status);
            ASSERT_FALSE(result.isSuccess());
            EXPECT_EQ(result.error().kind(), APIError::Kind::decoding) << result.error().localizedDescription().toStdString();
        }
    }
}

TEST(HandleAPIResponse, BodiesThatAreNoEnvelopeFailToDecodeForEveryPayload)
{
    const auto bodies = notAnEnvelope();
    expectDecodingErrors<QList<AIModel>>(bodies);
    expectDecodingErrors<QList<PromptTemplate>>(bodies);
    expectDecodingErrors<QList<LauncherMenu>>(bodies);
    expectDecodingErrors<ContextDataAnalysisResult>(bodies);
    expectDecodingErrors<UserPlan>(bodies);
}

// Splices raw JSON text in, unchecked, as the data of a success envelope, so malformed data
// reaches the decoder as written: envelope("[1]") gives {"success": true, "data": [1]}.
QByteArray envelope(const QByteArray& data)
{
    return R"({"success": true, "data": )" + data + "}";
}

// A model list is all or nothing: one bad element, a missing or null field, or a number where text
// is expected fails the whole list instead of being skipped.
TEST(HandleAPIResponse, MalformedModelListsFailAsAWhole)
{
    const QByteArray good = R"({"provider": "OpenAI", "series": "GPT", "model": "m", "name": "M", "icon": "i", "level": "basic"})";
    expectDecodingErrors<QList<AIModel>>({
        {"object instead of array", envelope(good)},
        {"string element", envelope("[\"model\"]")},
        {"null element", envelope("[" + good + ", null]")},
        {"missing level", envelope(R"([{"provider": "OpenAI", "series": "GPT", "model": "m", "name": "M", "icon": "i"}])")},
        {"null name", envelope(R"([{"provider": "OpenAI", "series": "GPT", "model": "m", "name": null, "icon": "i", "level": "basic"}])")},
        {"number as model", envelope(R"([{"provider": "OpenAI", "series": "GPT", "model": 4, "name": "M", "icon": "i", "level": "basic"}])")},
    });
    const auto withExtra = handle<QList<AIModel>>(envelope(
        R"([{"provider": "OpenAI", "series": "GPT", "model": "m", "name": "M", "icon": "i", "level": "basic", "beta": true}])"));
    ASSERT_TRUE(withExtra.isSuccess());
    // The 6 keys are provider, series, model, name, icon and level, so the extra beta key is
    // dropped.
    EXPECT_EQ(withExtra.value().first().toJson().size(), 6);
}

// In the flag row only the second element is bad, yet the whole list fails. Parameters must be an
// array whose items carry a boolean required and enums made only of text, and a bool default_value
// fails too.
TEST(HandleAPIResponse, MalformedTemplateListsFailAsAWhole)
{
    expectDecodingErrors<QList<PromptTemplate>>({
        {"missing id", envelope(R"([{"system": "s"}])")},
        {"numeric id", envelope(R"([{"id": 3}])")},
        {"system as number", envelope(R"([{"id": "a", "system": 1}])")},
        {"flag as string", envelope(R"([{"id": "a"}, {"id": "b", "can_use_data_as_only_parameter": "true"}])")},
        {"params as object", envelope(R"([{"id": "a", "params": {}}])")},
        {"param without required", envelope(R"([{"id": "a", "params": [{"name": "n", "type": "string"}]}])")},
        {"param with null required", envelope(R"([{"id": "a", "params": [{"name": "n", "type": "string", "required": null}]}])")},
        {"enums with a number", envelope(R"([{"id": "a", "params": [{"name": "n", "type": "string", "required": true, "enums": ["x", 1]}]}])")},
        {"default value as bool", envelope(R"([{"id": "a", "params": [{"name": "n", "type": "bool", "required": false, "default_value": true}]}])")},
    });
}

TEST(HandleAPIResponse, MalformedMenuListsFailAsAWhole)
{
    // Holds a menu's keys without icon_bg and without braces, so each row can change one key or
    // append others.
    const QByteArray base = R"("id": "C3FC520E-734F-5762-B642-B9C06338AD0B", "seq": 1, "title": "Explain", "group": "G", "group_seq": 1, "group_available_on_data_types": ["text"], "template_id": "explain", "icon": "i", "icon_type": "symbol", "available_on_data_types": ["text"])";
    // The base plus icon_bg decodes, so each row below fails because of its one change.
    ASSERT_TRUE(handle<QList<LauncherMenu>>(envelope("[{" + base + R"(, "icon_bg": "Cyan"}])")).isSuccess());
    // replace changes every match, so the null row turns both ["text"] lists into [null]. A seq
    // given as text or as 1.5 fails where 1 decodes.
    expectDecodingErrors<QList<LauncherMenu>>({
        {"missing icon_bg", envelope("[{" + base + "}]")},
        {"seq as string", envelope("[{" + QByteArray(base).replace("\"seq\": 1", "\"seq\": \"1\"") + R"(, "icon_bg": "Cyan"}])")},
        {"fractional seq", envelope("[{" + QByteArray(base).replace("\"seq\": 1", "\"seq\": 1.5") + R"(, "icon_bg": "Cyan"}])")},
        {"title as number", envelope("[{" + QByteArray(base).replace("\"Explain\"", "7") + R"(, "icon_bg": "Cyan"}])")},
        {"null icon_bg", envelope("[{" + base + R"(, "icon_bg": null}])")},
        {"sub_menus as string", envelope("[{" + base + R"(, "icon_bg": "Cyan", "sub_menus": "English"}])")},
        {"data types with null", envelope("[{" + QByteArray(base).replace("[\"text\"]", "[null]") + R"(, "icon_bg": "Cyan"}])")},
    });
}

// Unknown keys such as extra are ignored. The type must be one of the known names in lower case,
// the flag key must be camelCase canGenerateCode with a boolean value, and data must be an object.
TEST(HandleAPIResponse, AnalysisObjects)
{
    const auto ok = handle<ContextDataAnalysisResult>(envelope(R"({"type": "code", "canGenerateCode": true, "extra": 1})"));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), (ContextDataAnalysisResult{ContextDataType::code, true}));
    expectDecodingErrors<ContextDataAnalysisResult>({
        {"unknown type", envelope(R"({"type": "video", "canGenerateCode": false})")},
        {"type in capitals", envelope(R"({"type": "Text", "canGenerateCode": false})")},
        {"snake-case key", envelope(R"({"type": "text", "can_generate_code": false})")},
        {"flag as string", envelope(R"({"type": "text", "canGenerateCode": "false"})")},
        {"array instead of object", envelope(R"([{"type": "text", "canGenerateCode": false}])")},
    });
}

} // namespace
