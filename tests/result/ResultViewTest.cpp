/*
 * Behaviour tests for the Result page. Most tests open a ResultView through the fixture; tests
 * that involve sign-in or the desktop's browser go through the LauncherPanelManager singleton
 * instead. Each test feeds chunks and endings into the scripted call, then checks the logged
 * requests, the message rows, the error row, the floating buttons, scrolling and animations. Tests
 * that use the launcher reset it at both start and end, because its state outlives a single test.
 * Nearly every check follows a drainMainThread(), so queued UI work has already run.
 */
#include "support/Eventually.h"
#include "ResultTestSupport.h"

#include "auth/AuthService.h"
#include "core/Constants.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "result/CopyButton.h"
#include "result/MessageActionButton.h"
#include "result/MarkdownView.h"
#include "result/MessageInputView.h"
#include "result/MessageResponseView.h"
#include "result/ScrollToBottomButton.h"
#include "result/StopButton.h"
#include "toolbar/PopupView.h"
#include "result/UserMessageView.h"
#include "ui/Motion.h"
#include "ui/UiTestSupport.h"
#include "windows/FloatingPanel.h"
#include <QAbstractAnimation>
#include <QApplication>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using ResultViewTest = ResultPageFixture;

// The third field is always std::nullopt, so only the message, type and code vary between the
// table's cases.
ChatError gatewayError(const QString& message, const QString& type, std::optional<QString> code)
{
    return ChatError::completion(ChatCompletionError{message, type, std::nullopt, std::move(code)});
}

// Keeps the order of the query's messages, so mid(0, 2) of the result checks exactly the first
// two.
QList<ChatRole> roles(const ChatQuery& query)
{
    QList<ChatRole> result;
    for (const auto& message : query.messages)
        result.append(message.role);
    return result;
}

TEST_F(ResultViewTest, SendsWhenShownAndShowsUserAndAssistantRowsOnly)
{
    ResultView& view = open();
    // Showing the page is enough to send: the test makes no explicit request call.
    ASSERT_EQ(log->calls.size(), 1u);
    EXPECT_EQ(lastCall().provider, QStringLiteral("OpenAI"));
    EXPECT_EQ(lastCall().query.model, QStringLiteral("gpt-4o-mini"));
    // Only the first two roles are checked; the query may carry more messages after them.
    EXPECT_EQ(roles(lastCall().query).mid(0, 2), (QList<ChatRole>{ChatRole::system, ChatRole::user}));

    // The system message has no row; the placeholder answer shows the pulsing dot.
    QList<QWidget*> rows = view.messageRows();
    // Two rows, although the query holds three kinds of content: the system message gets no row.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(qobject_cast<UserMessageView*>(rows[0]), nullptr);
    auto* answer = qobject_cast<MessageResponseView*>(rows[1]);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->loadingIndicator()->isVisibleTo(&view));
    EXPECT_FALSE(view.modelSelector()->isEnabled());
    EXPECT_EQ(view.modelSelectorTitle(), QStringLiteral("GPT-4o mini"));

    stream(QStringLiteral("Hello"));
    rows = view.messageRows();
    answer = qobject_cast<MessageResponseView*>(rows.last());
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->loadingIndicator()->isVisibleTo(&view));
    EXPECT_EQ(answer->actionBarOpacity(), 0) << "no actions while the answer streams";
    finish();
    // After finish() the action bar is fully opaque, with no fade left pending for the check.
    EXPECT_EQ(answer->actionBarOpacity(), 1);
    EXPECT_TRUE(view.modelSelector()->isEnabled());
    EXPECT_EQ(view.errorRow(), nullptr);
}

