// The replace-in-place actions against the fake gateway and the simulated desktop: the answer
// goes into the selection it was asked for, by accessibility or by paste, and nowhere else.
#include "support/Eventually.h"
#include "ToolbarTestSupport.h"

#include "support/LogCapture.h"
#include "toolbar/FloatingToolbar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using ReplaceTest = ToolbarFixture;

namespace {

QString userMessageOf(const fakebackend::RecordedRequest& request)
{
    const QJsonArray messages =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object().value("messages").toArray();
    for (const QJsonValue& message : messages) {
        if (message.toObject().value("role").toString() == QLatin1String("user"))
            return message.toObject().value("content").toString();
    }
    return {};
}

platform::Event scrollEvent()
{
    platform::Event event;
    event.type = platform::EventType::scrollWheel;
    return event;
}

} // namespace

TEST_F(ReplaceTest, ProofreadReplacesTheSelectionWithTheAnswerAndHides)
{
    showToolbar(selection());
    manager->proofreadAndReplace();
    EXPECT_TRUE(manager->isLoading());
    EXPECT_EQ(manager->loadingText(), QStringLiteral("Proofreading..."));
    auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::loading);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    const auto requests = backend->recordedRequests("chatCompletions");
    ASSERT_EQ(requests.size(), 1u);
    const QString user = userMessageOf(requests.front());
    EXPECT_TRUE(user.contains(QStringLiteral("```\nteh\n```"))) << user.toStdString();
    EXPECT_EQ(fieldValue(), QStringLiteral("echo: ") + user + QStringLiteral(" quick fox"));
    EXPECT_FALSE(manager->error().has_value());
    EXPECT_FALSE(manager->isVisible());
    EXPECT_FALSE(manager->loadingText().has_value());
}

TEST_F(ReplaceTest, TranslateAndReplaceAsksForTheStoredLanguageOrEnglish)
{
    for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional<QString>("Japanese")}) {
        SCOPED_TRACE(stored.value_or("none").toStdString());
        if (stored)
            UserDefaults::standard().setString(QStringLiteral("selectedReplacingTargetLanguage"), *stored);
        backend->clearRecordedRequests();
        desktop->accessibility().setSelection(field, QStringLiteral("teh"), {0, 3}, QRectF(100, 380, 30, 20));
        publish(std::nullopt);
        showToolbar(selection());
        manager->translateAndReplace();
        EXPECT_EQ(manager->loadingText(), QStringLiteral("Translating..."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
        const auto requests = backend->recordedRequests("chatCompletions");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(userMessageOf(requests.front())
                        .contains(QStringLiteral("Requirements:\nLanguage:") + stored.value_or(QStringLiteral("English"))));
        EXPECT_TRUE(fieldValue().startsWith(QStringLiteral("echo: "))) << fieldValue().toStdString();
        desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
    }
}

TEST_F(ReplaceTest, ApplicationsOnThePasteListGetTheAnswerByPaste)
{
    SelectedTextContext context = selection();
    context.useCommandToInsert = true;
    showToolbar(context);
    manager->proofreadAndReplace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    EXPECT_TRUE(desktop->pasteboard().string().value_or(QString()).startsWith(QStringLiteral("echo: ")));
    const auto posted = desktop->keyEvents().postedEvents();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted.front().event.keyCode, platform::keycode::v);
    EXPECT_TRUE(posted.front().event.flags & platform::modifier::command);
    EXPECT_TRUE(desktop->accessibility().attributeWrites().isEmpty());
    EXPECT_FALSE(manager->isVisible());
}

TEST_F(ReplaceTest, AnAnswerForASelectionTheUserHasLeftIsNotWrittenAndTheToolbarSaysSo)
{
    struct Case {
        const char* name;
        std::function<void()> move;
    };
    auto& ax = desktop->accessibility();
    const Case cases[] = {
        {"another field", [&] { ax.setFocusedElement(editorPid, otherField); }},
        {"another application", [&] { ax.setFocusedApplication(otherPid); }},
        {"other text in the same field", [&] { ax.setSelection(field, QStringLiteral("quick"), {4, 5}); }},
        {"the same word elsewhere in the field", [&] {
             ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick teh"), true);
             ax.setSelection(field, QStringLiteral("teh"), {10, 3});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax.setFocusedApplication(editorPid);
        ax.setFocusedElement(editorPid, field);
        ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
        ax.setSelection(field, QStringLiteral("teh"), {0, 3}, QRectF(100, 380, 30, 20));
        ax.clearAttributeWrites();
        publish(std::nullopt);
        showToolbar(selection());
        manager->proofreadAndReplace();
        c.move(); // before the answer can arrive: it comes through the event loop
        const QString before = fieldValue();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));

        EXPECT_TRUE(ax.attributeWrites().isEmpty());
        EXPECT_EQ(fieldValue(), before);
        EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());
        ASSERT_TRUE(manager->error().has_value());
        EXPECT_EQ(manager->error()->kind(), ToolbarError::Kind::selectionChanged);
        EXPECT_TRUE(manager->isVisible());
        auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
        EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::error);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    }
}

