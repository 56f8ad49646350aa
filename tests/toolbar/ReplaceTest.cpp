// The replace-in-place actions against the fake gateway and the simulated desktop: the answer
// goes into the selection it was asked for, by accessibility or by paste, and nowhere else.
#include "support/Eventually.h"
#include "ToolbarTestSupport.h"

#include "support/LogCapture.h"
#include "toolbar/FloatingToolbar.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using ReplaceTest = ToolbarFixture;

namespace {

// Parses the recorded request body as JSON and returns the content of the first message whose role
// is "user". If no such message is found it returns an empty string.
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

// Only the type is set. A scroll-wheel event sent through the global monitors is what hides the
// toolbar in the tests below.
platform::Event scrollEvent()
{
    platform::Event event;
    event.type = platform::EventType::scrollWheel;
    return event;
}

// The gateway's answers held back until the test lets them go, so that what the test does in
// between happens while the request runs, after the request has been sent.
class HeldAnswers {
public:
    // Clients of `inner` whose completions wait here.
    ChatClientFactory factory(ChatClientFactory inner)
    {
        // Every client the factory makes wraps inner(provider) and shares this object's list, so
        // answers from any provider end up held in one place.
        return [held = m_held, inner = std::move(inner)](const QString& provider) -> ChatClientPtr {
            return std::make_shared<Client>(inner(provider), held);
        };
    }
    // The number of answers waiting. Tests poll it to know the gateway has already answered, so
    // the request must have been sent.
    qsizetype count() const { return m_held->size(); }
    // Lets every held answer go, in the order they came.
    void release()
    {
        // The list is swapped for an empty one before any answer runs, so an answer held while
        // releasing stays for the next release rather than joining this loop.
        const QList<std::function<void()>> answers = std::exchange(*m_held, {});
        for (const std::function<void()>& answer : answers)
            answer();
    }

private:
    using Held = std::shared_ptr<QList<std::function<void()>>>;
    // Holds only non-streaming completions. Streaming requests go straight to the inner client.
    class Client : public ChatClient {
    public:
        Client(ChatClientPtr inner, Held held) : m_inner(std::move(inner)), m_held(std::move(held)) {}
        ChatRequestPtr chats(const ChatQuery& query, CompletionCallback completion) override
        {
            // The result is not delivered here. A queued call on the application object appends a
            // closure to the list on the main thread, and the completion runs only when release()
            // calls it.
            return m_inner->chats(query, [held = m_held, completion](const ChatResult<ChatCompletion>& result) {
                // Completions may come on any thread; the list is the main thread's.
                QMetaObject::invokeMethod(
                    qApp, [held, completion, result] { held->append([completion, result] { completion(result); }); },
                    Qt::QueuedConnection);
            });
        }
        ChatRequestPtr chatsStream(const ChatQuery& query, StreamResultCallback onResult,
                                   StreamEndCallback onEnd) override
        {
            return m_inner->chatsStream(query, std::move(onResult), std::move(onEnd));
        }

    private:
        ChatClientPtr m_inner;
        Held m_held;
    };
    // Shared, so the factory's lambda, every client and this object all see the same list.
    Held m_held = std::make_shared<QList<std::function<void()>>>();
};

} // namespace

TEST_F(ReplaceTest, ProofreadReplacesTheSelectionWithTheAnswerAndHides)
{
    // The default selection is "teh" at the start of a field holding "teh quick fox".
    showToolbar(selection());
    manager->proofreadAndReplace();
    // The loading state starts at once, before any answer comes back.
    EXPECT_TRUE(manager->isLoading());
    EXPECT_EQ(manager->loadingText(), QStringLiteral("Proofreading..."));
    auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::loading);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    const auto requests = backend->recordedRequests("chatCompletions");
    ASSERT_EQ(requests.size(), 1u);
    const QString user = userMessageOf(requests.front());
    // The selected text goes to the gateway inside a fenced block.
    EXPECT_TRUE(user.contains(QStringLiteral("```\nteh\n```"))) << user.toStdString();
    // The fake gateway answers "echo: " followed by the user message. Only the selected range 0..3
    // is replaced, so " quick fox" follows the answer.
    EXPECT_EQ(fieldValue(), QStringLiteral("echo: ") + user + QStringLiteral(" quick fox"));
    EXPECT_FALSE(manager->error().has_value());
    EXPECT_FALSE(manager->isVisible());
    EXPECT_FALSE(manager->loadingText().has_value());
}