// What the error row says and offers, by the error the session ended with.
TEST_F(ResultViewTest, ErrorRowTable)
{
    struct Case {
        const char* name;
        ChatError error;
        QString text;
        bool backendCode; // a "quorbel" error with a code
        // The expected text of the error row's button, or std::nullopt when the row has no button.
        std::optional<QString> action;
    };
    const QString login = QStringLiteral("Login");
    const QString updateToPro = QStringLiteral("Update to Pro");
    // This is the backend code passed to gatewayError, not a button label.
    const QString signIn = QStringLiteral("login_required");
    // An action appears only when the type is exactly the lowercase "quorbel" and the code is
    // login_required (Login) or free_quota_exceeded (Update to Pro). The same codes under
    // "Quorbel" or "openai" give no button. Transport, timeout, HTTP and decoding errors show
    // fixed sentences in place of a gateway message.
    const QList<Case> cases = {
        {"transport failure", ChatError::transport(1, QStringLiteral("refused")),
         QStringLiteral("Could not connect to the server."), false, std::nullopt},
        {"timeout", ChatError::timedOut(), QStringLiteral("The request timed out."), false, std::nullopt},
        {"other type", gatewayError(QStringLiteral("Bad request"), QStringLiteral("invalid_request_error"), signIn),
         QStringLiteral("Bad request"), false, std::nullopt},
        {"type case differs", gatewayError(QStringLiteral("Sign in"), QStringLiteral("Quorbel"), signIn),
         QStringLiteral("Sign in"), false, std::nullopt},
        {"login required", gatewayError(QStringLiteral("Please sign in"), QStringLiteral("quorbel"), signIn),
         QStringLiteral("Please sign in"), true, login},
        {"quota", gatewayError(QStringLiteral("Quota used up"), QStringLiteral("quorbel"), QStringLiteral("quota_exceeded")),
         QStringLiteral("Quota used up"), true, std::nullopt},
        {"unknown code", gatewayError(QStringLiteral("Odd"), QStringLiteral("quorbel"), QStringLiteral("no_such_code")),
         QStringLiteral("Odd"), true, std::nullopt},
        {"no code", gatewayError(QStringLiteral("Plain"), QStringLiteral("quorbel"), std::nullopt), QStringLiteral("Plain"),
         false, std::nullopt},
        {"empty message", gatewayError(QString(), QStringLiteral("quorbel"), signIn), QString(), true, login},
        {"markup stays text", gatewayError(QStringLiteral("<b>bold</b>"), QStringLiteral("openai"), std::nullopt),
         QStringLiteral("<b>bold</b>"), false, std::nullopt},
        {"a proxy's error page", ChatError::httpError(502), QStringLiteral("The server answered 502 Bad Gateway."), false,
         std::nullopt},
        {"a failing status no standard phrase names", ChatError::httpError(599, QStringLiteral("Network Timeout")),
         QStringLiteral("The server answered 599 Network Timeout."), false, std::nullopt},
        {"too many requests without the gateway's error object", ChatError::httpError(429),
         QStringLiteral("The service is busy or the limit was reached (429 Too Many Requests)."), false, std::nullopt},
        {"the gateway's error object keeps its message whatever the status",
         ChatError::completion({QStringLiteral("Free requests used up"), QStringLiteral("quorbel"), std::nullopt,
                                QStringLiteral("free_quota_exceeded")})
             .withHttpStatus(429),
         QStringLiteral("Free requests used up"), true, updateToPro},
        {"free quota, empty message", gatewayError(QString(), QStringLiteral("quorbel"), QStringLiteral("free_quota_exceeded")),
         QString(), true, updateToPro},
        {"advanced model quota",
         gatewayError(QStringLiteral("Advanced quota used up"), QStringLiteral("quorbel"),
                      QStringLiteral("advanced_model_quota_exceeded")),
         QStringLiteral("Advanced quota used up"), true, std::nullopt},
        {"free quota from another service", gatewayError(QStringLiteral("Limit"), QStringLiteral("openai"),
                                                         QStringLiteral("free_quota_exceeded")),
         QStringLiteral("Limit"), false, std::nullopt},
        {"an unreadable answer", ChatError::decoding(QStringLiteral("not JSON")).withHttpStatus(200),
         QStringLiteral("The answer could not be read."), false, std::nullopt},
    };
    // Each case calls open() again, which replaces the previous page, so every error lands on a
    // fresh session and a fresh error row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultView& view = open();
        finish(c.error);
        ASSERT_NE(view.errorRow(), nullptr);
        EXPECT_EQ(view.errorRow()->messageLabel()->text(), c.text);
        // Plain text, so the "<b>bold</b>" case shows its tags literally rather than as markup.
        EXPECT_EQ(view.errorRow()->messageLabel()->textFormat(), Qt::PlainText);
        // serverError() is set only for a "quorbel" error that carries a code; for example, the
        // "no code" case has the right type but stays empty.
        EXPECT_EQ(view.serverError().has_value(), c.backendCode);
        QAbstractButton* action = view.errorRow()->actionButton();
        EXPECT_EQ(action ? std::optional<QString>(action->text()) : std::nullopt, c.action);
    }
    // An unknown code counts as "other".
    open();
    finish(gatewayError(QStringLiteral("Odd"), QStringLiteral("quorbel"), QStringLiteral("no_such_code")));
    // The first member of the serverError() pair is the code; an unrecognised string maps to other
    // rather than being dropped.
    EXPECT_EQ(page->serverError()->first, ServerAPIError::Code::other);
}

