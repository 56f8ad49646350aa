#include "accessibility/DesktopScript.h"
#include "core/NotificationCenter.h"
#include "context/ActiveWindowMonitor.h"
#include "context/Clipboard.h"
#include "context/ContextManager.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace {

using Outcome = ContextDataAnalysisService::Outcome;

class ContextManagerTest : public PlatformFake {
protected:
    struct Request {
        QString text;
        ContextDataAnalysisService::Completion completion;
    };

    void SetUp() override
    {
        PlatformFake::SetUp();
        selection = std::make_unique<TextSelectionManager>();
        clipboard = std::make_unique<Clipboard>();
    }
    void TearDown() override
    {
        manager.reset();
        windowMonitor.reset();
        clipboard.reset();
        selection.reset();
        PlatformFake::TearDown();
    }

    ContextManager& makeManager()
    {
        manager = std::make_unique<ContextManager>(
            selection.get(), clipboard.get(),
            [this] {
                if (!windowMonitor) {
                    ++windowMonitorCreations;
                    windowMonitor = std::make_unique<ActiveWindowMonitor>();
                }
                return windowMonitor.get();
            },
            [this](const QString& text, ContextDataAnalysisService::Completion completion) {
                requests.append({text, std::move(completion)});
            });
        return *manager;
    }

    void select(const std::optional<QString>& text)
    {
        SelectedTextContext context;
        context.text = text;
        selection->setSelectedTextContext(context);
    }
    // Another application copies `text`; the clipboard's background read is let in.
    void copy(const QString& text)
    {
        desktop->pasteboard().setString(text);
        NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                                 &platform::current().pasteboard().changes());
        QCoreApplication::sendPostedEvents(clipboard.get());
    }
    // An application in front whose focused text field holds `value`, followed by the window
    // monitor (which reads in the background: only what it has read by then is offered).
    platform::Element frontField(const QString& value, const QString& role = QStringLiteral("AXTextField"))
    {
        if (!windowMonitor) {
            ++windowMonitorCreations;
            windowMonitor = std::make_unique<ActiveWindowMonitor>();
        }
        const auto app = DesktopScript::launch(*desktop, 1500, QStringLiteral("org.example.Notes"), QStringLiteral("Notes"));
        const platform::Element window = desktop->accessibility().createElement(1500, QStringLiteral("AXWindow"));
        desktop->accessibility().setAttribute(window, QStringLiteral("AXTitle"), platform::Value(QStringLiteral("Groceries")));
        desktop->accessibility().setFocusedWindow(1500, window);
        const platform::Element field = DesktopScript::focusControl(*desktop, app, role, value);
        settleAccessibility();
        return field;
    }
    // Reads the focused field again, as opening the launcher does, and lets the answer in.
    void readWindowAgain(ContextManager& m)
    {
        m.contextItems();
        settleAccessibility();
    }
    static QList<ContextType> types(const QList<ContextItemPtr>& items)
    {
        QList<ContextType> list;
        for (const ContextItemPtr& item : items)
            list << item->type();
        return list;
    }

    std::unique_ptr<TextSelectionManager> selection;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ActiveWindowMonitor> windowMonitor;
    std::unique_ptr<ContextManager> manager;
    int windowMonitorCreations = 0;
    QList<Request> requests;
};