TEST_F(ReplaceTest, TheAnswerGoesInByTheRouteThatWorksAndAFailureIsShown)
{
    struct Case {
        const char* name;
        bool selectedTextSettable;  // the field offers an accessible way to write its selection
        platform::AXError writeError; // what the application makes of the write
        bool keysCanBeMade;
        bool written;                 // the field shows the answer through accessibility
        bool pasted;                  // the answer went in by Ctrl+V
    };
    const Case cases[] = {
        {"write taken", true, platform::AXError::success, true, true, false},
        // The application answers the write but its text does not change.
        {"write ignored", true, platform::AXError::cannotComplete, true, false, true},
        {"keyboard only", false, platform::AXError::success, true, false, true},
        {"neither write nor paste", true, platform::AXError::cannotComplete, false, false, false},
    };
    auto& ax = desktop->accessibility();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
        ax.setAttribute(field, QStringLiteral("AXSelectedText"), QStringLiteral("teh"), c.selectedTextSettable);
        ax.setSelection(field, QStringLiteral("teh"), {0, 3}, QRectF(100, 380, 30, 20));
        ax.setTextWriteError(field, c.writeError);
        desktop->keyEvents().setCreationFails(true, !c.keysCanBeMade);
        desktop->keyEvents().clearPostedEvents();
        desktop->pasteboard().setString(QStringLiteral("the user's clipboard"));
        publish(std::nullopt);
        showToolbar(selection());
        manager->proofreadAndReplace();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));

        EXPECT_EQ(fieldValue().startsWith(QStringLiteral("echo: ")), c.written) << fieldValue().toStdString();
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), c.pasted ? 2 : 0);
        EXPECT_EQ(desktop->pasteboard().string().value_or(QString()).startsWith(QStringLiteral("echo: ")),
                  c.pasted || !c.keysCanBeMade);
        if (c.written || c.pasted) {
            EXPECT_FALSE(manager->error().has_value());
            EXPECT_FALSE(manager->isVisible());
            continue;
        }
        ASSERT_TRUE(manager->error().has_value());
        EXPECT_EQ(manager->error()->kind(), ToolbarError::Kind::writeFailed);
        EXPECT_EQ(fieldValue(), QStringLiteral("teh quick fox"));
        EXPECT_TRUE(manager->isVisible()) << "a failed write must not look like a finished replace";
        EXPECT_EQ(FloatingToolbar::errorText(*manager->error()),
                  QStringLiteral("The answer could not be written into the application"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    }
}

TEST_F(ReplaceTest, AGatewayErrorShowsItsMessageWritesNothingAndHidesLater)
{
    backend->setStreamScenario(fakebackend::StreamScenario::ErrorBody);
    showToolbar(selection());
    LogCapture log;
    manager->proofreadAndReplace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    ASSERT_TRUE(manager->error().has_value());
    EXPECT_EQ(FloatingToolbar::errorText(*manager->error()),
              QStringLiteral("You have used up the free requests of this month., please update to Pro plan"));
    // One line for the one failed action (the loading state ends after the error is shown),
    // without the hint meant for the user.
    const QStringList lines = log.linesWith("ERROR", QStringLiteral("Toolbar action error: "));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.front().contains(QStringLiteral("please update"))) << "the hint is not logged";
    auto* panel = manager->toolbarWindow();
    auto* toolbar = panel ? panel->findChild<FloatingToolbar*>() : nullptr;
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::error);
    EXPECT_TRUE(desktop->accessibility().attributeWrites().isEmpty());
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    EXPECT_FALSE(manager->error().has_value());
}

TEST_F(ReplaceTest, ASecondReplaceWhileOneRunsDoesNotWriteTwice)
{
    showToolbar(selection());
    manager->proofreadAndReplace();
    manager->proofreadAndReplace(); // the shortcut pressed twice
    manager->translateAndReplace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    settle();
    EXPECT_EQ(backend->recordedRequests("chatCompletions").size(), 1u);
    EXPECT_EQ(desktop->accessibility().attributeWrites().size(), 1);
    EXPECT_EQ(fieldValue().count(QStringLiteral("echo: ")), 1);
}

TEST_F(ReplaceTest, HidingWhileTheRequestRunsCancelsItAndWritesNothing)
{
    backend->setStreamScenario(fakebackend::StreamScenario::Hang);
    struct Case {
        const char* name;
        std::function<void()> hide;
    };
    const Case cases[] = {
        {"scroll wheel", [&] { desktop->eventMonitors().injectGlobalEvent(scrollEvent()); }},
        {"selection cleared", [&] { publish(selection(QString())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(std::nullopt);
        showToolbar(selection());
        manager->proofreadAndReplace();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backend->recordedRequests("chatCompletions").empty(); }, eventually::patienceMs));
        c.hide();
        EXPECT_FALSE(manager->isVisible());
        EXPECT_FALSE(manager->isLoading());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->chat().isLoading(); }, eventually::patienceMs));
        settle();
        EXPECT_TRUE(desktop->accessibility().attributeWrites().isEmpty());
        EXPECT_FALSE(manager->error().has_value());
        backend->clearRecordedRequests();
    }
}

TEST_F(ReplaceTest, NothingRunsWhileTheToolbarIsHidden)
{
    manager->proofreadAndReplace();
    manager->translateAndReplace();
    EXPECT_FALSE(manager->isLoading());
    settle();
    EXPECT_TRUE(backend->recordedRequests("chatCompletions").empty());
}

TEST_F(ReplaceTest, TextThatCannotBeEditedIsNotSentAndTheToolbarSaysSo)
{
    // The shortcut works while the tool row offers no replace (a terminal's selection).
    showToolbar(selection(QStringLiteral("teh"), false));
    manager->proofreadAndReplace();
    EXPECT_FALSE(manager->isLoading());
    ASSERT_TRUE(manager->error().has_value());
    EXPECT_EQ(manager->error()->kind(), ToolbarError::Kind::notEditable);
    EXPECT_EQ(FloatingToolbar::errorText(*manager->error()),
              QStringLiteral("This text cannot be edited, nothing was replaced"));
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    settle();
    EXPECT_TRUE(backend->recordedRequests("chatCompletions").empty());
    EXPECT_TRUE(desktop->accessibility().attributeWrites().isEmpty());
    EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());
}
