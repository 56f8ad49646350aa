/*
 * Tests the loopback authorization-code sign-in against the fake backend's Google endpoints. A
 * Flow holds one run's verifier, S256 challenge, state and nonce. The fixture's helpers send
 * /google/authorize, read the code from the 302 Location, post it with the verifier to
 * /google/token, and hand the resulting ID token to the auth service's id_token grant. The
 * `google` pointer chooses the server every helper talks to. The one test that starts its own
 * server points it there and resets it afterwards. Each exchange uses a code that has not been
 * exchanged before, because a code is spent by its first exchange.
 */
#include "Crypto.h"
#include "Support.h"

#include <QUrl>
#include <QUrlQuery>

namespace fakebackend::test {
namespace {

// One run of the loopback authorization-code flow, as the app drives it.
struct Flow {
    // Each Flow draws its own token, so `Flow().verifier` made elsewhere is a verifier that cannot
    // match this Flow's challenge, which the mismatch test relies on.
    std::string verifier = crypto::randomToken(48).toStdString();  // 64 characters
    // The challenge is the base64url form of the SHA-256 of the verifier, the S256 transform the
    // server must repeat on code_verifier at exchange time.
    std::string challenge = crypto::base64Url(crypto::sha256(QByteArray::fromStdString(verifier))).toStdString();
    std::string state = crypto::randomToken(16).toStdString();
    std::string rawNonce = crypto::randomToken(16).toStdString();
    // Authorize sends the SHA-256 hex of the raw nonce, and the ID token must carry this hash. The
    // id_token grant is given the raw value instead, and sending the hash there is refused.
    std::string hashedNonce = crypto::sha256Hex(QByteArray::fromStdString(rawNonce)).toStdString();
    // A plain-http loopback URI with an explicit port. The refusal test shows that https, portless
    // and non-loopback redirects are rejected.
    std::string redirectUri = "http://127.0.0.1:49152/oauth/callback";
    std::string clientId = "quorbel-test.apps.example";

    httplib::Params authorizeParams() const
    {
        // httplib::Params is a multimap, so a caller that wants to change a value erases the key
        // before emplacing the new one.
        return {{"response_type", "code"},     {"client_id", clientId},
                {"redirect_uri", redirectUri}, {"scope", "openid email profile"},
                {"state", state},              {"code_challenge", challenge},
                {"code_challenge_method", "S256"}, {"nonce", hashedNonce}};
    }
};

// Adds helpers to the shared fixture that each perform one step of the flow. They record failures
// with EXPECT and return empty values, so a test keeps running.
class GoogleSignInTest : public FakeBackendTest {
protected:
    // The stand-in the flow talks to: the fixture's server unless a test starts its own.
    std::unique_ptr<httplib::Client> googleClient() const
    {
        // A new client is made per call, aimed at whatever server `google` points to at that
        // moment.
        auto client = std::make_unique<httplib::Client>("127.0.0.1", google->authPort());
        client->set_read_timeout(10, 0);
        return client;
    }

    httplib::Result authorize(const httplib::Params &params)
    {
        // params_to_query_str percent-encodes every key and value into the query string.
        return googleClient()->Get(("/google/authorize?" + httplib::detail::params_to_query_str(params)).c_str());
    }

    // Returns the code from the redirect, checking that it goes back with the same state.
    std::string codeFor(const Flow &flow)
    {
        auto res = authorize(flow.authorizeParams());
        EXPECT_TRUE(res);
        // Without a response the helper returns an empty code, which a later exchange would send
        // as is.
        if (!res)
            return {};
        EXPECT_EQ(res->status, 302) << res->body;
        const QUrl location(QString::fromStdString(res->get_header_value("Location")));
        // The Location without its query must equal the redirect URI exactly, so scheme, host,
        // port and path all come back unchanged.
        EXPECT_EQ(location.adjusted(QUrl::RemoveQuery).toString().toStdString(), flow.redirectUri);
        const QUrlQuery query(location);
        // FullyDecoded undoes percent-escapes before comparing with the raw state.
        EXPECT_EQ(query.queryItemValue("state", QUrl::FullyDecoded).toStdString(), flow.state);
        return query.queryItemValue("code", QUrl::FullyDecoded).toStdString();
    }

    httplib::Result exchange(const Flow &flow, const std::string &code,
                             const std::string &verifier,
                             const std::optional<std::string> &clientSecret = std::nullopt)
    {
        // Posting Params sends them form-urlencoded, as a token endpoint expects.
        httplib::Params form{{"grant_type", "authorization_code"},
                             {"code", code},
                             {"redirect_uri", flow.redirectUri},
                             {"client_id", flow.clientId},
                             {"code_verifier", verifier}};
        // The field is added only when a secret is given. An empty string is still sent as an
        // empty field, which the secret test tells apart from no field.
        if (clientSecret)
            form.emplace("client_secret", *clientSecret);
        return googleClient()->Post("/google/token", form);
    }

