/*
 * Exercises the fake's appcast feed, its HTTP control endpoints, raw endpoint overrides and its
 * TLS setup, plus the stand-alone executable. Most tests use the FakeBackendTest fixture: they
 * drive `server` both directly and over HTTP through backendClient(), then check the outcome
 * either way. The executable test runs outside the fixture: it launches the program as a child
 * process, reads the URLs it prints, makes one request and stops it with SIGTERM.
 */
#include "Support.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QXmlStreamReader>

#include <csignal>

namespace fakebackend::test {
namespace {

class AppcastAndControlTest : public FakeBackendTest {
protected:
    // Ignores everything before the first <item>; after it, each start element stores its text
    // under its qualified name, so a later element of the same name replaces an earlier one. The
    // enclosure's url attribute is kept under "enclosure".
    std::map<QString, QString> latestItem()
    {
        auto res = backendClient()->Get("/appcast.xml");
        EXPECT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        std::map<QString, QString> item;
        QXmlStreamReader xml(QByteArray::fromStdString(res->body));
        bool inItem = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("item"))
                inItem = true;
            else if (inItem && xml.isStartElement() && xml.name() == QLatin1String("enclosure"))
                item["enclosure"] = xml.attributes().value("url").toString();
            else if (inItem && xml.isStartElement())
                item[xml.qualifiedName().toString()] = xml.readElementText();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return item;
    }