TEST_F(ResultViewTest, FollowUpAfterAnErrorRemovesTheRow)
{
    ResultView& view = open();
    finish(ChatError::timedOut());
    ASSERT_NE(view.errorRow(), nullptr);
    view.messageInput()->setText(QStringLiteral("again"));
    // The follow-up is sent on the same session as the failed request.
    view.messageInput()->submit();
    drainMainThread();
    EXPECT_EQ(view.errorRow(), nullptr);
    // Two calls in the log: the timed-out one and the follow-up.
    EXPECT_EQ(log->calls.size(), 2u);
}

TEST_F(ResultViewTest, StopCancelsTheStreamAndLeaves)
{
    ResultView& view = open();
    EXPECT_TRUE(view.stopButton()->isVisibleTo(&view)) << "shown from the request on, before the first chunk";
    stream(QStringLiteral("Partial"));
    EXPECT_TRUE(view.stopButton()->isVisibleTo(&view));
    view.stopButton()->click();
    drainMainThread();
    // The cancel reaches the scripted call, which records it.
    EXPECT_TRUE(lastCall().cancelled);
    // Gone at once for the pointer; it fades out on screen.
    EXPECT_FALSE(view.isStopButtonShown());
    // The button ignores the pointer at once, even while its fade is still painting it.
    EXPECT_TRUE(view.stopButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EVENTUALLY(!view.stopButton()->isVisibleTo(&view));
    EXPECT_TRUE(view.chat()->isCanceled());
    // The partial answer stays.
    EXPECT_EQ(view.chat()->lastAssistantMessage()->content(), QStringLiteral("Partial"));
}

TEST_F(ResultViewTest, RegenerateFromAnyRowSendsTheConversationWithoutTheLatestAnswer)
{
    ResultView& view = open();
    stream(QStringLiteral("First answer"));
    finish();
    view.messageInput()->setText(QStringLiteral("And more?"));
    view.messageInput()->submit();
    drainMainThread();
    stream(QStringLiteral("Second answer"), QStringLiteral("c2"));
    finish();
    ASSERT_EQ(log->calls.size(), 2u);

    // The first answer's button regenerates the latest answer.
    auto* first = qobject_cast<MessageResponseView*>(view.messageRows().at(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->message()->content(), QStringLiteral("First answer"));
    EXPECT_FALSE(first->isLastMessage());
    // The button is on the earlier answer, yet the request drops only the latest answer. The query
    // keeps the first answer and the follow-up question.
    first->regenerateButton()->click();
    drainMainThread();
    ASSERT_EQ(log->calls.size(), 3u);
    QStringList sent;
    for (const auto& message : lastCall().query.messages)
        sent.append(message.content);
    EXPECT_TRUE(sent.contains(QStringLiteral("First answer")));
    EXPECT_TRUE(sent.contains(QStringLiteral("And more?")));
    EXPECT_FALSE(sent.contains(QStringLiteral("Second answer")));
}

// The usual regenerate: the button of the latest answer, whose row the regenerate removes.
// The row lives until its click is over; the new answer then gets a row of its own.
TEST_F(ResultViewTest, RegenerateFromTheLastRowReplacesItAfterItsClick)
{
    ResultView& view = open();
    stream(QStringLiteral("Only answer"));
    finish();
    ASSERT_EQ(log->calls.size(), 1u);
    QPointer<MessageResponseView> last = qobject_cast<MessageResponseView*>(view.messageRows().last());
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(last->isLastMessage());
    ASSERT_EQ(last->actionBarOpacity(), 1);

    QAbstractButton* button = last->regenerateButton();
    // QTest::mouseClick delivers press and release synchronously, so the next two checks run
    // before any queued work has had a turn.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_FALSE(last.isNull()) << "the clicked row outlives its own click";
    EXPECT_EQ(log->calls.size(), 1u) << "the regenerate runs after the click";

    drainMainThread();
    // Flushes deferred deletions explicitly, so a row deleted later is really gone before the
    // QPointer check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(log->calls.size(), 2u);
    // The first call had already finished, so regenerating sends anew without cancelling it.
    EXPECT_FALSE(log->calls.front()->cancelled);
    QStringList sent;
    for (const auto& message : lastCall().query.messages)
        sent.append(message.content);
    EXPECT_FALSE(sent.contains(QStringLiteral("Only answer")));
    EXPECT_TRUE(last.isNull()) << "the old answer's row is gone";
    const QList<QWidget*> rows = view.messageRows();
    // Still two rows: the user message and the new placeholder. The old answer's row is not kept
    // beside the new one.
    ASSERT_EQ(rows.size(), 2);
    auto* placeholder = qobject_cast<MessageResponseView*>(rows.last());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isLastMessage());
    EXPECT_TRUE(placeholder->loadingIndicator()->isVisibleTo(&view));

    // A new chunk id, since this is the second call's stream.
    stream(QStringLiteral("New answer"), QStringLiteral("c2"));
    finish();
    auto* answer = qobject_cast<MessageResponseView*>(view.messageRows().last());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->message()->content(), QStringLiteral("New answer"));
}