TEST_F(ReplaceTest, TranslateAndReplaceAsksForTheStoredLanguageOrEnglish)
{
    // The first pass stores nothing and expects English. The second stores Japanese first.
    for (const std::optional<QString>& stored : {std::optional<QString>(), std::optional<QString>("Japanese")}) {
        SCOPED_TRACE(stored.value_or("none").toStdString());
        if (stored)
            UserDefaults::standard().setString(QStringLiteral("selectedReplacingTargetLanguage"), *stored);
        backend->clearRecordedRequests();
        // Each pass resets the selection and clears the published one, so the toolbar is shown
        // afresh for "teh".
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
        // The first pass rewrote the field, so its text is put back for the next pass.
        desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
    }
}

TEST_F(ReplaceTest, ApplicationsOnThePasteListGetTheAnswerByPaste)
{
    SelectedTextContext context = selection();
    // The context asks for insertion by command, so the answer goes through the pasteboard and
    // posted key events rather than an accessibility write.
    context.useCommandToInsert = true;
    showToolbar(context);
    manager->proofreadAndReplace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    EXPECT_TRUE(desktop->pasteboard().string().value_or(QString()).startsWith(QStringLiteral("echo: ")));
    const auto posted = desktop->keyEvents().postedEvents();
    // Two events are posted, and the first is the V key with the command modifier.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted.front().event.keyCode, platform::keycode::v);
    EXPECT_TRUE(posted.front().event.flags & platform::modifier::command);
    // On this route nothing is written through accessibility.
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
    // Each case moves the user away after the request was sent and before its answer is released.
    const Case cases[] = {
        {"another field", [&] { ax.setFocusedElement(editorPid, otherField); }},
        {"another application", [&] { ax.setFocusedApplication(otherPid); }},
        {"other text in the same field", [&] { ax.setSelection(field, QStringLiteral("quick"), {4, 5}); }},
        {"the same word elsewhere in the field", [&] {
             // The same text at another offset (10, length 3) must count as a different selection,
             // so the text alone does not identify it.
             ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick teh"), true);
             ax.setSelection(field, QStringLiteral("teh"), {10, 3});
         }},
    };
    HeldAnswers held;
    // Answers from the gateway client are held, so the move can happen while the request runs.
    manager->chat().setClientFactory(held.factory(&gatewayClient));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass restores focus, text and selection and empties the write log, so earlier
        // passes do not carry over.
        ax.setFocusedApplication(editorPid);
        ax.setFocusedElement(editorPid, field);
        ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
        ax.setSelection(field, QStringLiteral("teh"), {0, 3}, QRectF(100, 380, 30, 20));
        ax.clearAttributeWrites();
        publish(std::nullopt);
        showToolbar(selection());
        manager->proofreadAndReplace();
        // While the request runs: the answer is held until then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.count() == 1; }, eventually::patienceMs));
        c.move();
        // Read after the move, so the comparison covers only what the answer might have done.
        const QString before = fieldValue();
        held.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));

        EXPECT_TRUE(ax.attributeWrites().isEmpty());
        EXPECT_EQ(fieldValue(), before);
        EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());
        ASSERT_TRUE(manager->error().has_value());
        EXPECT_EQ(manager->error()->kind(), ToolbarError::Kind::selectionChanged);
        // The toolbar shows the error instead of hiding, then hides by itself.
        EXPECT_TRUE(manager->isVisible());
        auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
        EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::error);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    }
}

