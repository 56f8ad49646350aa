/*
 * Drives the feedback window end to end against a fake backend server. Each test opens a new
 * window over the shared FeedbackModel and fills the editor or the rating bar. It then presses
 * Submit and waits until the model flags an alert and the view has built one. Finally it reads the
 * JSON body that the server recorded for sendFeedback. The shared model outlives the windows, so
 * setup and teardown reset it, and teardown deletes the window before that reset. Cases cover the
 * success alert, each kind of refusal, an unreachable server, Cancel and Close, the placeholder,
 * the stars and how the server's message is displayed.
 */
#include "support/Eventually.h"
#include "support/FakeBackendServer.h"
#include "SettingsWindowFixture.h"

#include "settings/FeedbackModel.h"
#include "settings/FeedbackView.h"
#include "settings/FeedbackWindow.h"
#include "support/LogCapture.h"
#include "ui/AxisRatingBar.h"
#include "ui/ButtonStyles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Start of every failure alert. When the server supplies a message, it is appended directly in
// parentheses, with no space between.
const QString failure = QStringLiteral("We encountered an issue while submitting your feedback. Please try again later.");

// Finds an alert button by its visible text. Returns null when no button matches or the match is
// not a QPushButton.
QPushButton* alertButton(QMessageBox* alert, const QString& text)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

class FeedbackTest : public SettingsWindowFixture {
protected:
    void SetUp() override
    {
        SettingsWindowFixture::SetUp();
        FeedbackModel::resetSharedForTesting();
        // A new server for each test, so overrides and recorded requests from one test do not
        // carry into the next.
        backend = std::make_unique<FakeBackendServer>();
        ASSERT_TRUE(backend->started());
        window = new FeedbackWindow;
        window->show();
    }
    void TearDown() override
    {
        backend.reset();
        // The form reads the shared model until it is gone: the window goes before the model.
        delete window;
        window = nullptr;
        FeedbackModel::resetSharedForTesting();
        SettingsWindowFixture::TearDown();
    }
    FeedbackView* view() const { return window->feedbackView(); }
    // Presses "Submit" and waits for the alert.
    QMessageBox* submit()
    {
        QTest::mouseClick(view()->submitButton(), Qt::LeftButton);
        // Waits for the model's flag and the view's box together. On timeout it records a failure
        // and returns whatever alert exists, which may be null.
        EXPECT_TRUE(QTest::qWaitFor([this] { return FeedbackModel::shared().showAlert() && view()->alert(); }, eventually::patienceMs));
        return view()->alert();
    }
    QJsonObject lastBody() const
    {
        // Gives the body of the latest sendFeedback request, or an empty object when none was
        // recorded or the body is not a JSON object.
        const auto requests = backend->server.recordedRequests("sendFeedback");
        if (requests.empty())
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(requests.back().body)).object();
    }

    std::unique_ptr<FakeBackendServer> backend;
    // When the window is deleted, this guarded pointer reads null, and deleting null in teardown
    // does nothing.
    QPointer<FeedbackWindow> window; // closing deletes it
};

TEST_F(FeedbackTest, AnUntouchedFormSendsAnEmptyTextAndThreeStars)
{
    EXPECT_EQ(window->size(), QSize(400, 200));
    QMessageBox* alert = submit();
    ASSERT_NE(alert, nullptr);
    const QJsonObject body = lastBody();
    // An untouched form sends an empty string as its content, not a missing field, together with
    // the starting rating of 3.
    EXPECT_EQ(body.value("content"), QJsonValue(QString()));
    EXPECT_EQ(body.value("rating"), QJsonValue(3.0));
    EXPECT_TRUE(FeedbackModel::shared().submitSucceeded());
    EXPECT_EQ(view()->alertTitle(), QStringLiteral("Thank you for your feedback!"));
    EXPECT_EQ(view()->alertMessage(),
              QStringLiteral("If you have any more feedback or need assistance, feel free to contact us."));
    EXPECT_TRUE(alert->informativeText().contains(view()->alertMessage()));
}