    std::string idTokenFor(const Flow &flow)
    {
        auto res = exchange(flow, codeFor(flow), flow.verifier);
        EXPECT_TRUE(res);
        EXPECT_EQ(res->status, 200) << res->body;
        // object() yields an empty object for a body that isn't JSON, so the result is then an
        // empty string.
        return object(res->body).value("id_token").toString().toStdString();
    }

    static QJsonObject payloadOf(const std::string &jwt)
    {
        // A JWT is header, payload and signature joined by dots. value(1) gives an empty array
        // when there are fewer than two segments.
        const auto parts = QByteArray::fromStdString(jwt).split('.');
        // Only the payload segment is decoded. The signature is not checked here.
        return QJsonDocument::fromJson(*crypto::fromBase64Url(parts.value(1))).object();
    }

    FakeBackend *google = &server;
};

TEST_F(GoogleSignInTest, AConfiguredClientSecretMustComeWithTheExchange)
{
    Options options;
    options.googleClientSecret = "GOCSPX-fake-desktop-secret";
    // A second server with a client secret configured, separate from the fixture's server, which
    // has none.
    FakeBackend withSecret(options);
    std::string error;
    ASSERT_TRUE(withSecret.start(&error)) << error;
    // Every helper now talks to this server until the pointer is reset below.
    google = &withSecret;

    struct Case {
        const char *name;
        std::optional<std::string> secret;
        int status;
        const char *errorCode;
    };
    // Missing and empty secrets are malformed requests (400 invalid_request), and a wrong one
    // fails client authentication (401 invalid_client). The right one succeeds with no error
    // member, which reads as the empty string expected.
    for (const Case &c : {Case{"no secret", std::nullopt, 400, "invalid_request"},
                          Case{"empty secret", std::string(), 400, "invalid_request"},
                          Case{"wrong secret", std::string("GOCSPX-another"), 401, "invalid_client"},
                          Case{"the secret", std::string("GOCSPX-fake-desktop-secret"), 200, ""}}) {
        SCOPED_TRACE(c.name);
        // A fresh Flow per case gives each exchange a code of its own.
        Flow flow;
        auto res = exchange(flow, codeFor(flow), flow.verifier, c.secret);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        EXPECT_EQ(object(res->body).value("error").toString().toStdString(), c.errorCode);
    }

    // Without a configured secret the stand-in asks for none, as before.
    google = &server;
    // The fixture's server, with no secret configured, accepts an exchange that carries none.
    Flow flow;
    EXPECT_EQ(exchange(flow, codeFor(flow), flow.verifier)->status, 200);
    // Stopped here, before the local server goes out of scope.
    withSecret.stop();
}

TEST_F(GoogleSignInTest, CodeFlowWithPkceGivesAnIdTokenTheAuthServiceAccepts)
{
    Flow flow;
    const std::string idToken = idTokenFor(flow);
    const QJsonObject claims = payloadOf(idToken);
    // The token echoes the hashed nonce from authorize, not the raw one.
    EXPECT_EQ(claims.value("nonce").toString().toStdString(), flow.hashedNonce);
    // Without login_hint the sign-in lands on this default fixture account.
    EXPECT_EQ(claims.value("email"), "google.user@quorbel.app");
    EXPECT_EQ(claims.value("aud").toString().toStdString(), flow.clientId);
    EXPECT_FALSE(claims.value("sub").toString().isEmpty());

    int status = 0;
    // The auth service gets the raw nonce and accepts the token only if it matches the hashed
    // claim. The failure cases in the nonce test show this.
    const QJsonObject session = object(authPost(
        "/auth/v1/token?grant_type=id_token",
        {{"provider", "google"}, {"id_token", QString::fromStdString(idToken)},
         {"access_token", "ya29.x"}, {"nonce", QString::fromStdString(flow.rawNonce)}},
        {}, &status));
    ASSERT_EQ(status, 200);
    EXPECT_EQ(session.value("user").toObject().value("email"), "google.user@quorbel.app");
    EXPECT_EQ(session.value("user").toObject().value("app_metadata").toObject().value("provider"), "google");
    // The session's access token must also pass the backend's own token check.
    auto plan = backendClient()->Get("/api/v1/user-plan",
                                     appHeaders(session.value("access_token").toString().toStdString()));
    EXPECT_EQ(plan->status, 200);

    // login_hint picks another fixture account; its e-mail links to the existing user.
    Flow pro;
    auto params = pro.authorizeParams();
    // The key is absent from the base params, so emplace adds it without erasing.
    params.emplace("login_hint", "pro@quorbel.app");
    auto res = authorize(params);
    // The code is read straight from the Location here, without codeFor's status and state checks.
    const std::string code = QUrlQuery(QUrl(QString::fromStdString(res->get_header_value("Location"))))
                                 .queryItemValue("code", QUrl::FullyDecoded).toStdString();
    auto token = exchange(pro, code, pro.verifier);
    EXPECT_EQ(payloadOf(object(token->body).value("id_token").toString().toStdString()).value("email"),
              "pro@quorbel.app");
}

TEST_F(GoogleSignInTest, AuthorizationRefusesRequestsWithoutPkceStateOrNonce)
{
    struct Case {
        const char *name;
        const char *key;
        const char *value;  // nullptr removes the parameter
    };
    // Each case starts from a valid request and removes or replaces exactly one parameter.
    for (const Case &c : {Case{"no state", "state", nullptr},
                          Case{"no nonce", "nonce", nullptr},
                          Case{"no challenge", "code_challenge", nullptr},
                          Case{"plain method", "code_challenge_method", "plain"},
                          Case{"short challenge", "code_challenge", "abc"},
                          Case{"foreign redirect", "redirect_uri", "http://attacker.example:8080/cb"},
                          Case{"https redirect", "redirect_uri", "https://127.0.0.1:8080/cb"},
                          Case{"redirect without port", "redirect_uri", "http://127.0.0.1/cb"},
                          Case{"no client", "client_id", nullptr}}) {
        SCOPED_TRACE(c.name);
        httplib::Params params = Flow().authorizeParams();
        // erase drops every entry for the key, and emplace then leaves a single replacement value.
        params.erase(c.key);
        if (c.value)
            params.emplace(c.key, c.value);
        auto res = authorize(params);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        // A refused request is answered with a 400 JSON body and never redirected, so a rejected
        // redirect_uri receives nothing.
        EXPECT_FALSE(res->has_header("Location"));
        EXPECT_EQ(object(res->body).value("error"), "invalid_request");
    }
}

TEST_F(GoogleSignInTest, TokenExchangeChecksTheVerifierAndSpendsTheCode)
{
    Flow flow;
    const std::string code = codeFor(flow);
    // A verifier from another Flow does not hash to this Flow's challenge.
    auto wrong = exchange(flow, code, Flow().verifier);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 400);
    EXPECT_EQ(object(wrong->body).value("error"), "invalid_grant");
    // The failed attempt already spent the code, so even the right verifier is now refused.
    auto retry = exchange(flow, code, flow.verifier);
    EXPECT_EQ(retry->status, 400) << "a code is good for one exchange only";