// The editor may be slow to tell where its selection is, or not answer before it has something
// from this program: the toolbar never waits for it. It stays loading meanwhile, and the answer
// is written once the editor has told that the selection is still the one it was made for.
TEST_F(ReplaceTest, TheEditorIsAskedWithoutHoldingUpTheProgram)
{
    // The editor late to tell where the selection is, or whether it is still selected; or the
    // window manager late to tell which application is in front before the write.
    enum class Late { whereTheSelectionIs, whetherItIsStillSelected, whoIsInFront };
    struct Case {
        const char* name;
        Late late;
        std::function<void()> move; // while the editor does not answer
        bool written;
    };
    auto& ax = desktop->accessibility();
    const Case cases[] = {
        {"before the request", Late::whereTheSelectionIs, [] {}, true},
        {"before the write", Late::whetherItIsStillSelected, [] {}, true},
        {"before the write, the same word selected elsewhere meanwhile", Late::whetherItIsStillSelected, [&] {
             ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick teh"), true);
             ax.setSelection(field, QStringLiteral("teh"), {10, 3});
         }, false},
        {"before the write, another field focused meanwhile", Late::whetherItIsStillSelected,
         [&] { ax.setFocusedElement(editorPid, otherField); }, false},
        {"before the write, the window manager", Late::whoIsInFront, [] {}, true},
        {"before the write, the window manager, which then has no application in front", Late::whoIsInFront,
         [&] { ax.setFocusedApplication(std::nullopt); }, false},
    };
    // Chooses what to delay: the window manager for whoIsInFront, otherwise the editor's answers.
    const auto beLate = [&](Late late, bool isLate) {
        if (late == Late::whoIsInFront)
            ax.setWindowManagerLate(isLate);
        else
            ax.setApplicationHangs(editorPid, isLate);
    };
    HeldAnswers held;
    manager->chat().setClientFactory(held.factory(&gatewayClient));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax.setFocusedElement(editorPid, field);
        ax.setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("teh quick fox"), true);
        ax.setSelection(field, QStringLiteral("teh"), {0, 3}, QRectF(100, 380, 30, 20));
        ax.clearAttributeWrites();
        backend->clearRecordedRequests();
        publish(std::nullopt);
        showToolbar(selection());
        const QString before = fieldValue();

        // The editor hangs before the action, so the lookup of where the selection is, which comes
        // before the request, is the late step.
        if (c.late == Late::whereTheSelectionIs)
            ax.setApplicationHangs(editorPid, true);
        manager->proofreadAndReplace();
        if (c.late == Late::whereTheSelectionIs) {
            // Twenty turns of the event loop pass with no answer from the editor. The manager must
            // stay loading without sending the request.
            for (int turn = 0; turn < 20; ++turn)
                QCoreApplication::processEvents();
            EXPECT_TRUE(manager->isLoading());
            EXPECT_TRUE(backend->recordedRequests("chatCompletions").empty()); // sent with the answer
            ax.setApplicationHangs(editorPid, false);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.count() == 1; }, eventually::patienceMs));

        // In the other cases the delay starts after the gateway has answered and before the answer
        // is released, so the check made just before writing is the late step.
        if (c.late != Late::whereTheSelectionIs)
            beLate(c.late, true);
        held.release();
        if (c.late != Late::whereTheSelectionIs) {
            for (int turn = 0; turn < 20; ++turn)
                QCoreApplication::processEvents();
            EXPECT_TRUE(manager->isLoading());
            // Nothing is written while that check is pending.
            EXPECT_EQ(fieldValue(), before);
            // The move happens while the check waits, so when the delay ends the check sees the
            // new state.
            c.move();
            beLate(c.late, false);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));

        // The fake counts calls made into the hung application, and there must be none.
        EXPECT_EQ(ax.callsWhileHung(), 0);
        if (c.written) {
            EXPECT_EQ(ax.attributeWrites().size(), 1);
            EXPECT_TRUE(fieldValue().startsWith(QStringLiteral("echo: "))) << fieldValue().toStdString();
            EXPECT_FALSE(manager->error().has_value());
        } else {
            EXPECT_TRUE(ax.attributeWrites().isEmpty());
            ASSERT_TRUE(manager->error().has_value());
            EXPECT_EQ(manager->error()->kind(), ToolbarError::Kind::selectionChanged);
        }
        // Each pass waits for the toolbar to hide before the next pass starts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    }
}

// Hidden while the editor is asked where its selection is: nothing is asked of the gateway, and
// the toolbar is left without its loading state.
TEST_F(ReplaceTest, HidingWhileTheEditorIsAskedSendsNothing)
{
    auto& ax = desktop->accessibility();
    showToolbar(selection());
    // The editor hangs, so the selection lookup cannot finish.
    ax.setApplicationHangs(editorPid, true);
    manager->proofreadAndReplace();
    EXPECT_TRUE(manager->isLoading());
    // A scroll event hides the toolbar while the lookup is still pending, and that ends the
    // loading state at once.
    desktop->eventMonitors().injectGlobalEvent(scrollEvent());
    EXPECT_FALSE(manager->isVisible());
    EXPECT_FALSE(manager->isLoading());
    ax.setApplicationHangs(editorPid, false);
    // Once the editor answers, its late reply must not send anything.
    settleAccessibility();
    EXPECT_FALSE(manager->chat().isLoading()); // a request sent would be running now
    settle();
    EXPECT_TRUE(backend->recordedRequests("chatCompletions").empty());
    EXPECT_TRUE(ax.attributeWrites().isEmpty());
    EXPECT_EQ(ax.callsWhileHung(), 0);
}