TEST_F(ContextManagerTest, ItemsComeInAFixedOrder)
{
    ContextManager& m = makeManager();
    EXPECT_EQ(types(m.contextItems()), QList<ContextType>{ContextType::none});

    copy(QStringLiteral("  from the clipboard \n"));
    select(QStringLiteral("\tselected words "));
    QList<ContextItemPtr> items = m.contextItems();
    ASSERT_EQ(types(items), (QList<ContextType>{ContextType::none, ContextType::selectedText, ContextType::clipboard}));
    EXPECT_EQ(items[1]->content(), QStringLiteral("selected words"));
    EXPECT_EQ(items[1]->image(), QStringLiteral("selection.pin.in.out"));
    EXPECT_EQ(items[2]->content(), QStringLiteral("from the clipboard"));
    EXPECT_EQ(items[2]->image(), QStringLiteral("list.clipboard"));

    // The front field's item follows once the field has answered.
    frontField(QStringLiteral("  milk\r\neggs  "));
    items = m.contextItems();
    QSignalSpy windowChanged(&m, &ContextManager::windowContextChanged);
    ASSERT_EQ(types(items), (QList<ContextType>{ContextType::none, ContextType::selectedText, ContextType::clipboard}));
    settleAccessibility();
    EXPECT_EQ(windowChanged.count(), 1);
    const ContextItemPtr window = m.windowContext();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->type(), ContextType::window);
    EXPECT_EQ(window->content(), QStringLiteral("  milk\r\neggs  ")); // untrimmed
    EXPECT_EQ(window->title(), QStringLiteral("Groceries"));
    EXPECT_EQ(window->appName(), QStringLiteral("Notes"));
    EXPECT_FALSE(window->image());

    // The placeholder is never sent and always says "none".
    EXPECT_EQ(ContextItem::none()->analysisResult(), (ContextDataAnalysisResult{ContextDataType::none, false}));
    EXPECT_EQ(ContextItem::none()->image(), QStringLiteral("laptopcomputer.slash"));
    for (const Request& request : requests)
        EXPECT_FALSE(request.text.isEmpty());
}

TEST_F(ContextManagerTest, LastActivatedTypeFollowsTheLatestNonBlankSource)
{
    ContextManager& m = makeManager();
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::none);

    select(QStringLiteral("first"));
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::selectedText);
    copy(QStringLiteral("copied"));
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::clipboard);
    select(QStringLiteral("second"));
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::selectedText);

    // A blank selection keeps the last one offered and falls back: clipboard, then window.
    select(QStringLiteral(" \n\t "));
    EXPECT_EQ(m.selectedTextContext()->content(), QStringLiteral("second"));
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::clipboard);
    frontField(QStringLiteral("draft"));
    select(std::nullopt);
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::window);
    selection->setSelectedTextContext(std::nullopt);
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::window);
}

TEST_F(ContextManagerTest, OnCreationTheClipboardHandlerRunsSecond)
{
    select(QStringLiteral("selected before the launcher opened"));
    ContextManager& m = makeManager(); // clipboard empty
    EXPECT_TRUE(m.selectedTextContext());
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::none);
    EXPECT_EQ(windowMonitorCreations, 1); // the fallback looked for a window
}

// The clipboard is made at subscription and its owner answers a moment later: the text it held
// then is handled when the answer comes, as the clipboard handler would have handled it at
// subscription (after the selection's), and told once. A selection made while the answer was on
// its way is newer and stays the kind touched last; a copy made meanwhile is an ordinary change.
TEST_F(ContextManagerTest, TheClipboardsTextAtSubscriptionCountsWhenItsReadAnswers)
{
    enum class Meanwhile { nothing, selection, copy, silence };
    const struct {
        const char* name;
        const char* selectedBefore; // "": none
        Meanwhile meanwhile;
        std::optional<ContextType> lastAfter;
        const char* clipboardAfter; // nullptr: no clipboard item
        int told;
    } cases[] = {
        {"alone", "", Meanwhile::nothing, ContextType::clipboard, "held at the start", 1},
        {"after a selection", "sel", Meanwhile::nothing, ContextType::clipboard, "held at the start", 1},
        {"a selection meanwhile", "", Meanwhile::selection, ContextType::selectedText, "held at the start", 1},
        {"a copy meanwhile", "", Meanwhile::copy, ContextType::clipboard, "copied meanwhile", 0},
        {"an owner that stays silent", "sel", Meanwhile::silence, ContextType::none, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.reset();
        clipboard.reset();
        selection = std::make_unique<TextSelectionManager>();
        if (*c.selectedBefore)
            select(QString::fromLatin1(c.selectedBefore));
        desktop->pasteboard().setHoldsAnswers(true);
        desktop->pasteboard().setString(QStringLiteral(" held at the start "));
        clipboard = std::make_unique<Clipboard>();
        ContextManager& m = makeManager();
        QSignalSpy told(&m, &ContextManager::clipboardTextAtSubscriptionArrived);
        EXPECT_FALSE(m.clipboardTextContext());
        EXPECT_EQ(m.lastActivatedContextType(), ContextType::none); // the fallback, for now

        switch (c.meanwhile) {
        case Meanwhile::selection:
            select(QStringLiteral("selected meanwhile"));
            break;
        case Meanwhile::copy:
            desktop->pasteboard().setString(QStringLiteral("copied meanwhile"));
            NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                                     &platform::current().pasteboard().changes());
            desktop->pasteboard().answerHeldRead(1);
            break;
        case Meanwhile::nothing:
        case Meanwhile::silence:
            break;
        }
        if (c.meanwhile == Meanwhile::silence)
            desktop->pasteboard().silenceHeldRead(0);
        else
            desktop->pasteboard().answerHeldRead(0);
        QCoreApplication::processEvents();

        EXPECT_EQ(m.lastActivatedContextType(), c.lastAfter);
        if (c.clipboardAfter) {
            ASSERT_TRUE(m.clipboardTextContext());
            EXPECT_EQ(m.clipboardTextContext()->content(), QString::fromLatin1(c.clipboardAfter));
        } else {
            EXPECT_FALSE(m.clipboardTextContext());
        }
        EXPECT_EQ(told.count(), c.told);
        desktop->pasteboard().setHoldsAnswers(false);
        desktop->pasteboard().clearContents();
    }
}

