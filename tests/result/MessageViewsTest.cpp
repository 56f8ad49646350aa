#include "support/Eventually.h"
#include "support/SteppedAnimations.h"
#include "ResultTestSupport.h"

#include "accessibility/TextSelectionManager.h"
#include "core/IdleMemory.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "llm/CommandMessage.h"
#include "result/AIModelRow.h"
#include "result/AnswerInsertion.h"
#include "ui/Toaster.h"
#include "MarkdownTestSupport.h"
#include "result/CopyButton.h"
#include "result/MessageActionButton.h"
#include "result/MarkdownView.h"
#include "result/MessageInputView.h"
#include "result/MessageResponseView.h"
#include "result/ReferencedTextView.h"
#include "result/StringLineCount.h"
#include "result/UserMessageView.h"
#include "ui/ActionButton.h"
#include "ui/LevelTag.h"
#include "ui/Motion.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QHash>
#include <QtMath>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(StringLineCount, Table)
{
    const QList<std::pair<QString, int>> cases = {
        {QString(), 0},
        {QStringLiteral("a"), 1},
        {QStringLiteral("a\n"), 1},
        {QStringLiteral("a\nb"), 2},
        {QStringLiteral("\n\n"), 2},
        {QStringLiteral("a\r\nb"), 1},
        {QStringLiteral("a\r\n"), 1},
        {QStringLiteral("a\rb"), 1},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(lineCount(text), lines) << text.toStdString();
}

CommandPtr commandWith(std::optional<QString> custom, std::optional<QString> instruction, std::optional<QString> data)
{
    PromptTemplate t;
    t.id = QStringLiteral("explain");
    t.instruction = instruction;
    return Command::make(QStringLiteral("Explain"), t, {.data = data, .customInstruction = custom});
}

MessagePtr commandMessage(const CommandPtr& command, const QString& content = QStringLiteral("full prompt"))
{
    return std::make_shared<CommandMessage>(Message::newId(), ChatRole::user, content, false, QDateTime::currentDateTime(),
                                            command);
}

TEST(UserMessageView, BubbleTextAndQuotedBlock)
{
    struct Case {
        const char* name;
        MessagePtr message;
        QString text;
        std::optional<QString> quoted;
    };
    const QList<Case> cases = {
        {"custom instruction trimmed", commandMessage(commandWith(QStringLiteral("  Shorter \n"), QStringLiteral("Explain"), QStringLiteral("data"))),
         QStringLiteral("Shorter"), QStringLiteral("data")},
        {"blank custom instruction wins", commandMessage(commandWith(QStringLiteral("   "), QStringLiteral("Explain"), std::nullopt)),
         QString(), std::nullopt},
        {"template instruction", commandMessage(commandWith(std::nullopt, QStringLiteral(" Explain: "), QStringLiteral("x"))),
         QStringLiteral("Explain:"), QStringLiteral("x")},
        {"neither: content untrimmed", commandMessage(commandWith(std::nullopt, std::nullopt, QStringLiteral(" \n ")), QStringLiteral(" raw ")),
         QStringLiteral(" raw "), std::nullopt},
        {"typed follow-up", std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral(" hi "), false),
         QStringLiteral(" hi "), std::nullopt},
        {"markup shown as text", std::make_shared<Message>(Message::newId(), ChatRole::user, QStringLiteral("<i>x</i>"), false),
         QStringLiteral("<i>x</i>"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserMessageView view(c.message);
        EXPECT_EQ(view.textLabel()->text(), c.text);
        EXPECT_EQ(view.textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(view.referencedTextView() != nullptr, c.quoted.has_value());
        if (view.referencedTextView()) {
            EXPECT_EQ(view.referencedTextView()->text(), *c.quoted);
        }
    }
}

TEST(ReferencedTextView, CollapsesPastThreeLinesAndCountsTheRawText)
{
    EXPECT_EQ(ReferencedTextView::displayText(QStringLiteral("  both ends \n")), QStringLiteral(" both ends"));
    EXPECT_EQ(ReferencedTextView::displayText(QStringLiteral("word  ")), QStringLiteral("word  "));

    ReferencedTextView shortText(QStringLiteral("one\ntwo"));
    shortText.resize(400, 200);
    shortText.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shortText.textTruncated());
    EXPECT_FALSE(shortText.expandButton()->isVisibleTo(&shortText));
    EXPECT_EQ(shortText.countLabel()->text(), QStringLiteral("2 lines 2 words"));
    // One of each reads in the singular.
    ReferencedTextView oneWord(QStringLiteral("one"));
    EXPECT_EQ(oneWord.countLabel()->text(), QStringLiteral("1 line 1 word"));

    SteppedAnimations animations;
    ReferencedTextView longText(QStringLiteral("\n a\nb\nc\nd\ne"));
    longText.resize(400, 300);
    longText.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(longText.textTruncated());
    EXPECT_TRUE(longText.expandButton()->isVisibleTo(&longText));
    EXPECT_EQ(longText.countLabel()->text(), QStringLiteral("6 lines 5 words")) << "leading white space still counts";
    const int collapsed = longText.textLabel()->height();
    // Cut after three lines, with "…" where it is cut; no space above the divider while the
    // button stands there.
    EXPECT_EQ(longText.textLabel()->text(), QStringLiteral(" a\nb\nc\u2026"));
    EXPECT_EQ(longText.divider()->geometry().top(), longText.expandButton()->geometry().bottom() + 1);
    EXPECT_EQ(shortText.divider()->geometry().top(), shortText.textLabel()->geometry().bottom() + 1 + 8);
    longText.expandButton()->click();
    EXPECT_TRUE(longText.isExpanded());
    // The lines open with the default animation: part way first, then all of them.
    animations.step(Motion::expandCollapse().durationMs / 2);
    EXPECT_GT(longText.textLabel()->height(), collapsed);
    EXPECT_LT(longText.textLabel()->height(), qCeil(longText.fullHeight()));
    animations.step(Motion::expandCollapse().durationMs);
    EXPECT_EVENTUALLY_EQ(longText.textLabel()->height(), qCeil(longText.fullHeight()));
    EXPECT_EQ(longText.textLabel()->text(), ReferencedTextView::displayText(longText.text()));
    EXPECT_TRUE(longText.expandButton()->isVisibleTo(&longText)) << "the button stays to collapse again";
    longText.expandButton()->click();
    animations.step(Motion::expandCollapse().durationMs);
    EXPECT_EVENTUALLY_EQ(longText.textLabel()->height(), collapsed);
    EXPECT_EQ(longText.textLabel()->text(), QStringLiteral(" a\nb\nc\u2026"));
}

TEST(AIModelRow, PlateTagAndPlaceholder)
{
    AIModel model = miniModel();
    EXPECT_EQ(AIModelRow(model, true, true).plateOpacity(), 0.25);
    EXPECT_EQ(AIModelRow(model, false, true).plateOpacity(), 0.15);
    EXPECT_EQ(AIModelRow(model, false, false).plateOpacity(), 0);
    for (const auto& [level, tag] : QList<std::pair<QString, QString>>{
             {QStringLiteral("basic"), QStringLiteral("Basic")},
             {QStringLiteral("advanced"), QStringLiteral("Advanced")},
             {QStringLiteral("expert"), QStringLiteral("Basic")}}) {
        model.level = level;
        EXPECT_EQ(AIModelRow(model, false, false).levelTag()->text(), tag);
    }
    model.icon = QString();
    EXPECT_TRUE(AIModelRow(model, false, false).showsPlaceholder());
    model.icon = QStringLiteral("not a url");
    EXPECT_TRUE(AIModelRow(model, false, false).showsPlaceholder());
}

TEST(CopyButton, ActsOnEveryTapAndShowsTheCheckMarkForTwoSeconds)
{
    int copies = 0;
    CopyButton button([&copies] { ++copies; }, QStringLiteral("Copy to Clipboard"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy to Clipboard"));
    EXPECT_EQ(button.size(), QSize(20, 20));
    button.click();
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(button.isCopied());
    EXPECT_EQ(button.scale(), 0.8);
    EXPECT_EVENTUALLY_EQ(button.scale(), 1.0);
    button.click();
    EXPECT_EQ(copies, 2);
    EXPECT_EVENTUALLY(!button.isCopied());
}

TEST(CopyButton, PressAndResetSpringOnScreen)
{
    SteppedAnimations animations;
    QWidget host;
    host.resize(40, 40);
    auto* button = new CopyButton([] {}, QStringLiteral("Copy to Clipboard"), &host);
    button->move(10, 10);
    host.show();
    QApplication::processEvents();
    button->click();
    // The state is pressed at once; the drawing follows along the press spring ...
    EXPECT_EQ(button->scale(), 0.8);
    EXPECT_EQ(button->shownScale(), 1.0);
    const int spring = Motion::copyPress().durationMs;
    animations.step(spring / 2);
    EXPECT_LT(button->shownScale(), 0.9) << "it shrank on its way to 0.8";
    // ... springs back when the press ends and settles at 1, with the check mark fully in ...
    EXPECT_EVENTUALLY_EQ(button->scale(), 1.0);
    animations.step(spring);
    EXPECT_EQ(button->shownScale(), 1.0);
    if (button->isCopied()) { // (unless the machine stalled past the check mark's time)
        EXPECT_EQ(button->checkMarkAmount(), 1.0);
    }
    // ... and the check mark leaves after its time.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            animations.step(10);
            return button->checkMarkAmount() == 0.0;
        },
        eventually::patienceMs));

    // Off screen nothing animates: a tap lands at once.
    host.hide();
    button->click();
    EXPECT_EQ(button->shownScale(), 0.8);
    EXPECT_EQ(button->checkMarkAmount(), 1.0);
}

TEST(MessageActionButton, TooltipOnlyWithHelpText)
{
    EXPECT_TRUE(MessageActionButton(QStringLiteral("refresh-cw"), [] {}).toolTip().isEmpty());
    EXPECT_EQ(MessageActionButton(QStringLiteral("refresh-cw"), [] {}, QStringLiteral("Again")).toolTip(),
              QStringLiteral("Again"));
}

// Insert writes the latest answer into the application the selection came from.
class InsertTest : public ResultPageFixture {
protected:
    void SetUp() override
    {
        ResultPageFixture::SetUp();
        LauncherPanelManager::shared().resetForTesting();
        field = desktop->accessibility().createElement(4242, QStringLiteral("AXTextArea"));
    }
    void TearDown() override
    {
        TextSelectionManager::shared().setSelectedTextContext(std::nullopt);
        LauncherPanelManager::shared().resetForTesting();
        ResultPageFixture::TearDown();
    }
    void select(bool editable, bool byPaste, bool withElement, std::optional<QString> name = QStringLiteral("Editor"),
                std::optional<platform::WindowID> window = std::nullopt)
    {
        SelectedTextContext context;
        context.window = window;
        context.text = QStringLiteral("old words");
        context.bundleName = name;
        context.editable = editable;
        if (withElement)
            context.editableElement = field;
        context.useCommandToInsert = byPaste;
        TextSelectionManager::shared().setSelectedTextContext(context);
    }
    // A finished two-answer conversation on a page inside the launcher panel.
    ResultView& answered()
    {
        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        launcher.open(explainCommand(QStringLiteral("old words")));
        current = qobject_cast<ResultView*>(launcher.view()->currentView());
        current->chat()->setClientFactory(ScriptedChatClient::factory(log));
        drainMainThread();
        stream(QStringLiteral("first answer"));
        finish();
        current->messageInput()->setText(QStringLiteral("more"));
        current->messageInput()->submit();
        drainMainThread();
        stream(QStringLiteral("latest answer"), QStringLiteral("c2"));
        finish();
        return *current;
    }
    MessageResponseView* row(int index)
    {
        ResultView* view = current ? current : page.get();
        return qobject_cast<MessageResponseView*>(view->messageRows().at(index));
    }
    ResultView* current = nullptr;
    QStringList written() const
    {
        QStringList texts;
        for (const auto& write : desktop->accessibility().attributeWrites())
            texts.append(write.attribute + QLatin1Char('=') + write.value.toString().value_or(QString()));
        return texts;
    }
    platform::Element field = platform::Element();
    static constexpr pid_t editorPid = 4242;

    // The editor is in front when the launcher opens over its selection; key strokes that reach
    // it with the keyboard focus on its window paste, the others are lost.
    void editorInFront()
    {
        desktop->addApplication(editorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop->workspace().activateApplication(editorPid);
        desktop->keyEvents().setResponder([this](const platform::KeyboardEvent& key) {
            if (!key.keyDown || key.keyCode != platform::keycode::v || !(key.flags & platform::modifier::command))
                return;
            if (desktop->workspace().keyboardFocusProcessIdentifier() == editorPid)
                pastedIntoEditor.append(desktop->pasteboard().string().value_or(QString()));
            else
                ++pastesLost;
        });
    }
    // A window manager that takes its time: the keyboard focus moves 60 ms after it was asked
    // for, and a posted key reaches the focused window 90 ms after it was posted, later than
    // the focus could have moved back.
    void slowWindowManager()
    {
        desktop->workspace().setFocusDelay(60);
        desktop->keyEvents().setDeliveryDelay(90);
    }
    // One Insert, run to its end: the panel asked for the focus again and the desktop has made
    // every focus change and delivered every key asked of it.
    void insertAndSettle(MessageResponseView* view)
    {
        const qsizetype activations = desktop->application().activatedWindows().size();
        view->insertButton()->click();
        EXPECT_EVENTUALLY(desktop->application().activatedWindows().size() > activations
                          && desktop->workspace().pendingFocusChanges() == 0
                          && desktop->keyEvents().allPostedEventsDelivered());
        EXPECT_EQ(desktop->workspace().keyboardFocusProcessIdentifier(), desktop->workspace().ownPid())
            << "the panel did not get the focus back";
        EXPECT_EQ(desktop->application().activatedWindows().constLast(),
                  LauncherPanelManager::shared().floatingPanel()->windowHandle());
    }
    QStringList pastedIntoEditor;
    int pastesLost = 0;
};

TEST_F(InsertTest, WritesTheLatestAnswerFromAnyRow)
{
    select(true, false, true);
    answered();
    MessageResponseView* earlier = row(1);
    ASSERT_NE(earlier->insertButton(), nullptr);
    EXPECT_TRUE(earlier->insertButton()->keyCaps().isEmpty()) << "no key caps on an earlier answer";
    EXPECT_EQ(row(3)->insertButton()->keyCaps().size(), 2);
    EXPECT_EQ(row(3)->insertButton()->toolTip(), QStringLiteral("Replace selected text in Editor with AI response"));
    earlier->insertButton()->click();
    EXPECT_EVENTUALLY_EQ(written(), QStringList{QStringLiteral("AXSelectedText=latest answer")});
    EXPECT_TRUE(LauncherPanelManager::shared().floatingPanel()->isVisible()) << "the panel stays on screen";
}

// An editor that does not answer (busy, or itself waiting for the program) is never waited for:
// nothing is asked of it on the spot, the program keeps turning, and the answer is written once
// the editor answers; the Insert runs until then.
TEST_F(InsertTest, AnEditorThatDoesNotAnswerIsNeverWaitedFor)
{
    desktop->addApplication(editorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    desktop->accessibility().setApplicationHangs(editorPid, true);
    select(true, false, true);
    answered();
    row(3)->insertButton()->click();
    int turns = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&turns] { ++turns; });
    ticks.start(0);
    EXPECT_EVENTUALLY(turns >= 20);
    ticks.stop();
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(AnswerInsertion::isRunning());

    desktop->accessibility().setApplicationHangs(editorPid, false);
    EXPECT_EVENTUALLY_EQ(written(), QStringList{QStringLiteral("AXSelectedText=latest answer")});
    EXPECT_EVENTUALLY(!AnswerInsertion::isRunning());
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
}

TEST_F(InsertTest, PasteListApplicationsGetAPaste)
{
    // The launcher took the focus from the editor, and hands it back for the paste.
    desktop->addApplication(editorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    desktop->workspace().activateApplication(editorPid);
    select(true, true, false);
    answered();
    row(3)->insertButton()->click();
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(desktop->pasteboard().string(), QStringLiteral("latest answer"));
    EXPECT_FALSE(desktop->keyEvents().postedEvents().isEmpty());
}

// Insert by paste 20 times in a row on a slow window manager: a paste posted before the focus
// has reached the editor would go into the launcher, and one still on its way when the
// launcher takes the focus back too. None may be lost.
TEST_F(InsertTest, PastesWaitForTheFocusAndAreDeliveredBeforeThePanelTakesItBack)
{
    editorInFront();
    select(true, true, false);
    answered();
    ASSERT_EQ(desktop->workspace().keyboardFocusProcessIdentifier(), desktop->workspace().ownPid());
    slowWindowManager();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        insertAndSettle(row(i % 2 ? 1 : 3));
    }
    EXPECT_EQ(pastesLost, 0);
    EXPECT_EQ(pastedIntoEditor, QStringList(20, QStringLiteral("latest answer")));
}

// The answer goes into the window the selection was made in: another window of the same
// application (activating an application brings its oldest window forward), or the
// application the launcher was opened over while it stays pinned, is not where the user
// selected. On a slow window manager: the paste waits for that very window's focus.
TEST_F(InsertTest, ThePasteGoesIntoTheSelectionsOwnWindow)
{
    struct Case {
        const char* name;
        bool otherApplicationInFrontAtOpening; // the pinned launcher opened over another one
    };
    const Case cases[] = {
        {"two windows of the editor, the selection in the newer one", false},
        {"a pinned launcher opened over another application", true},
    };
    constexpr pid_t otherPid = 5151;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherPanelManager::shared().resetForTesting();
        desktop->addApplication(editorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop->addApplication(otherPid, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
        const platform::WindowID older = desktop->workspace().addWindow(editorPid);
        const platform::WindowID newer = desktop->workspace().addWindow(editorPid);
        const platform::WindowID other = desktop->workspace().addWindow(otherPid);
        const QHash<platform::WindowID, QString> names{{older, QStringLiteral("older editor window")},
                                                       {newer, QStringLiteral("newer editor window")},
                                                       {other, QStringLiteral("other application")}};
        // Where each paste landed: the window holding the keyboard focus when its key arrived.
        QStringList pasted;
        desktop->keyEvents().setResponder([&](const platform::KeyboardEvent& key) {
            if (!key.keyDown || key.keyCode != platform::keycode::v || !(key.flags & platform::modifier::command))
                return;
            const std::optional<platform::WindowID> focus = desktop->workspace().keyboardFocusWindow();
            pasted.append((focus ? names.value(*focus, QStringLiteral("the launcher")) : QStringLiteral("no window"))
                          + QStringLiteral(": ") + desktop->pasteboard().string().value_or(QString()));
        });
        desktop->workspace().activateWindow(c.otherApplicationInFrontAtOpening ? other : newer);
        select(true, true, false, QStringLiteral("Editor"), newer);
        answered();
        slowWindowManager();
        insertAndSettle(row(3));
        EXPECT_EQ(pasted, QStringList{QStringLiteral("newer editor window: latest answer")});
        desktop->workspace().setFocusDelay(0);
        desktop->keyEvents().setDeliveryDelay(0);
        desktop->keyEvents().setResponder({});
        current = nullptr;
    }
}

// Where the application answers a text write through accessibility without taking it (or
// takes text only from the keyboard), the answer goes in by a paste once the focus is there.
TEST_F(InsertTest, AWriteTheApplicationDoesNotTakeGoesInByAPaste)
{
    struct Case {
        const char* name;
        platform::AXError writeError;
        bool pasted;
    };
    editorInFront();
    select(true, false, true);
    answered();
    slowWindowManager();
    for (const Case& c : {Case{"taken", platform::AXError::success, false},
                          Case{"answered, not taken", platform::AXError::cannotComplete, true},
                          Case{"keyboard only", platform::AXError::attributeUnsupported, true}}) {
        SCOPED_TRACE(c.name);
        desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("some old words"), true);
        desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), QString(), true);
        desktop->accessibility().setSelection(field, QStringLiteral("old words"), platform::TextRange{5, 9});
        desktop->accessibility().setTextWriteError(field, c.writeError);
        desktop->accessibility().clearAttributeWrites();
        pastedIntoEditor.clear();
        insertAndSettle(row(3));
        EXPECT_EQ(written(), QStringList{QStringLiteral("AXSelectedText=latest answer")});
        EXPECT_EQ(pastedIntoEditor, c.pasted ? QStringList{QStringLiteral("latest answer")} : QStringList{});
        EXPECT_EQ(pastesLost, 0);
    }
}