TEST_F(ReplaceTest, TheAnswerGoesInByTheRouteThatWorksAndAFailureIsShown)
{
    struct Case {
        const char* name;
        // Whether the field's selected text may be set through accessibility.
        bool selectedTextSettable;  // the field offers an accessible way to write its selection
        platform::AXError writeError; // what the application makes of the write
        bool keysCanBeMade;
        bool written;                 // the field shows the answer through accessibility
        bool pasted;                  // the answer went in by Ctrl+V
    };
    // "write ignored" falls back to paste after the write, and "neither write nor paste" ends with
    // an error.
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
        // How the application answers the accessibility write in this case.
        ax.setTextWriteError(field, c.writeError);
        desktop->keyEvents().setCreationFails(true, !c.keysCanBeMade);
        desktop->keyEvents().clearPostedEvents();
        // The clipboard starts with the user's own text, so an answer placed on the pasteboard can
        // be told apart.
        desktop->pasteboard().setString(QStringLiteral("the user's clipboard"));
        // The published selection is cleared before the toolbar is shown again for this pass.
        publish(std::nullopt);
        showToolbar(selection());
        manager->proofreadAndReplace();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));

        EXPECT_EQ(fieldValue().startsWith(QStringLiteral("echo: ")), c.written) << fieldValue().toStdString();
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), c.pasted ? 2 : 0);
        // The pasteboard holds the answer when it was pasted, and also when the paste keys could
        // not be made.
        EXPECT_EQ(desktop->pasteboard().string().value_or(QString()).startsWith(QStringLiteral("echo: ")),
                  c.pasted || !c.keysCanBeMade);
        // A successful route leaves no error and hides the toolbar. The remaining case must show
        // the write failure.
        if (c.written || c.pasted) {
            EXPECT_FALSE(manager->error().has_value());
            EXPECT_FALSE(manager->isVisible());
            continue;
        }
        ASSERT_TRUE(manager->error().has_value());
        EXPECT_EQ(manager->error()->kind(), ToolbarError::Kind::writeFailed);
        // The field keeps its original text.
        EXPECT_EQ(fieldValue(), QStringLiteral("teh quick fox"));
        EXPECT_TRUE(manager->isVisible()) << "a failed write must not look like a finished replace";
        EXPECT_EQ(FloatingToolbar::errorText(*manager->error()),
                  QStringLiteral("The answer could not be written into the application"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    }
}

TEST_F(ReplaceTest, AGatewayErrorShowsItsMessageWritesNothingAndHidesLater)
{
    // The fake gateway answers with an error body, whose message is shown below.
    backend->setStreamScenario(fakebackend::StreamScenario::ErrorBody);
    showToolbar(selection());
    // The capture starts just before the action, so only its log lines are counted.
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
    // The panel is checked before it is searched, so a missing window fails the assertion below
    // instead of crashing.
    auto* toolbar = panel ? panel->findChild<FloatingToolbar*>() : nullptr;
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->content(), FloatingToolbar::Content::error);
    EXPECT_TRUE(desktop->accessibility().attributeWrites().isEmpty());
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->isVisible(); }, eventually::patienceMs));
    // The error is cleared once the toolbar hides.
    EXPECT_FALSE(manager->error().has_value());
}

TEST_F(ReplaceTest, ASecondReplaceWhileOneRunsDoesNotWriteTwice)
{
    showToolbar(selection());
    // The repeated proofread and the translate arrive while the first request runs. Only one
    // request, one write and one "echo: " result may follow.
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
    // The request never answers, so only hiding can end it.
    backend->setStreamScenario(fakebackend::StreamScenario::Hang);
    struct Case {
        const char* name;
        std::function<void()> hide;
    };
    // Both ways of hiding must cancel the request; an empty selection counts as the selection
    // being cleared.
    const Case cases[] = {
        {"scroll wheel", [&] { desktop->eventMonitors().injectGlobalEvent(scrollEvent()); }},
        {"selection cleared", [&] { publish(selection(QString())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(std::nullopt);
        showToolbar(selection());
        manager->proofreadAndReplace();
        // Hiding waits until the request is recorded, so the cancel covers a request that is
        // really running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !backend->recordedRequests("chatCompletions").empty(); }, eventually::patienceMs));
        c.hide();
        EXPECT_FALSE(manager->isVisible());
        EXPECT_FALSE(manager->isLoading());
        // The chat itself stops loading, which shows the request was cancelled rather than left
        // running.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager->chat().isLoading(); }, eventually::patienceMs));
        settle();
        EXPECT_TRUE(desktop->accessibility().attributeWrites().isEmpty());
        EXPECT_FALSE(manager->error().has_value());
        // Cleared so the next pass waits for its own request.
        backend->clearRecordedRequests();
    }
}

TEST_F(ReplaceTest, NothingRunsWhileTheToolbarIsHidden)
{
    // With no toolbar shown, both actions do nothing.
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
    // The action is refused at once, without entering the loading state, and shows the notEditable
    // error.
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