TEST_F(ResultViewTest, CopyWritesTheRowsOwnText)
{
    ResultView& view = open();
    stream(QStringLiteral("Answer one"));
    finish();
    view.messageInput()->setText(QStringLiteral("more"));
    view.messageInput()->submit();
    drainMainThread();
    stream(QStringLiteral("Answer two"), QStringLiteral("c2"));
    finish();
    // Row 1 is the first answer, not the latest one.
    auto* first = qobject_cast<MessageResponseView*>(view.messageRows().at(1));
    ASSERT_NE(first, nullptr);
    first->copyButton()->click();
    // The pasteboard gets this row's own text, not the text of the latest answer.
    EXPECT_EQ(desktop->pasteboard().string(), QStringLiteral("Answer one"));
    EXPECT_TRUE(first->copyButton()->isCopied());
}

TEST_F(ResultViewTest, EscGoesBackAndIsSwallowedEvenWithoutABackAction)
{
    const platform::Event esc = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::escape);
    const platform::Event letter = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::a);
    open();
    // The keys are typed into the page's window.
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get(), eventually::patienceMs));
    // std::nullopt means the local monitor swallowed Esc. The letter comes back as a value, which
    // means it was passed on.
    EXPECT_EQ(desktop->eventMonitors().injectLocalEvent(esc), std::nullopt);
    EXPECT_TRUE(desktop->eventMonitors().injectLocalEvent(letter).has_value());
    drainMainThread();
    EXPECT_EQ(backs, 1);

    page.reset();
    // Destroying the page removes its local event monitor, leaving none installed.
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 0) << "the monitor goes with the page";
    open(explainCommand(QStringLiteral("x")), false);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get(), eventually::patienceMs));
    // Without a back action, Esc is still swallowed and backs stays at 1.
    EXPECT_EQ(desktop->eventMonitors().injectLocalEvent(esc), std::nullopt);
    drainMainThread();
    EXPECT_EQ(backs, 1);
}

TEST_F(ResultViewTest, AnotherModelRunsTheCommandAgain)
{
    ResultView& view = open();
    // Picked while streaming: the running answer is cancelled first.
    view.rerun(otherModel());
    // The cancel happens synchronously inside rerun(); the new call appears in the log only after
    // draining.
    EXPECT_TRUE(log->calls.front()->cancelled);
    drainMainThread();
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(lastCall().provider, QStringLiteral("Anthropic"));
    EXPECT_EQ(lastCall().query.model, QStringLiteral("claude-haiku"));
    // rerun() stores the model on the command itself, and the selector follows it.
    EXPECT_EQ(view.command()->chosenModel, otherModel());
    EXPECT_EQ(view.selectedModel(), otherModel());
    stream(QStringLiteral("Done"));
    finish();

    // The same model again after the answer finished: no cancel, a new run.
    view.rerun(otherModel());
    drainMainThread();
    // The second call had finished, so choosing the same model again does not cancel it.
    EXPECT_FALSE(log->calls.at(1)->cancelled);
    EXPECT_EQ(log->calls.size(), 3u);
    EXPECT_EQ(view.chat()->conversation()->messages().size(), 3) << "the conversation starts over";
}

TEST_F(ResultViewTest, LeavingCancelsAndUnpins)
{
    ResultView& view = open();
    // The pin writes through the Binding the fixture passed in, so pinned reflects the page's
    // state.
    view.pinButton()->click();
    EXPECT_TRUE(pinned.value());
    EXPECT_EQ(view.pinHelpText(), QStringLiteral("Unpin window"));
    // Leaving cancels the running call and writes false back through the shared pin binding.
    view.onPageDisappear();
    EXPECT_TRUE(lastCall().cancelled);
    EXPECT_FALSE(pinned.value());

    // A finished answer is cancelled too; nothing is left running or reported.
    page.reset();
    ResultView& second = open();
    stream(QStringLiteral("All"));
    finish();
    second.onPageDisappear();
    // Even after a finished answer, leaving the page leaves the session not receiving.
    EXPECT_FALSE(second.chat()->isReceiving());
}