TEST_F(ContextManagerTest, TheWindowMonitorIsCreatedOnlyWhenTheWindowIsAskedFor)
{
    select(QStringLiteral("sel"));
    copy(QStringLiteral("clip"));
    ContextManager& m = makeManager();
    EXPECT_EQ(windowMonitorCreations, 0);
    m.contextItems();
    EXPECT_EQ(windowMonitorCreations, 1);
}

TEST_F(ContextManagerTest, AnalysisIsRequestedUntilAnsweredThenCached)
{
    ContextManager& m = makeManager();
    select(QStringLiteral("some code"));
    const ContextItemPtr item = m.selectedTextContext();

    m.contextItems();
    m.contextItems(); // before the answer: a second request for the same item
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(item->isAnalyzing());
    EXPECT_EQ(requests[0].text, QStringLiteral("some code"));

    requests[0].completion(Outcome{ContextDataAnalysisResult{ContextDataType::code, true}, {}});
    EXPECT_FALSE(item->isAnalyzing());
    EXPECT_EQ(item->analysisResult(), (ContextDataAnalysisResult{ContextDataType::code, true}));

    m.contextItems();
    EXPECT_EQ(requests.size(), 2);

    // A new item for the same text starts classified; anaylize answers from the cache.
    select(QStringLiteral("  some code  "));
    EXPECT_NE(m.selectedTextContext()->id(), item->id());
    EXPECT_EQ(m.selectedTextContext()->analysisResult(), item->analysisResult());
    const auto fresh = std::make_shared<ContextItem>(ContextType::clipboard, std::nullopt, QImage(), std::nullopt,
                                                     QStringLiteral("some code"), std::nullopt);
    m.anaylize(fresh);
    EXPECT_EQ(requests.size(), 2);
    EXPECT_FALSE(fresh->isAnalyzing());
    EXPECT_EQ(fresh->analysisResult()->type, ContextDataType::code);
}

TEST_F(ContextManagerTest, OnlyTheFirst500CharactersAreSentButTheWholeTextIsTheKey)
{
    ContextManager& m = makeManager();
    QString longText;
    for (int i = 0; i < 1000; ++i)
        longText += QStringLiteral("e\u0301"); // one character, two UTF-16 units
    select(longText);
    m.contextItems();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].text, longText.left(1000));
    requests[0].completion(Outcome{ContextDataAnalysisResult{ContextDataType::text, false}, {}});

    // Same first 500 characters, different text: asked separately.
    select(longText.left(1000) + QStringLiteral(" and more"));
    m.contextItems();
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(ContextManagerTest, AFailedClassificationIsLoggedWithoutTheTextAndRetried)
{
    LogCapture log;
    ContextManager& m = makeManager();
    select(QStringLiteral("private memo"));
    m.contextItems();
    ASSERT_EQ(requests.size(), 1);
    requests[0].completion(Outcome{std::nullopt, QStringLiteral("The data couldn't be read because it isn't in the correct format.")});
    const ContextItemPtr item = m.selectedTextContext();
    EXPECT_FALSE(item->isAnalyzing());
    EXPECT_FALSE(item->analysisResult());
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("Failed to analyze context item: The data couldn't be read")).size(), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("private memo")));
    m.contextItems();
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(ContextManagerTest, AnswersFromAnotherThreadAreAppliedOnTheMainThread)
{
    ContextManager& m = makeManager();
    select(QStringLiteral("text"));
    m.contextItems();
    ASSERT_EQ(requests.size(), 1);
    const ContextItemPtr item = m.selectedTextContext();
    std::thread network([&] { requests[0].completion(Outcome{ContextDataAnalysisResult{ContextDataType::text, false}, {}}); });
    network.join();
    EXPECT_TRUE(item->isAnalyzing());
    EXPECT_FALSE(item->analysisResult());
    QCoreApplication::processEvents();
    EXPECT_FALSE(item->isAnalyzing());
    EXPECT_TRUE(item->analysisResult());
}

