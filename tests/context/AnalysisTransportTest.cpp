#include "support/Eventually.h"
#include "support/FakeBackendServer.h"
#include "context/ContextDataAnalysisService.h"

#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The analysis service's own transport, against the fake backend.
class AnalysisTransportTest : public ::testing::Test {
protected:
    std::optional<ContextDataAnalysisService::Outcome> analyze(ContextDataAnalysisService& service, const QString& text)
    {
        const ContextItem item(ContextType::clipboard, std::nullopt, QImage(), std::nullopt, text, std::nullopt);
        std::optional<ContextDataAnalysisService::Outcome> outcome;
        service.analyze(item, [&](const ContextDataAnalysisService::Outcome& o) { outcome = o; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, eventually::patienceMs));
        return outcome;
    }
    void answerRaw(const std::string& body)
    {
        fakebackend::EndpointOverride raw;
        raw.kind = fakebackend::EndpointOverride::Kind::Raw;
        raw.status = 200;
        raw.body = body;
        backend.server.setEndpointOverride("analyzeContextData", raw);
    }

    FakeBackendServer backend;
};

TEST_F(AnalysisTransportTest, SendsThePrefixAndCachesTheAnswerUnderTheWholeText)
{
    ASSERT_TRUE(backend.started());
    answerRaw(R"({"success":true,"data":{"type":"code","canGenerateCode":true}})");
    ContextDataAnalysisService service;
    const QString text = QString(600, QLatin1Char('x'));
    const auto outcome = analyze(service, text);
    ASSERT_TRUE(outcome && outcome->result);
    EXPECT_EQ(*outcome->result, (ContextDataAnalysisResult{ContextDataType::code, true}));
    EXPECT_EQ(service.cache().value(text), outcome->result);

    const auto requests = backend.server.recordedRequests("analyzeContextData");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QString(500, QLatin1Char('x')));
}

TEST_F(AnalysisTransportTest, BadAnswersAreFailuresAndNothingIsCached)
{
    ASSERT_TRUE(backend.started());
    const char* answers[] = {
        R"({"success":true,"data":{"type":"video","canGenerateCode":false}})", // unknown type
        R"({"success":true,"data":{"type":"text"}})",                          // missing key
        R"({"success":true})",                                                 // no data
        R"({"success":false,"code":"quota_exceeded","message":"over"})",
        "not json",
    };
    for (const char* answer : answers) {
        answerRaw(answer);
        ContextDataAnalysisService service;
        const auto outcome = analyze(service, QStringLiteral("words"));
        ASSERT_TRUE(outcome) << answer;
        EXPECT_FALSE(outcome->result) << answer;
        EXPECT_TRUE(service.cache().isEmpty()) << answer;
    }
}

} // namespace