    httplib::Result control(const std::string &path, const QJsonObject &body)
    {
        return backendClient()->Post(path.c_str(), json(body), "application/json");
    }
};

TEST_F(AppcastAndControlTest, AppcastAnnouncesTheConfiguredVersion)
{
    auto item = latestItem();
    EXPECT_EQ(item["sparkle:shortVersionString"], "1.0.0");
    EXPECT_EQ(item["sparkle:version"], "1");

    // The text holds XML special characters; reading back the exact string shows the feed escapes
    // them rather than breaking the document.
    server.setLatestVersion("2.3.0 <beta & co>", "230");
    item = latestItem();
    EXPECT_EQ(item["sparkle:shortVersionString"], "2.3.0 <beta & co>");
    EXPECT_EQ(item["sparkle:version"], "230");
    EXPECT_TRUE(item["enclosure"].startsWith(QString::fromStdString(server.backendUrl())));
    // Each latestItem() fetch is one recorded appcast request, hence two.
    EXPECT_EQ(server.recordedRequests("appcast").size(), 2u);
}

TEST_F(AppcastAndControlTest, HttpControlDrivesTheServer)
{
    // The wire name "crlf" maps to CrlfLineEnds; an unknown name is refused with 400 and leaves
    // the scenario unchanged.
    EXPECT_EQ(control("/__control/scenario", {{"scenario", "crlf"}})->status, 200);
    EXPECT_EQ(server.streamScenario(), StreamScenario::CrlfLineEnds);
    EXPECT_EQ(control("/__control/scenario", {{"scenario", "sideways"}})->status, 400);

    auto session = control("/__control/session", {{"email", "pro@quorbel.app"}});
    ASSERT_EQ(session->status, 200);
    const std::string token = object(session->body).value("access_token").toString().toStdString();

    // No status is given, so the code's usual status applies, which the next request shows is 500
    // for usage_query_failure.
    EXPECT_EQ(control("/__control/endpoint", {{"endpoint", "aiModels"}, {"mode", "error"},
                                              {"code", "usage_query_failure"}, {"message", "Down."}})->status,
              200);
    auto failing = backendClient()->Get("/api/v1/ai/models", appHeaders(token));
    EXPECT_EQ(failing->status, 500);
    EXPECT_EQ(object(failing->body).value("code"), "usage_query_failure");
    EXPECT_EQ(control("/__control/endpoint", {{"endpoint", "noSuchThing"}, {"mode", "hang"}})->status, 400);
    EXPECT_EQ(backendClient()->Delete("/__control/endpoints")->status, 200);
    EXPECT_EQ(backendClient()->Get("/api/v1/ai/models", appHeaders(token))->status, 200);

    // Both the overridden and the normal request were recorded, so an override does not stop
    // recording; each header comes back as a [name, value] pair, and the name is matched
    // case-insensitively.
    auto requests = backendClient()->Get("/__control/requests?endpoint=aiModels");
    const QJsonArray recorded = array(requests->body);
    ASSERT_EQ(recorded.size(), 2);
    const QJsonObject first = recorded.at(0).toObject();
    EXPECT_EQ(first.value("path"), "/api/v1/ai/models");
    bool sawAuthorization = false;
    for (const QJsonValue &h : first.value("headers").toArray())
        sawAuthorization |= h.toArray().at(0).toString().compare("Authorization", Qt::CaseInsensitive) == 0 &&
                            h.toArray().at(1).toString().toStdString() == "Bearer " + token;
    EXPECT_TRUE(sawAuthorization);
    EXPECT_EQ(backendClient()->Delete("/__control/requests")->status, 200);
    // The control requests made above are not recorded, so clearing leaves the list empty.
    EXPECT_TRUE(server.recordedRequests().empty()) << "control calls are not recorded";

    // Freezes the clock at 1800000000; with a 10 s lifetime, a session issued now expires at
    // 1800000000 + 10 = 1800000010.
    EXPECT_EQ(control("/__control/clock", {{"set", 1800000000}})->status, 200);
    EXPECT_EQ(server.now(), 1800000000);
    EXPECT_EQ(control("/__control/token-lifetime", {{"seconds", 10}})->status, 200);
    EXPECT_EQ(server.issueSession("test@quorbel.app")->expiresAt, 1800000010);
    EXPECT_EQ(control("/__control/appcast", {{"version", "9.9"}, {"build", "99"}})->status, 200);
    EXPECT_EQ(latestItem()["sparkle:version"], "99");
    // Reset restores the scenario and the appcast build "1", undoing the 9.9/99 set just before.
    EXPECT_EQ(control("/__control/reset", {})->status, 200);
    EXPECT_EQ(server.streamScenario(), StreamScenario::Normal);
    EXPECT_EQ(latestItem()["sparkle:version"], "1");
}

// A recorded answer is replayed as it arrived: its status, its content type and its pieces, in
// order and as one chunked body.
TEST_F(AppcastAndControlTest, ARawOverrideReplaysARecordedAnswerPieceByPiece)
{
    // The pieces split the JSON object across writes and include a non-data field line, so the
    // test shows the bytes are passed on untouched.
    const QJsonArray writes{"data: {\"id\":\"a\",", "\"choices\":[]}\n", "\nfoo: bar\n\n", "data: [DONE]\n\n"};
    EXPECT_EQ(control("/__control/endpoint", {{"endpoint", "chatCompletions"}, {"mode", "raw"}, {"status", 503},
                                              {"content_type", "text/event-stream"}, {"writes", writes}})
                  ->status,
              200);
    // The override answers whatever the request body is, here with its own status 503.
    auto res = backendClient()->Post("/v1/chat/completions", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/event-stream");
    // A body given as writes is sent with chunked transfer encoding.
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    std::string expected;
    for (const QJsonValue &piece : writes)
        expected += piece.toString().toStdString();
    // The client joins the chunks, so the body must equal the pieces concatenated in order.
    EXPECT_EQ(res->body, expected);
}

// The app's test build trusts exactly the CA made for this build, nothing else.
TEST_F(AppcastAndControlTest, QtClientTrustsTheBuildCaAndOnlyIt)
{
    QFile caFile(QString::fromStdString(FakeBackend::defaultCaPath()));
    ASSERT_TRUE(caFile.open(QIODevice::ReadOnly));
    const auto ca = QSslCertificate::fromData(caFile.readAll(), QSsl::Pem);
    ASSERT_EQ(ca.size(), 1);

    // Each call uses its own manager and event loop and returns only the reply's error code;
    // without the build CA the default configuration falls back to the system CAs, which the
    // handshake must then fail.
    auto fetch = [&](bool trustBuildCa) {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QString::fromStdString(server.backendUrl() + "/appcast.xml")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (trustBuildCa)
            tls.setCaCertificates(ca);
        request.setSslConfiguration(tls);
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const auto error = reply->error();
        delete reply;
        return error;
    };
    EXPECT_EQ(fetch(true), QNetworkReply::NoError);
    EXPECT_EQ(fetch(false), QNetworkReply::SslHandshakeFailedError);
}

// Port 0 for both services makes the program pick free ports; up to three printed lines are
// collected, each wait lasting at most 10 s.
TEST(FakeBackendExecutable, ServesOnTheGivenPortsAndStopsOnSigterm)
{
    QProcess process;
    process.start(FAKE_BACKEND_EXECUTABLE, {"--backend-port", "0", "--auth-port", "0"});
    ASSERT_TRUE(process.waitForStarted());
    std::map<std::string, std::string> printed;
    while (printed.size() < 3 && process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            printed[line.section(' ', 0, 0).toStdString()] = line.section(' ', 1).toStdString();
        }
    }
    ASSERT_EQ(printed.size(), 3u);
    const QUrl backend(QString::fromStdString(printed["backend"]));
    const QUrl auth(QString::fromStdString(printed["auth"]));
    EXPECT_EQ(backend.scheme(), "https");
    EXPECT_EQ(auth.host(), "127.0.0.1");
    EXPECT_EQ(printed["ca"], FakeBackend::defaultCaPath());

    // Verifies the server certificate against the CA path the program printed, so a request
    // succeeding shows that path is the signing CA.
    httplib::SSLClient client("127.0.0.1", backend.port());
    client.set_ca_cert_path(printed["ca"]);
    client.enable_server_certificate_verification(true);
    auto res = client.Get("/appcast.xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    QProcess refused;
    refused.start(FAKE_BACKEND_EXECUTABLE, {"--host", "0.0.0.0"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
}

}  // namespace
}  // namespace fakebackend::test