TEST_F(InsertTest, NothingToWriteInto)
{
    // Editable but neither pasted into nor with an element: nothing is written.
    select(true, false, false, std::nullopt);
    answered();
    ASSERT_NE(row(3)->insertButton(), nullptr);
    EXPECT_EQ(row(3)->insertButton()->toolTip(), QStringLiteral("Replace selected text with AI response"));
    row(3)->insertButton()->click();
    EXPECT_TRUE(written().isEmpty());

    // Not editable: no Insert button on any row.
    select(false, false, true);
    EXPECT_EQ(row(1)->insertButton(), nullptr);
    EXPECT_EQ(row(3)->insertButton(), nullptr);
}

// An answer that cannot go in is never dropped silently: the panel says why, and an answer
// that went in says nothing.
TEST_F(InsertTest, AnInsertThatCannotGoInSaysSo)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString reason; // empty: the answer goes in
    };
    AnswerInsertion::setTimingForTesting({10, 300, 1000});
    const platform::WindowID gone = 0x7777777;
    // The editor's field, holding a selection that a write replaces.
    const auto writableField = [this] {
        desktop->addApplication(editorPid, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), QStringLiteral("some old words"), true);
        desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), QString(), true);
        desktop->accessibility().setSelection(field, QStringLiteral("old words"), platform::TextRange{5, 9});
        select(true, false, true);
    };
    const QList<Case> cases = {
        {"written through accessibility", writableField, QString()},
        {"the element is gone",
         [&] {
             writableField();
             desktop->accessibility().setTextWriteError(field, platform::AXError::invalidElement);
         },
         QStringLiteral("The application did not take the answer.")},
        {"a window that never takes the focus",
         [&] { select(true, true, false, QStringLiteral("Editor"), gone); },
         QStringLiteral("The application's window did not take the keyboard focus.")},
        {"no window and no application to paste into",
         [this] { select(true, true, false, QStringLiteral("Editor"), std::nullopt); },
         QStringLiteral("There is no window to paste the answer into.")},
        {"neither pasted into nor with an element", [this] { select(true, false, false); },
         QStringLiteral("There is no selected text to replace.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherPanelManager::shared().resetForTesting();
        desktop->accessibility().setTextWriteError(field, platform::AXError::success);
        desktop->accessibility().clearAttributeWrites();
        c.arrange();
        answered();
        FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel();
        ASSERT_NE(panel, nullptr);
        row(3)->insertButton()->click();
        EXPECT_EVENTUALLY(!AnswerInsertion::isRunning());
        const auto* notice = panel->findChild<ToastPresenter*>(QStringLiteral("InsertFailedNotice"));
        if (c.reason.isEmpty()) {
            EXPECT_EQ(notice, nullptr) << notice->subTitleText().toStdString();
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(notice->isShowing());
            EXPECT_EQ(notice->titleText(), QStringLiteral("Insert failed"));
            EXPECT_EQ(notice->subTitleText(), c.reason);
        }
        EXPECT_TRUE(panel->isVisible()) << "the panel stays on screen";
        current = nullptr;
    }
    AnswerInsertion::setTimingForTesting({});
}

TEST_F(InsertTest, WithoutThePanelInsertDoesNothing)
{
    select(true, false, true);
    open();
    stream(QStringLiteral("answer"));
    finish();
    ASSERT_EQ(LauncherPanelManager::shared().floatingPanel(), nullptr);
    row(1)->insertButton()->click();
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(InsertTest, WhiteSpaceAnswerShowsNoTextNoBar)
{
    open();
    stream(QStringLiteral("  \n "));
    finish();
    MessageResponseView* answer = row(1);
    EXPECT_FALSE(answer->markdownView()->isVisibleTo(answer));
    EXPECT_FALSE(answer->actionBar()->isVisibleTo(answer));
    EXPECT_FALSE(answer->loadingIndicator()->isVisibleTo(answer));
}

using AnswerRenderingTest = InsertTest;

// Chunks that arrive faster than frames are rendered together: the Markdown is parsed and laid
// out once for them all, and a finished answer is shown whole at once.
TEST_F(AnswerRenderingTest, ChunksArrivingTogetherRenderOnce)
{
    open();
    stream(QStringLiteral("first "));
    MessageResponseView* answer = row(1);
    EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(QStringLiteral("first ")));
    QString all = QStringLiteral("first ");
    for (int i = 0; i < 50; ++i) {
        const QString word = QStringLiteral("word%1 ").arg(i);
        answer->message()->appendContent(word); // as the chat session does with each chunk
        all += word;
    }
    ASSERT_EQ(answer->message()->content(), all);
    EXPECT_EQ(answer->markdownView()->content(), std::optional<QString>(QStringLiteral("first ")))
        << "chunks of one turn wait for the next frame";
    EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(all));
    lastCall().chunk(makeChunk(QStringLiteral("c1"), {QStringLiteral("end")}));
    finish();
    EXPECT_EQ(answer->markdownView()->content(), std::optional<QString>(all + QStringLiteral("end")));
}