TEST_F(ResultViewTest, LoginSignsInWithThePageKeptAndRunsAgain)
{
    // The launcher is process-wide. Resetting it before and after the test keeps other tests from
    // seeing this one's panel or pages.
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.resetForTesting();
    std::function<void(const AuthSession&)> succeed;
    // The presenter only keeps the success callback and drops the failure one. No window appears,
    // and the sign-in completes only when the test calls succeed.
    AuthService::shared().setSignInPresenter(
        [&succeed](std::function<void(const AuthSession&)> onSuccess, std::function<void(const AuthClientError&)>) {
            succeed = std::move(onSuccess);
        });

    launcher.open(explainCommand(QStringLiteral("needs login")));
    auto* view = qobject_cast<ResultView*>(launcher.view()->currentView());
    ASSERT_NE(view, nullptr);
    // Installed after open() but before draining, so the request the launcher's page sends on
    // appearing goes through the scripted client.
    view->chat()->setClientFactory(ScriptedChatClient::factory(log));
    drainMainThread();
    ASSERT_EQ(log->calls.size(), 1u);
    finish(gatewayError(QStringLiteral("Please sign in"), QStringLiteral("quorbel"), QStringLiteral("login_required")));
    ASSERT_NE(view->errorRow(), nullptr);
    ASSERT_NE(view->errorRow()->actionButton(), nullptr);

    view->errorRow()->actionButton()->click();
    drainMainThread();
    // Pressing Login hides the panel, yet the navigation still holds the Result page.
    EXPECT_FALSE(launcher.isPresent());
    EXPECT_FALSE(launcher.keepsCurrentPage()) << "reset by the navigation once the panel was gone";
    ASSERT_TRUE(succeed);
    EXPECT_EQ(launcher.view()->currentView(), view) << "the Result page is kept";

    // Calling the stored callback completes the sign-in. The panel comes back with the same page,
    // and the command is sent again.
    succeed(AuthSession{});
    drainMainThread();
    EXPECT_TRUE(launcher.isPresent());
    EXPECT_EQ(launcher.view()->currentView(), view);
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(view->errorRow(), nullptr);

    // Clearing the presenter keeps the lambda, which refers to a local, from being called after
    // the test.
    AuthService::shared().setSignInPresenter({});
    launcher.resetForTesting();
}

// "Update to Pro" hands the pricing page to the desktop's browser once, and leaves the panel,
// its Result page, the session and its answer as they were.
TEST_F(ResultViewTest, UpdateToProOpensThePricingPageAndLeavesEverythingElse)
{
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.resetForTesting();
    launcher.open(explainCommand(QStringLiteral("one request too many")));
    auto* view = qobject_cast<ResultView*>(launcher.view()->currentView());
    ASSERT_NE(view, nullptr);
    view->chat()->setClientFactory(ScriptedChatClient::factory(log));
    drainMainThread();
    ASSERT_EQ(log->calls.size(), 1u);
    stream(QStringLiteral("Partial"));
    finish(gatewayError(QStringLiteral("Free requests used up"), QStringLiteral("quorbel"),
                        QStringLiteral("free_quota_exceeded")));
    ASSERT_NE(view->errorRow(), nullptr);
    QAbstractButton* update = view->errorRow()->actionButton();
    ASSERT_NE(update, nullptr);
    // Snapshots taken before the click, so the checks can show that the conversation and its rows
    // are untouched afterwards.
    const auto messages = view->chat()->conversation()->messages();
    const QList<QWidget*> rows = view->messageRows();

    QTest::mouseClick(update, Qt::LeftButton);
    drainMainThread();
    // Resolving a fragment-only reference keeps the base's scheme, host and path and replaces only
    // the fragment. The empty-path check therefore requires baseURL() to carry no path.
    const QUrl pricing = baseURL().resolved(QUrl(QStringLiteral("#pricing")));
    // Exactly one URL is opened, and it is the pricing one.
    EXPECT_EQ(desktop->workspace().openedURLs(), QList<QUrl>{pricing});
    EXPECT_EQ(pricing.fragment(), QStringLiteral("pricing"));
    EXPECT_EQ(pricing.path(), QString());
    EXPECT_TRUE(launcher.isPresent());
    EXPECT_EQ(launcher.view()->currentView(), view);
    EXPECT_EQ(log->calls.size(), 1u) << "nothing is sent again";
    EXPECT_EQ(view->chat()->conversation()->messages(), messages);
    EXPECT_EQ(view->messageRows(), rows);
    ASSERT_NE(view->errorRow(), nullptr);
    EXPECT_EQ(view->errorRow()->messageLabel()->text(), QStringLiteral("Free requests used up"));

    launcher.resetForTesting();
}