TEST_F(ContextManagerTest, WindowItemsAreNewEachReadAndShareTheCachedClassification)
{
    ContextManager& m = makeManager();
    frontField(QStringLiteral("field text"));
    const ContextItemPtr first = m.windowContext();
    const ContextItemPtr second = m.windowContext();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    m.anaylize(first);
    ASSERT_EQ(requests.size(), 1);
    requests[0].completion(Outcome{ContextDataAnalysisResult{ContextDataType::text, false}, {}});
    EXPECT_EQ(m.windowContext()->analysisResult(), first->analysisResult());

    // Blank, non-string or unreadable values give no window item, once read again.
    const platform::Element field = *windowMonitor->focusedWidget();
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral(" \n ")));
    readWindowAgain(m);
    EXPECT_FALSE(m.windowContext());
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral("again")));
    readWindowAgain(m);
    ASSERT_TRUE(m.windowContext());
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(12));
    readWindowAgain(m);
    EXPECT_FALSE(m.windowContext());
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral("again")));
    readWindowAgain(m);
    ASSERT_TRUE(m.windowContext());
    desktop->accessibility().vanish(field);
    readWindowAgain(m);
    EXPECT_FALSE(m.windowContext());
}

// The field's application may answer late, or not before it has something from this program
// (a browser asking for a selection the program owns): the launcher's items never wait for it.
// What was read of the field before is not offered meanwhile (it may be stale); the answer brings
// the window item, and a password field's text is never taken.
struct LateFieldCase {
    const char* name;
    const char* attribute; // changed while the read waits (null: none)
    const char* value;
    const char* typed;
    bool offered;
};

void PrintTo(const LateFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FieldReadLate : public ContextManagerTest, public testing::WithParamInterface<LateFieldCase> {};

TEST_P(FieldReadLate, TheLoopTurnsMeanwhileAndTheAnswerReplacesTheText)
{
    const LateFieldCase& c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    ContextManager& m = makeManager();
    const platform::Element field = frontField(QStringLiteral("first draft"));
    ASSERT_TRUE(m.windowContext());
    ASSERT_EQ(m.windowContext()->content(), QStringLiteral("first draft"));

    desktop->accessibility().setApplicationHangs(1500, true);
    if (c.attribute)
        desktop->accessibility().setAttribute(field, QString::fromUtf8(c.attribute), platform::Value(c.value));
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(typed));
    const QList<ContextItemPtr> items = m.contextItems();
    QSignalSpy changed(&m, &ContextManager::windowContextChanged);
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
    EXPECT_EQ(types(items), QList<ContextType>{ContextType::none});
    // The loop keeps turning while the application says nothing.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(m.windowContext());

    desktop->accessibility().setApplicationHangs(1500, false);
    settleAccessibility();
    EXPECT_EQ(changed.count(), c.offered ? 1 : 0);
    const ContextItemPtr window = m.windowContext();
    ASSERT_EQ(bool(window), c.offered);
    if (window) {
        EXPECT_EQ(window->content(), typed);
    }
    for (const ContextItemPtr& item : m.contextItems())
        EXPECT_TRUE(c.offered || item->content() != typed);
    settleAccessibility();
    for (const Request& request : requests)
        EXPECT_TRUE(c.offered || request.text != typed);
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ContextManagerTest, FieldReadLate,
    testing::Values(LateFieldCase{"TypedMeanwhile", nullptr, nullptr, "second draft", true},
                    LateFieldCase{"PasswordFieldByRole", "AXRole", "AXSecureTextField", "hunter2", false},
                    LateFieldCase{"PasswordFieldBySubrole", "AXSubrole", "AXSecureTextField", "hunter2", false}),
    [](const testing::TestParamInfo<LateFieldCase>& info) { return std::string(info.param.name); });