// While an answer streams, its view appends each chunk to a copy of its own (appending to the
// message's text would make the message copy it at its next chunk); once the answer is whole,
// the view holds the message's text instead, and shows what it showed.
TEST_F(AnswerRenderingTest, AFinishedAnswersTextIsTheMessages)
{
    open();
    stream(QStringLiteral("Intro.\n\n"));
    MessageResponseView* answer = row(1);
    QString all = QStringLiteral("Intro.\n\n");
    for (int i = 0; i < 300; ++i) {
        const QString word = QStringLiteral("word%1 ").arg(i);
        answer->message()->appendContent(word);
        all += word;
        if (i % 50 == 0) {
            EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(all));
        }
    }
    EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(all));
    const QString shown = describe(*answer->markdownView());
    finish();
    EXPECT_EVENTUALLY(answer->markdownView()->document().text().isSharedWith(answer->message()->content()));
    EXPECT_EQ(answer->markdownView()->content(), std::optional<QString>(all));
    EXPECT_EQ(describe(*answer->markdownView()), shown);
}

// A long answer's parse leaves its freed memory in the heap: it is given back once the answer is
// whole, on a worker thread, not at every chunk while it streams (each chunk's parse would take
// it in again), and short answers cost no trim at all.
TEST_F(AnswerRenderingTest, ALongAnswerGivesItsParseMemoryBackOnceWhole)
{
    open();
    const QString line = QStringLiteral("**a** *b* [c](https://c.example) ").repeated(40) + QStringLiteral("\n\n");
    stream(line);
    MessageResponseView* answer = row(1);
    EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(line));
    const int atStart = idlememory::heapTrimCount();
    QString all = line;
    while (all.size() < 80 * 1024) {
        answer->message()->appendContent(line);
        all += line;
        if (all.size() % (16 * line.size()) == 0) {
            EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(all));
        }
    }
    EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(all));
    eventually::runFor(50);
    EXPECT_EQ(idlememory::heapTrimCount(), atStart) << "no trim while the answer streams";
    finish();
    EXPECT_EVENTUALLY_EQ(idlememory::heapTrimCount(), atStart + 1);
    EXPECT_FALSE(idlememory::lastTrimRanOnMainThread()) << "the main thread never waits for the heap's walk";
    eventually::runFor(50);
    EXPECT_EQ(idlememory::heapTrimCount(), atStart + 1);
}

TEST_F(AnswerRenderingTest, AShortAnswerCostsNoTrim)
{
    open();
    const int atStart = idlememory::heapTrimCount();
    stream(QStringLiteral("A short answer."));
    finish();
    MessageResponseView* answer = row(1);
    EXPECT_EVENTUALLY_EQ(answer->markdownView()->content(), std::optional<QString>(QStringLiteral("A short answer.")));
    eventually::runFor(50);
    EXPECT_EQ(idlememory::heapTrimCount(), atStart);
}

} // namespace