// Esc typed in the sign-in window that "Login" opened (the panel hidden, its Result page kept
// for the retry) belongs to that window: the page stays, and runs again after the sign-in.
// Esc typed into the panel still goes back.
TEST_F(ResultViewTest, EscInTheSignInWindowLeavesThePageForTheRetry)
{
    const platform::Event esc = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::escape);
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.resetForTesting();
    std::function<void(const AuthSession&)> succeed;
    // A local widget that the presenter shows and activates, so the next Esc arrives while it is
    // the active window.
    QWidget signInWindow;
    signInWindow.resize(300, 200);
    AuthService::shared().setSignInPresenter(
        [&](std::function<void(const AuthSession&)> onSuccess, std::function<void(const AuthClientError&)>) {
            succeed = std::move(onSuccess);
            signInWindow.show();
            signInWindow.activateWindow();
        });

    launcher.open(explainCommand(QStringLiteral("needs login")));
    QPointer<ResultView> view = qobject_cast<ResultView*>(launcher.view()->currentView());
    ASSERT_NE(view, nullptr);
    view->chat()->setClientFactory(ScriptedChatClient::factory(log));
    drainMainThread();
    finish(gatewayError(QStringLiteral("Please sign in"), QStringLiteral("quorbel"), QStringLiteral("login_required")));
    ASSERT_NE(view->errorRow(), nullptr);
    view->errorRow()->actionButton()->click();
    drainMainThread();
    ASSERT_TRUE(succeed);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&signInWindow, eventually::patienceMs));

    // The monitor passes the key on, with a value returned, rather than swallowing it for the
    // hidden panel.
    EXPECT_TRUE(desktop->eventMonitors().injectLocalEvent(esc).has_value()) << "the sign-in window gets its Esc";
    drainMainThread();
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(launcher.view()->currentView(), view.data()) << "the page is not popped";
    // Navigation still stands on the Result page, so the retry after sign-in has a page to run on.
    EXPECT_EQ(launcher.naviState().currentPage(), Page::ID::Result);
    EXPECT_FALSE(launcher.isPresent());

    signInWindow.hide();
    succeed(AuthSession{});
    drainMainThread();
    EXPECT_TRUE(launcher.isPresent());
    EXPECT_EQ(launcher.view()->currentView(), view.data());
    ASSERT_EQ(log->calls.size(), 2u) << "the command runs again after the sign-in";
    EXPECT_EQ(view->errorRow(), nullptr);

    // Typed into the panel, Esc goes back.
    QWidget* panel = view->window();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, eventually::patienceMs));
    // Back in the panel, Esc is swallowed again, and navigation returns to Home.
    EXPECT_FALSE(desktop->eventMonitors().injectLocalEvent(esc).has_value());
    // Polled, because the page change does not complete within the injection call.
    EXPECT_EVENTUALLY(launcher.naviState().currentPage() == Page::ID::Home);

    AuthService::shared().setSignInPresenter({});
    launcher.resetForTesting();
}