TEST_F(FeedbackTest, TheTextIsSentAsTypedAndNeverLogged)
{
    LogCapture log;
    // Leading and trailing spaces, a tab, quotes, non-ASCII characters and newlines show that the
    // content is sent byte for byte as typed.
    const QString typed = QStringLiteral("  Ünïcode ✓ \"quotes\"\nsecond line\t \n");
    view()->editor()->setPlainText(typed);
    FeedbackModel::shared().setRating(4.5);
    submit();
    EXPECT_EQ(lastBody().value("content").toString(), typed);
    EXPECT_EQ(lastBody().value("rating").toDouble(), 4.5);
    // "second line" is searched for because it occurs only in the typed text.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("second line"))) << line.toStdString();
}

TEST_F(FeedbackTest, EachRefusalShowsTheFailureAlert)
{
    using Override = fakebackend::EndpointOverride;
    struct Case {
        const char* name;
        Override override;
        std::optional<QString> expectedMessage; // the server's message, in parentheses
        bool logged;
    };
    // Error overrides make the server answer with a code and a message. Raw overrides send the
    // literal body with the given status and content type.
    Override refused{Override::Kind::Error, "invalid_param", "Rating out of range", 400, {}};
    Override noMessage{Override::Kind::Raw, {}, {}, 400, R"({"success":false,"code":"invalid_param"})"};
    Override notJson{Override::Kind::Raw, {}, {}, 200, "this is not json", "text/plain"};
    Override errorPage{Override::Kind::Raw, {}, {}, 502, "<html><body>Bad Gateway</body></html>", "text/html"};
    // Only replies that cannot be read as the service's JSON are logged as errors. A well-formed
    // refusal is not logged, with or without a message.
    const Case cases[] = {
        {"refusal with a message", refused, QStringLiteral("Rating out of range"), false},
        {"refusal without a message", noMessage, std::nullopt, false},
        {"a body that is not JSON", notJson, std::nullopt, true},
        {"an HTTP error page", errorPage, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        backend->server.setEndpointOverride("sendFeedback", c.override);
        QMessageBox* alert = submit();
        ASSERT_NE(alert, nullptr);
        EXPECT_FALSE(FeedbackModel::shared().submitSucceeded());
        EXPECT_EQ(view()->alertTitle(), QStringLiteral("Submission Failed"));
        // For example, the first case expects the failure text followed directly by "(Rating out
        // of range)".
        const QString expected = c.expectedMessage ? failure + "(" + *c.expectedMessage + ")" : failure;
        EXPECT_EQ(view()->alertMessage(), expected);
        EXPECT_EQ(alert->informativeText(), expected);
        EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Feedback request error: ")).size(), c.logged ? 1 : 0);
        // Cancel dismisses the alert, so the next iteration's submit waits for a new alert rather
        // than finding this one.
        QTest::mouseClick(alertButton(alert, QStringLiteral("Cancel")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !view()->alert(); }, eventually::patienceMs));
    }

    // No answer at all.
    LogCapture log;
    // With the server stopped, the request gets no answer. This is logged once and shows the
    // failure text without parentheses.
    backend->server.stop();
    submit();
    EXPECT_EQ(view()->alertMessage(), failure);
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Feedback request error: ")).size(), 1);
}

TEST_F(FeedbackTest, ASuccessAfterAFailureShowsNoTraceOfIt)
{
    backend->server.setEndpointError("sendFeedback", "invalid_param", "Too short");
    QMessageBox* alert = submit();
    EXPECT_TRUE(view()->alertMessage().endsWith(QStringLiteral("(Too short)")));
    QTest::mouseClick(alertButton(alert, QStringLiteral("Cancel")), Qt::LeftButton);
    // With the override removed, the next reply succeeds. The checks show that the earlier message
    // is gone from both the model and the new alert.
    backend->server.clearEndpointOverrides();
    submit();
    EXPECT_TRUE(FeedbackModel::shared().submitSucceeded());
    EXPECT_FALSE(FeedbackModel::shared().failMessage());
    EXPECT_EQ(view()->alertTitle(), QStringLiteral("Thank you for your feedback!"));
    EXPECT_FALSE(view()->alert()->informativeText().contains(QStringLiteral("Too short")));
}