    Flow second;
    const std::string secondCode = codeFor(second);
    // A copy of `second` that differs only in redirect_uri, so that field alone makes the exchange
    // fail.
    Flow otherRedirect = second;
    otherRedirect.redirectUri = "http://127.0.0.1:49153/other";
    EXPECT_EQ(exchange(otherRedirect, secondCode, second.verifier)->status, 400);

    Flow third;
    const std::string thirdCode = codeFor(third);
    // The first correct exchange succeeds, and repeating it with the same code fails.
    EXPECT_EQ(exchange(third, thirdCode, third.verifier)->status, 200);
    EXPECT_EQ(exchange(third, thirdCode, third.verifier)->status, 400);
}

TEST_F(GoogleSignInTest, IdTokenGrantChecksNonceSignatureAndExpiry)
{
    Flow flow;
    const std::string idToken = idTokenFor(flow);
    std::string tampered = idToken;
    // Flips the lowest bit of the third character after the last dot, which alters the signature
    // segment only.
    tampered[tampered.rfind('.') + 3] ^= 1;
    // The same claims, signed under a different key, so only the key differs from the real token.
    const std::string forged =
        crypto::signHs256(payloadOf(idToken), "not the google key").toStdString();

    struct Case {
        const char *name;
        std::string token;
        std::optional<std::string> nonce;
    };
    for (const Case &c : {Case{"wrong nonce", idToken, std::string("another-raw-nonce")},
                          Case{"hashed nonce sent", idToken, flow.hashedNonce},
                          Case{"no nonce", idToken, std::nullopt},
                          Case{"tampered signature", tampered, flow.rawNonce},
                          Case{"foreign signature", forged, flow.rawNonce}}) {
        SCOPED_TRACE(c.name);
        QJsonObject body{{"provider", "google"}, {"id_token", QString::fromStdString(c.token)}};
        if (c.nonce)
            body.insert("nonce", QString::fromStdString(*c.nonce));
        int status = 0;
        // Each case must be refused with 400 and must yield no access token.
        const QJsonObject error = object(authPost("/auth/v1/token?grant_type=id_token", body, {}, &status));
        EXPECT_EQ(status, 400);
        EXPECT_FALSE(error.contains("access_token"));
    }

    // Moves the fixture server's clock 3601 seconds forward. The token, which the grant accepts
    // with the right nonce before the jump (as the code-flow test shows), must now be refused.
    server.advanceClock(std::chrono::seconds(3601));
    int status = 0;
    authPost("/auth/v1/token?grant_type=id_token",
             {{"provider", "google"}, {"id_token", QString::fromStdString(idToken)},
              {"nonce", QString::fromStdString(flow.rawNonce)}},
             {}, &status);
    EXPECT_EQ(status, 400) << "expired ID token";
}

}  // namespace
}  // namespace fakebackend::test