// The page around a streaming answer (its row, the column of rows, the scroll area) lays
// itself out in the turn of the event loop that renders a chunk: the answer has the height it
// asks for once the chunk shows, rather than a turn later for each level of the page.
TEST_F(ResultViewTest, TheTurnThatRendersAChunkLaysOutThePageAroundIt)
{
    open();
    QString received = QStringLiteral("The first paragraph.");
    stream(received);
    const QStringList chunks = {QStringLiteral("\n\nA second paragraph, which adds a line."),
                                QStringLiteral("\n\n- an item\n- another item"),
                                QStringLiteral("\n\n```cpp\nint x = 1;\n```\n\nAfter the code."),
                                QStringLiteral(" More words on the last line, enough of them to wrap it onto a second one.")};
    for (const QString& chunk : chunks) {
        SCOPED_TRACE(chunk.toStdString());
        received += chunk;
        lastCall().chunk(makeChunk(QStringLiteral("c1"), {chunk}));
        // value(1) gives nullptr while the answer row does not exist yet, which the loop treats as
        // not yet rendered.
        const auto answer = [&] { return qobject_cast<MessageResponseView*>(page->messageRows().value(1)); };
        // One turn at a time: the answer renders on its frame timer.
        for (int turn = 0; !(answer() && answer()->markdownView()->content() == received); ++turn) {
            // The turn count is bounded, so a render that never happens fails the test rather than
            // hanging it.
            ASSERT_LT(turn, 10000);
            // WaitForMoreEvents blocks until something arrives, so each iteration is one
            // event-loop turn, such as a tick of the frame timer.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const MarkdownView* markdown = answer()->markdownView();
        // Checked in the same turn that rendered the chunk, before any draining: the markdown
        // already has the height its width asks for.
        EXPECT_EQ(markdown->height(), markdown->heightForWidth(markdown->width()));
        const QWidget* content = page->conversationView()->widget();
        // The column of rows reaches at least the markdown's bottom edge in its own coordinates,
        // so the levels above the answer have grown in that turn as well.
        EXPECT_GE(content->height(), markdown->mapTo(content, QPoint(0, markdown->height())).y());
        // Settles everything before the next chunk, so each chunk's check starts from a laid-out
        // page.
        drainMainThread();
    }
}

TEST_F(ResultViewTest, ScrollToBottomButtonOnlyPastThirtyPoints)
{
    ResultView& view = open();
    QScrollBar* bar = tallAnswerScrolledToTop(view);
    // Needs more than 30 points of range, or the threshold under test could not be reached.
    ASSERT_GT(bar->maximum(), 30);
    EXPECT_TRUE(view.canScrollToBottom());
    EXPECT_TRUE(view.scrollToBottomButton()->isVisibleTo(&view));

    // Within 30 points of the end: no button. The page's height settles once the finished
    // answer's row has laid out its action bar.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Retried until the value sticks, because the maximum can still grow while the last row
        // settles.
        bar->setValue(bar->maximum() - 20);
        drainMainThread();
        return bar->value() == bar->maximum() - 20;
    }, eventually::patienceMs)) << bar->value() << " of " << bar->maximum();
    // At 20 points from the end the page reports no button at once; the fade out is then waited
    // for.
    EXPECT_FALSE(view.isScrollButtonVisible());
    EXPECT_EVENTUALLY(!view.scrollToBottomButton()->isVisibleTo(&view));

    bar->setValue(0);
    drainMainThread();
    // The button glides to the end along the default animation rather than jumping there.
    view.scrollToBottomButton()->click();
    // Right after the click the value has not moved, so the scroll did not jump.
    EXPECT_EQ(bar->value(), 0) << "no jump";
    EXPECT_TRUE(view.isScrollingToBottom());
    QList<int> passed;
    // Connected after the click, so only the glide's steps are recorded.
    QObject::connect(bar, &QScrollBar::valueChanged, &view, [&passed](int value) { passed << value; });
    EXPECT_EVENTUALLY(!view.isScrollingToBottom());
    EXPECT_EQ(bar->value(), bar->maximum());
    // Sorted ascending, so each recorded step moved down the page.
    EXPECT_TRUE(std::is_sorted(passed.cbegin(), passed.cend())) << "always downwards";
    EXPECT_FALSE(view.isScrollButtonVisible());
    EXPECT_EVENTUALLY(!view.scrollToBottomButton()->isVisibleTo(&view));

    // A follow-up heads for the end at once, and gets there.
    bar->setValue(0);
    view.messageInput()->setText(QStringLiteral("next"));
    view.messageInput()->submit();
    // The new rows are laid out while it glides: it follows the end they push down.
    EXPECT_EVENTUALLY(!view.isScrollingToBottom() && bar->value() == bar->maximum());
}

TEST_F(ResultViewTest, TheGlideToTheEndTakesTheDefaultCurveAndStopsWhenThePageHides)
{
    ResultView& view = open();
    QScrollBar* bar = tallAnswerScrolledToTop(view);
    ASSERT_GT(bar->maximum(), 30);

    // Starts the glide directly, without going through the button.
    view.scrollToBottom();
    ASSERT_TRUE(view.isScrollingToBottom());
    // The page's own animations (the buttons' and the rows' are theirs).
    QList<QVariantAnimation*> running;
    // Direct children only, so animations owned by the buttons and rows are left out of the count.
    for (QVariantAnimation* animation : view.findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() == QAbstractAnimation::Running)
            running << animation;
    }
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running[0]->duration(), Motion::standard().durationMs);
    EXPECT_EQ(running[0]->easingCurve(), Motion::standard().easing);

    // Off screen it is at the end at once, and nothing runs.
    view.hide();
    EXPECT_FALSE(view.isScrollingToBottom());
    // Hiding ends the glide by putting the scroll bar at its end.
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    view.scrollToBottom();
    // While hidden, a new glide does not start; it jumps to the end instead.
    EXPECT_FALSE(view.isScrollingToBottom());
    EXPECT_EQ(bar->value(), bar->maximum());

    // A user scroll takes over from a glide under way.
    view.show();
    drainMainThread();
    bar->setValue(0);
    view.scrollToBottom();
    ASSERT_TRUE(view.isScrollingToBottom());
    // One user scroll step ends the glide synchronously.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_FALSE(view.isScrollingToBottom());
}

} // namespace