TEST_F(FeedbackTest, CancelKeepsTheWindowAndCloseKeepsTheTextForNextTime)
{
    view()->editor()->setPlainText(QStringLiteral("Great app"));
    FeedbackModel::shared().setRating(5);
    QMessageBox* alert = submit();
    QTest::mouseClick(alertButton(alert, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !view()->alert(); }, eventually::patienceMs));
    // Cancel clears the model's alert flag but leaves the window open.
    EXPECT_FALSE(FeedbackModel::shared().showAlert());
    EXPECT_TRUE(window->isVisible());

    alert = submit();
    // Close hides the window and then deletes it. The second wait below shows the guarded pointer
    // becoming null.
    QTest::mouseClick(alertButton(alert, QStringLiteral("Close")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window || !window->isVisible(); }, eventually::patienceMs));
    EXPECT_FALSE(FeedbackModel::shared().showAlert());
    EXPECT_TRUE(QTest::qWaitFor([this] { return window.isNull(); }, eventually::patienceMs))
        << "a closed window keeps nothing built: its text and rating wait in the model";

    // A new window reads the text and rating back from the shared model, which teardown has not
    // reset yet.
    FeedbackWindow reopened;
    reopened.show();
    EXPECT_EQ(reopened.feedbackView()->editor()->toPlainText(), QStringLiteral("Great app"));
    EXPECT_EQ(FeedbackModel::shared().rating(), 5.0);
}

TEST_F(FeedbackTest, ThePlaceholderShowsOnlyWhileTheTextIsEmpty)
{
    EXPECT_TRUE(view()->placeholder()->isVisible());
    EXPECT_EQ(view()->placeholder()->text(), QStringLiteral("Ideas or suggestions to improve our product"));
    view()->editor()->setFocus();
    // A typed key reaches the model at once. The placeholder hides as soon as the editor holds any
    // text and shows again when it is empty.
    QTest::keyClick(view()->editor(), Qt::Key_A);
    EXPECT_FALSE(view()->placeholder()->isVisible());
    EXPECT_EQ(FeedbackModel::shared().content(), QStringLiteral("a"));
    QTest::keyClick(view()->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(view()->placeholder()->isVisible());
    // Clicks on the placeholder reach the editor.
    EXPECT_TRUE(view()->placeholder()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(FeedbackTest, TheStarsSetTheRatingThatIsSent)
{
    AxisRatingBar* stars = view()->ratingBar();
    EXPECT_EQ(stars->constant(), ARConstant::feedback());
    // The fifth star's right half: five stars.
    QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(stars->width() - 2, stars->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return FeedbackModel::shared().rating() == 5.0; }, eventually::patienceMs));
    // A point on the second star that the bar reads as one and a half.
    int x = 0;
    // Scans columns from the left for the first x that the bar maps to 1.5, so the test does not
    // depend on where the stars are drawn.
    while (x < stars->width() && stars->valueForLocation(QPointF(x, stars->height() / 2.0)) != 1.5)
        ++x;
    // If no column maps to 1.5, the scan ends at the bar's width and the test stops here.
    ASSERT_LT(x, stars->width());
    QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(x, stars->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([] { return FeedbackModel::shared().rating() == 1.5; }, eventually::patienceMs));
    submit();
    EXPECT_EQ(lastBody().value("rating").toDouble(), 1.5);
}

// The server's words are shown as they came: markup stays text and a link is no link.
TEST_F(FeedbackTest, TheServersMessageIsShownAsPlainText)
{
    // Holds tags, a link and an entity, each of which must reach the alert unchanged.
    const QString message =
        QStringLiteral(R"(<b>Rating</b> refused, see <a href="https://evil.example/phish">your account</a> &amp; retry)");
    backend->server.setEndpointError("sendFeedback", "invalid_param", message.toStdString(), 400);
    QMessageBox* alert = submit();
    ASSERT_NE(alert, nullptr);
    const QString expected = failure + "(" + message + ")";
    EXPECT_EQ(alert->informativeText(), expected);

    QLabel* shown = nullptr;
    // Looks for the label whose text equals the whole expected string, which shows that the raw
    // message was set as-is.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->text() == expected)
            shown = label;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_FALSE(shown->openExternalLinks());
    EXPECT_FALSE(shown->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
    // What is drawn is the text as sent, tags and all: the same pixels as a plain-text label.
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(shown->wordWrap());
    plain.setAlignment(shown->alignment());
    plain.setFont(shown->font());
    plain.setPalette(shown->palette());
    plain.setContentsMargins(shown->contentsMargins());
    plain.setMargin(shown->margin());
    plain.setIndent(shown->indent());
    plain.setText(expected);
    plain.resize(shown->size());
    EXPECT_EQ(shown->grab().toImage().convertToFormat(QImage::Format_ARGB32),
              plain.grab().toImage().convertToFormat(QImage::Format_ARGB32));
}