TEST_F(ContextManagerTest, AnAnswerForAFieldThatLostTheFocusIsNotTaken)
{
    ContextManager& m = makeManager();
    const platform::Element notes = frontField(QStringLiteral("notes text"));
    desktop->accessibility().setApplicationHangs(1500, true);
    desktop->accessibility().setAttribute(notes, QStringLiteral("AXValue"), platform::Value(QStringLiteral("notes edited")));
    m.contextItems(); // the read of the Notes field waits

    // Another application comes to the front with a field of its own, and answers at once.
    const auto mail = DesktopScript::launch(*desktop, 1600, QStringLiteral("org.example.Mail"), QStringLiteral("Mail"));
    const platform::Element window = desktop->accessibility().createElement(1600, QStringLiteral("AXWindow"));
    desktop->accessibility().setFocusedWindow(1600, window);
    DesktopScript::focusControl(*desktop, mail, QStringLiteral("AXTextArea"), QStringLiteral("mail text"));
    settleAccessibility();
    ASSERT_TRUE(m.windowContext());
    EXPECT_EQ(m.windowContext()->content(), QStringLiteral("mail text"));
    EXPECT_EQ(m.windowContext()->appName(), QStringLiteral("Mail"));

    // The Notes answer comes last: it is of a field that has no focus any more.
    desktop->accessibility().setApplicationHangs(1500, false);
    settleAccessibility();
    ASSERT_TRUE(m.windowContext());
    EXPECT_EQ(m.windowContext()->content(), QStringLiteral("mail text"));
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
}

// The fallback to the window needs the field's text, which is read in the background: the rule
// is applied again with the answer, so the outcome is the one a read on the spot would give.
TEST_F(ContextManagerTest, TheFallbackToTheWindowWaitsForTheFieldsText)
{
    ContextManager& m = makeManager();
    copy(QStringLiteral("copied"));
    const platform::Element field = frontField(QStringLiteral(" "));
    select(QStringLiteral("selected"));
    desktop->accessibility().setApplicationHangs(1500, true);
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral("typed")));

    select(QStringLiteral("  "));
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::clipboard); // by what was read before
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
    desktop->accessibility().setApplicationHangs(1500, false);
    settleAccessibility();
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::window);

    // A newer activation is not overturned by a late answer.
    desktop->accessibility().setApplicationHangs(1500, true);
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral(" ")));
    select(std::nullopt);
    copy(QStringLiteral("copied again"));
    desktop->accessibility().setApplicationHangs(1500, false);
    settleAccessibility();
    EXPECT_FALSE(m.windowContext());
    EXPECT_EQ(m.lastActivatedContextType(), ContextType::clipboard);
}

TEST_F(ContextManagerTest, SecretsAndPasswordFieldsAreNeverOfferedOrSent)
{
    ContextManager& m = makeManager();
    desktop->pasteboard().restore({{{platform::Pasteboard::stringType, "p4ssw0rd"},
                                    {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}});
    NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                                 &platform::current().pasteboard().changes());
    const platform::Element field = frontField(QStringLiteral("hunter2"));
    desktop->accessibility().setAttribute(field, QStringLiteral("AXSubrole"), platform::Value(QStringLiteral("AXSecureTextField")));

    QList<ContextItemPtr> items = m.contextItems();
    settleAccessibility();
    if (ContextItemPtr window = m.windowContext())
        items.append(window);
    for (const ContextItemPtr& item : items) {
        EXPECT_NE(item->content(), QStringLiteral("p4ssw0rd"));
        EXPECT_NE(item->content(), QStringLiteral("hunter2"));
    }
    for (const Request& request : requests) {
        EXPECT_NE(request.text, QStringLiteral("p4ssw0rd"));
        EXPECT_NE(request.text, QStringLiteral("hunter2"));
    }
}

} // namespace