TEST_F(ResultViewTest, FloatingButtonsSitAboveThePaddingAndComeAndGoGently)
{
    ResultView& view = open();
    StopButton* stop = view.stopButton();
    // 80 points above the page's own 16-point bottom padding, 16 from the trailing edge.
    EXPECT_EQ(stop->geometry().bottom() + 1, view.height() - 16 - 80);
    // The trailing edge is 16 points in from the right.
    EXPECT_EQ(stop->geometry().right() + 1, view.width() - 16);
    // It comes in: seen at once, fully there after its animation.
    EXPECT_TRUE(stop->isVisibleTo(&view));
    EXPECT_EVENTUALLY_EQ(stop->presence(), 1.0);
    // The centre colour at full presence, kept for comparison with a half-faded paint.
    const QColor there = sample(stop, QPoint(stop->width() / 2, stop->height() / 2));

    stream(QStringLiteral("Partial"));
    stop->click();
    drainMainThread();
    EXPECT_TRUE(stop->isVisibleTo(&view)) << "it fades out rather than vanishing";
    EXPECT_EVENTUALLY(!stop->isVisibleTo(&view));
    // Once hidden after the fade, presence has reached zero.
    EXPECT_EQ(stop->presence(), 0.0);
    // Half faded, it is lighter than fully there (over the page's light background).
    stop->setPresence(0.5);
    stop->show();
    const QColor half = sample(stop, QPoint(stop->width() / 2, stop->height() / 2));
    EXPECT_NE(half, there);
    stop->hide();

    // The scroll button sits centred at the same height.
    ScrollToBottomButton* scroll = view.scrollToBottomButton();
    // Horizontally centred: x is half the space left beside the button.
    EXPECT_EQ(scroll->x(), (view.width() - scroll->width()) / 2);
    EXPECT_EQ(scroll->geometry().bottom() + 1, view.height() - 16 - 80 + 10) << "10 points low while gone";
}

TEST_F(ResultViewTest, NoAnimationRunsWhileThePageIsHidden)
{
    ResultView& view = open();
    // The Stop button is on its way in; the page leaves the screen.
    ASSERT_TRUE(view.isStopButtonShown());
    view.hide();
    // Hiding while the button comes in sets presence straight to its target, 1.0.
    EXPECT_EQ(view.stopButton()->presence(), 1.0) << "straight to where it was going";
    for (QAbstractAnimation* animation : view.findChildren<QAbstractAnimation*>())
        EXPECT_NE(animation->state(), QAbstractAnimation::Running) << animation->parent()->metaObject()->className();
    // A change while hidden does not start one either.
    finish();
    // The end of the stream while hidden takes presence straight to 0.0.
    EXPECT_EQ(view.stopButton()->presence(), 0.0);
    for (QAbstractAnimation* animation : view.findChildren<QAbstractAnimation*>())
        EXPECT_NE(animation->state(), QAbstractAnimation::Running);
}

TEST_F(ResultViewTest, ModelSelectorLabelShowsItsPlateUnderThePointer)
{
    ResultView& view = open();
    finish();
    ASSERT_TRUE(view.modelSelector()->isEnabled());
    QWidget* label = view.modelSelectorLabelView();
    ASSERT_NE(label, nullptr);
    // Two points in from the label's left edge, where the plate's tint is sampled.
    const QPoint edge(2, label->height() / 2);
    const QPoint away(view.width() / 2, view.height() / 2);
    // The pointer moves as on a desktop: Qt itself works out which widgets it enters and leaves.
    QTest::mouseMove(&view, away);
    // The baseline colour, taken with the pointer away from the label.
    const QColor rest = sample(label, edge);
    EXPECT_FALSE(view.isModelChooserHovering());
    for (const QPoint& at : {edge, QPoint(label->width() / 2, label->height() / 2)}) {
        SCOPED_TRACE(at.x());
        QTest::mouseMove(label, at);
        EXPECT_TRUE(view.isModelChooserHovering());
        // Grey at 0.2 over what lies behind.
        EXPECT_TRUE(near(sample(label, edge), over(KitColor::gray(0.2), rest), 4));
        QTest::mouseMove(&view, away);
        EXPECT_FALSE(view.isModelChooserHovering());
        // Leaving the label brings the colour back to the baseline, within 1.
        EXPECT_TRUE(near(sample(label, edge), rest, 1));
    }
    // A click on the label is the control's: it opens the list.
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(label->width() / 2, label->height() / 2));
    EXPECT_TRUE(view.modelSelector()->isShowingPopover());
    // Closed again, so the popover does not outlive the test.
    view.modelSelector()->setShowingPopover(false);
}
