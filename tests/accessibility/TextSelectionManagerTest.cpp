#include "support/Eventually.h"
#include "accessibility/DesktopScript.h"
#include "accessibility/TextSelectionManager.h"
#include "context/ActiveWindowMonitor.h"
#include "context/Clipboard.h"
#include "context/ContextManager.h"
#include "core/Constants.h"
#include "core/NotificationCenter.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"

#include <QTest>
#include <QTimer>
#include <utility>
#include <gtest/gtest.h>

using platform::Event;
using platform::EventType;
using platform::makeFlagsChangedEvent;
using platform::makeKeyEvent;
using platform::makeMouseEvent;
namespace keycode = platform::keycode;
namespace modifier = platform::modifier;

namespace {

// One published context, summarised: "absent", "focus" (no read), or "read" with how it was made.
QString summary(const std::optional<SelectedTextContext>& context)
{
    if (!context)
        return QStringLiteral("absent");
    if (!context->isScrollingUpward)
        return context->text ? QStringLiteral("focus with text?") : QStringLiteral("focus");
    QString s = QStringLiteral("read ") + (context->isByMouse ? QStringLiteral("mouse") : QStringLiteral("keys"));
    if (*context->isScrollingUpward)
        s += QStringLiteral(" up");
    if (!context->text)
        s += QStringLiteral(" no-text");
    return s;
}

class SelectionTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        editor = DesktopScript::launch(*desktop, 501, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        field = DesktopScript::focusControl(*desktop, editor, QStringLiteral("AXTextArea"), QStringLiteral("hello world"));
        desktop->accessibility().setSelection(field, QStringLiteral("hello"), {0, 5}, QRectF(10, 20, 30, 12));
        manager = std::make_unique<TextSelectionManager>();
        manager->setCopyWait([](std::chrono::milliseconds, const std::function<void()>& done) { done(); });
        QObject::connect(manager.get(), &TextSelectionManager::selectedTextContextChanged,
                         [this](const std::optional<SelectedTextContext>& context) { published.append(context); });
        manager->installSelectionMonitor();
    }

    // Hands the event to the monitor and lets the reads it starts be answered: the applications
    // answer in the background, on later turns of the loop.
    void send(const Event& event)
    {
        desktop->eventMonitors().injectGlobalEvent(event);
        settle();
    }
    // Runs the loop until no read waits for an application's answer, the clipboard's owner
    // included (a simulated Copy may still wait).
    void settle()
    {
        QCoreApplication::processEvents();
        EXPECT_EVENTUALLY(desktop->accessibility().pendingBackgroundReads() == 0
                          && desktop->pasteboard().pendingBackgroundReads() == 0);
    }
    void send(const QList<Event>& events)
    {
        for (const Event& event : events)
            send(event);
    }
    QStringList summaries() const
    {
        QStringList list;
        for (const auto& context : published)
            list << summary(context);
        return list;
    }
    // Reads the selection once with Command+A and returns what was published.
    std::optional<SelectedTextContext> readNow()
    {
        published.clear();
        send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command, 1.0));
        return published.isEmpty() ? std::optional<SelectedTextContext>() : published.last();
    }

    DesktopScript::App editor;
    platform::Element field;
    std::unique_ptr<TextSelectionManager> manager;
    QList<std::optional<SelectedTextContext>> published;
};

TEST_F(SelectionTest, EventSequencesPublishWhatTheStateMachineDecides)
{
    const QPointF at(100, 100);
    const QPointF above(100, 300); // screen coordinates grow upward
    struct Case {
        const char* name;
        QList<Event> events;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"drag then release reads",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseDragged, at, 10.1),
          makeMouseEvent(EventType::leftMouseUp, QPointF(150, 90), 10.4)},
         {"read mouse"}},
        {"drag ending higher on screen is upward",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseDragged, at, 10.1),
          makeMouseEvent(EventType::leftMouseUp, above, 10.4)},
         {"read mouse up"}},
        {"release within 0.1 s of the press is a click",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseDragged, at, 10.05),
          makeMouseEvent(EventType::leftMouseUp, at, 10.1)},
         {"focus"}},
        {"plain click publishes a focus context",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseUp, at, 10.5)},
         {"focus"}},
        {"double click reads",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseUp, at, 10.05),
          makeMouseEvent(EventType::leftMouseDown, at, 10.1, 2), makeMouseEvent(EventType::leftMouseUp, at, 10.15, 2)},
         {"focus", "read mouse"}},
        {"triple click without a drag does not read",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0, 3), makeMouseEvent(EventType::leftMouseUp, at, 10.05, 3)},
         {"focus"}},
        {"a modifier change between drag and release makes it a click",
         {makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseDragged, at, 10.1),
          makeFlagsChangedEvent(modifier::shift, 10.2), makeMouseEvent(EventType::leftMouseUp, at, 10.5)},
         {"focus"}},
        {"Shift+Right+Right then Shift up reads once on the release",
         {makeFlagsChangedEvent(modifier::shift), makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift),
          makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift), makeFlagsChangedEvent(0)},
         {"focus", "focus", "read keys"}},
        {"Shift pressed and released alone reads nothing",
         {makeFlagsChangedEvent(modifier::shift), makeFlagsChangedEvent(0)},
         {}},
        {"Command+A reads at its key-down", {makeKeyEvent(EventType::keyDown, keycode::a, modifier::command)}, {"read keys"}},
        {"Option+Command+A reads",
         {makeKeyEvent(EventType::keyDown, keycode::a, modifier::command | modifier::option)},
         {"read keys"}},
        {"Command+Shift+A does not read",
         {makeKeyEvent(EventType::keyDown, keycode::a, modifier::command | modifier::shift)},
         {"focus"}},
        {"Control+Command+A does not read",
         {makeKeyEvent(EventType::keyDown, keycode::a, modifier::command | modifier::control)},
         {"focus"}},
        {"the user's Command+C publishes nothing", {makeKeyEvent(EventType::keyDown, keycode::c, modifier::command)}, {}},
        {"typing publishes a focus context", {makeKeyEvent(EventType::keyDown, keycode::x)}, {"focus"}},
    };
    for (const Case& testCase : cases) {
        manager->installSelectionMonitor(); // a fresh state per sequence
        published.clear();
        send(testCase.events);
        EXPECT_EQ(summaries(), testCase.expected) << testCase.name;
    }
}

TEST_F(SelectionTest, OwnMarkedKeyEventsAreDroppedBeforeAnyAccessibilityCall)
{
    Event ownCopy = makeKeyEvent(EventType::keyDown, keycode::a, modifier::command);
    ownCopy.sourceUserData = platform::ownEventMarker;
    Event ownPaste = makeKeyEvent(EventType::keyDown, keycode::v, modifier::command);
    ownPaste.sourceUserData = platform::ownEventMarker;
    const int handled = manager->handledEventCount();
    // Were the focused application even looked at, an absent context would be published.
    desktop->accessibility().setFocusedApplication(std::nullopt);
    send({ownCopy, ownPaste});
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(manager->handledEventCount(), handled);

    // An event without a system event behind it carries no mark and is dropped too.
    Event synthetic = makeKeyEvent(EventType::keyDown, keycode::x);
    synthetic.hasSystemEvent = false;
    send(synthetic);
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(SelectionTest, WhoIsFocusedDecidesWhetherAnythingIsRead)
{
    // The program's own windows: the published value stays as it was.
    desktop->workspace().activateApplication(desktop->workspace().ownPid());
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    send(makeKeyEvent(EventType::keyDown, keycode::x));
    EXPECT_TRUE(published.isEmpty());

    // No focused application at all: absent.
    desktop->accessibility().setFocusedApplication(std::nullopt);
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    ASSERT_EQ(published.size(), 1);
    EXPECT_FALSE(published.last().has_value());

    // A focused process the workspace does not know: nothing.
    desktop->accessibility().setFocusedApplication(777);
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    EXPECT_EQ(published.size(), 1);

    // An unsupported application publishes absent instead of being read.
    desktop->workspace().activateApplication(editor.pid);
    manager->UnSupportedAppList = {QStringLiteral("org.example.Editor")};
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    ASSERT_EQ(published.size(), 2);
    EXPECT_FALSE(published.last().has_value());
}

TEST_F(SelectionTest, ReadingFillsTheWholeContext)
{
    const std::optional<SelectedTextContext> context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, QStringLiteral("hello"));
    EXPECT_EQ(context->textBounds, QRectF(10, 20, 30, 12));
    EXPECT_EQ(context->bundleID, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(context->bundleName, QStringLiteral("Editor"));
    EXPECT_TRUE(context->editable);
    EXPECT_EQ(context->editableElement, field);
    EXPECT_FALSE(context->useCommandToInsert);
    EXPECT_FALSE(context->isByMouse);
    EXPECT_EQ(context->isScrollingUpward, false);

    // Two identical reads are both published.
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command, 2.0));
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0], published[1]);

    // A caret (zero width) has no bounds; the paste list sets useCommandToInsert.
    DesktopScript::App chrome =
        DesktopScript::launch(*desktop, 502, QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"));
    const platform::Element input = DesktopScript::focusControl(*desktop, chrome, QStringLiteral("AXTextField"), QStringLiteral("abc"));
    desktop->accessibility().setSelection(input, QStringLiteral("abc"), {0, 3}, QRectF(5, 5, 0, 14));
    const std::optional<SelectedTextContext> caret = readNow();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->text, QStringLiteral("abc"));
    EXPECT_FALSE(caret->textBounds);
    EXPECT_TRUE(caret->useCommandToInsert);
    EXPECT_TRUE(caret->editable);
}

// The paste list holds the desktop's own names of those applications, compared like the
// other lists: a ".desktop" suffix and letter case make no difference.
TEST_F(SelectionTest, ThePasteRouteIsChosenForLinuxApplicationsOnItsList)
{
    struct Case {
        const char* identifier;
        bool paste;
    } cases[] = {
        {"firefox", true},           {"firefox-esr.desktop", true},        {"org.mozilla.firefox", true},
        {"google-chrome", true},     {"Chromium-Browser", true},           {"org.chromium.Chromium.desktop", true},
        {"libreoffice-writer", true}, {"org.libreoffice.LibreOffice.impress", true},
        {"onlyoffice-desktopeditors", true}, {"dev.zed.Zed", true},         {"org.gnome.TextEditor", false},
        {"com.apple.Safari", false},
    };
    pid_t pid = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        DesktopScript::App app = DesktopScript::launch(*desktop, pid++, QString::fromLatin1(c.identifier), QStringLiteral("App"));
        const platform::Element input = DesktopScript::focusControl(*desktop, app, QStringLiteral("AXTextArea"), QStringLiteral("abc"));
        desktop->accessibility().setSelection(input, QStringLiteral("abc"), {0, 3}, QRectF(5, 5, 20, 14));
        const std::optional<SelectedTextContext> context = readNow();
        ASSERT_TRUE(context);
        EXPECT_EQ(context->useCommandToInsert, c.paste);
    }
}

TEST_F(SelectionTest, MarkerRangeIsTheSecondSource)
{
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    ax.setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    ax.setAttribute(field, QStringLiteral("AXSelectedTextMarkerRange"), platform::Value(platform::OpaqueValue{QStringLiteral("marker"), "1-4"}));
    ax.setParameterizedAttribute(field, QStringLiteral("AXStringForTextMarkerRange"), [](const platform::Value& p) {
        return p.toOpaque() ? platform::AXResult<platform::Value>(platform::Value(QStringLiteral("from markers")))
                            : platform::AXResult<platform::Value>(platform::AXError::illegalArgument);
    });
    std::optional<SelectedTextContext> context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, QStringLiteral("from markers"));
    EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());
}

TEST_F(SelectionTest, CopyFallbackRestoresTheWholeClipboard)
{
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    ax.setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    // The user's clipboard holds an image and a text.
    const platform::PasteboardContents before{{{QStringLiteral("image/png"), QByteArray("\x89PNG", 4)},
                                               {platform::Pasteboard::stringType, "earlier"}}};
    desktop->pasteboard().restore(before);
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("copied text")));

    std::optional<SelectedTextContext> context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, QStringLiteral("copied text"));
    EXPECT_EQ(desktop->pasteboard().snapshot(), before);

    // Ctrl+C down marked as the program's own, then the unmarked up, to the session tap.
    const auto posted = desktop->keyEvents().postedEvents();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].event, (platform::KeyboardEvent{keycode::c, true, modifier::command, platform::ownEventMarker}));
    EXPECT_EQ(posted[1].event, (platform::KeyboardEvent{keycode::c, false, modifier::command, 0}));
    EXPECT_EQ(posted[0].tap, platform::EventTapLocation::session);
    // Its own Ctrl+C came back through the monitor and was not taken for the user's.
    EXPECT_EQ(published.size(), 1);
}

TEST_F(SelectionTest, CopyFallbackOutcomes)
{
    // Each case runs on a desktop of its own: reach it through `desktop` only.
    const auto noSelectedText = [&](const platform::Element& element) {
        desktop->accessibility().setAttribute(element, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    };

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<QString> expectedText;
        int expectedPosts;
    };
    const platform::PasteboardContents secret{{{platform::Pasteboard::stringType, "s3cr3t"},
                                               {QStringLiteral("x-kde-passwordManagerHint"), "secret"}}};
    const QList<Case> cases = {
        {"the application ignores the copy", [] {}, std::nullopt, 2},
        {"it copies an empty text", [&] { DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QString())); },
         QString(), 2},
        {"it copies only an image",
         [&] { DesktopScript::answerCopyWith(*desktop, {{{QStringLiteral("image/png"), "png"}}}); }, std::nullopt, 2},
        {"the copied text is a password manager's secret", [&] { DesktopScript::answerCopyWith(*desktop, secret); },
         std::nullopt, 2},
        {"a button has nothing to copy",
         [&] {
             DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("x")));
             const auto button = DesktopScript::focusControl(*desktop, editor, QStringLiteral("AXButton"), std::nullopt);
             noSelectedText(button);
         },
         std::nullopt, 0},
        {"a focused element without a role",
         [&] {
             DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("x")));
             const auto element = DesktopScript::focusControl(*desktop, editor, QString(), QString());
             noSelectedText(element);
         },
         std::nullopt, 0},
        {"no focused element",
         [&] {
             DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("x")));
             desktop->accessibility().setFocusedElement(editor.pid, platform::Element());
         },
         std::nullopt, 0},
        {"the focused element vanished",
         [&] {
             DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("x")));
             desktop->accessibility().vanish(field);
         },
         std::nullopt, 0},
        {"the key-down cannot be made",
         [&] {
             DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("x")));
             desktop->keyEvents().setCreationFails(true, true);
         },
         std::nullopt, 0},
        {"only the key-up cannot be made",
         [&] {
             DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("copied")));
             desktop->keyEvents().setCreationFails(false, true);
         },
         QStringLiteral("copied"), 1},
    };
    for (const Case& testCase : cases) {
        SetUp(); // a fresh desktop for each case
        noSelectedText(field);
        desktop->pasteboard().setString(QStringLiteral("user's clipboard"));
        testCase.arrange();
        const platform::PasteboardContents before = desktop->pasteboard().snapshot();
        const std::optional<SelectedTextContext> context = readNow();
        ASSERT_TRUE(context) << testCase.name;
        EXPECT_EQ(context->text, testCase.expectedText) << testCase.name;
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), testCase.expectedPosts) << testCase.name;
        EXPECT_EQ(desktop->pasteboard().snapshot(), before) << testCase.name;
    }
}

TEST_F(SelectionTest, PlaceholdersOfEmbeddedObjectsAreNoSelection)
{
    // A web document read where the selection does not live gives one U+FFFC per paragraph.
    const QString placeholders(2, QChar(0xFFFC));
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    ax.setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(placeholders));

    // The next source is asked instead.
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("the words")));
    std::optional<SelectedTextContext> context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, QStringLiteral("the words"));

    // And when the last source gives placeholders too, there is no text.
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(placeholders));
    context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, std::nullopt);

    // A placeholder among words is part of the text.
    const QString mixed = QStringLiteral("see ") + QChar(0xFFFC) + QStringLiteral(" here");
    ax.setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(mixed));
    context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, mixed);
}

TEST_F(SelectionTest, TerminalsNeverReceiveTheSimulatedCopy)
{
    const char* terminals[] = {"org.gnome.Terminal", "org.gnome.Terminal.desktop", "org.kde.konsole", "kitty",
                               "xfce4-terminal", "ORG.WEZFURLONG.WEZTERM"};
    pid_t pid = 600;
    for (const char* id : terminals) {
        desktop->keyEvents().clearPostedEvents();
        const auto terminal = DesktopScript::launch(*desktop, ++pid, QString::fromLatin1(id), QStringLiteral("Terminal"));
        const auto view = DesktopScript::focusControl(*desktop, terminal, QStringLiteral("AXTextArea"), QStringLiteral("$ make"));
        desktop->accessibility().setAttribute(view, QStringLiteral("AXSelectedText"), platform::Value(QString()));
        DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("x")));
        const std::optional<SelectedTextContext> context = readNow();
        ASSERT_TRUE(context) << id;
        EXPECT_FALSE(context->text) << id;
        EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty()) << id;
    }
    // A terminal's own selected text is still read through accessibility.
    const auto terminal = DesktopScript::launch(*desktop, 700, QStringLiteral("kitty"), QStringLiteral("kitty"));
    const auto view = DesktopScript::focusControl(*desktop, terminal, QStringLiteral("AXTextArea"), QStringLiteral("ls"));
    desktop->accessibility().setSelection(view, QStringLiteral("ls"), {0, 2}, QRectF(1, 1, 5, 5));
    EXPECT_EQ(readNow()->text, QStringLiteral("ls"));
}

TEST_F(SelectionTest, PasswordFieldsAreNeverRead)
{
    for (const char* attribute : {"AXRole", "AXSubrole"}) {
        SetUp();
        const auto password = DesktopScript::focusControl(*desktop, editor, QStringLiteral("AXTextField"), QStringLiteral("hunter2"));
        desktop->accessibility().setAttribute(password, QString::fromLatin1(attribute), platform::Value(QStringLiteral("AXSecureTextField")));
        desktop->accessibility().setSelection(password, QStringLiteral("hunter2"), {0, 7}, QRectF(1, 1, 50, 10));
        DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("hunter2")));
        const std::optional<SelectedTextContext> context = readNow();
        ASSERT_TRUE(context) << attribute;
        EXPECT_FALSE(context->text) << attribute;
        EXPECT_FALSE(context->textBounds) << attribute;
        EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty()) << attribute;
    }
}

TEST_F(SelectionTest, AttributesOfTheWrongTypeCountAsMissing)
{
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    ax.setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(42));
    ax.setAttribute(field, QStringLiteral("AXSelectedTextRange"), platform::Value(QStringLiteral("0-5")));
    std::optional<SelectedTextContext> context = readNow();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->text); // the copy fallback found no change
    EXPECT_FALSE(context->textBounds);

    // "AXFocusedUIElement" holding a string: no focused element, nothing copied.
    ax.setAttribute(editor.element, QStringLiteral("AXFocusedUIElement"), platform::Value(QStringLiteral("field")));
    desktop->keyEvents().clearPostedEvents();
    context = readNow();
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->text);
    EXPECT_FALSE(context->editable);
    EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());
}

TEST_F(SelectionTest, LongSelectionsWithCombiningCharactersAndCrlfArePublishedAsTheyAre)
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("e\u0301 line\r\n");
    desktop->accessibility().setSelection(field, text, {0, text.size()}, QRectF(0, 0, 400, 9000));
    const std::optional<SelectedTextContext> context = readNow();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->text, text);
}

TEST_F(SelectionTest, TheWaitAfterTheCopyLetsTheEventLoopRun)
{
    manager->setCopyWait(nullptr); // the real 100 ms wait
    desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    desktop->pasteboard().setString(QStringLiteral("before"));
    // The application answers asynchronously, as a real one does.
    platform::fake::FakePasteboard* pasteboard = &desktop->pasteboard();
    desktop->keyEvents().setResponder([pasteboard](const platform::KeyboardEvent& event) {
        if (event.keyDown)
            QTimer::singleShot(0, [pasteboard] { pasteboard->setString(QStringLiteral("arrived later")); });
    });
    readNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !published.isEmpty(); }, eventually::patienceMs));
    ASSERT_TRUE(published.last());
    EXPECT_EQ(published.last()->text, QStringLiteral("arrived later"));
    EXPECT_EQ(desktop->pasteboard().string(), QStringLiteral("before"));
}

// The user's events that arrive while the simulated Copy waits are handled after it, in the
// order they came: a Shift released meanwhile must not leave the Shift state stuck.
TEST_F(SelectionTest, EventsArrivingDuringTheCopyWaitAreHandledAfterItInOrder)
{
    desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("copied")));
    std::function<void()> finishWait;
    manager->setCopyWait([&](std::chrono::milliseconds, std::function<void()> done) { finishWait = std::move(done); });

    readNow();
    ASSERT_TRUE(finishWait);
    EXPECT_TRUE(published.isEmpty());
    const int handled = manager->handledEventCount();
    // Shift held, Shift+Right, Shift released: a keyboard selection, all during the wait.
    send(makeFlagsChangedEvent(modifier::shift));
    send(makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift));
    send(makeFlagsChangedEvent(0));
    EXPECT_EQ(manager->handledEventCount(), handled);

    auto wait = std::exchange(finishWait, nullptr);
    wait();
    // The copied text is read in the background: until it is in, the events still wait.
    EXPECT_EQ(manager->handledEventCount(), handled);
    settle();
    // The first read ends, then the three events run in order and their selection is read.
    EXPECT_EVENTUALLY(manager->handledEventCount() == handled + 3);
    settle();
    ASSERT_TRUE(finishWait);
    std::exchange(finishWait, nullptr)();
    settle();
    // The read, then the selection's read at the Shift release, which supersedes the focus
    // context of the Shift+Right key-down before it.
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0]->text, QStringLiteral("copied"));
    EXPECT_EQ(published[1]->text, QStringLiteral("copied"));
    EXPECT_EQ(published[1]->isByMouse, false);

    // The Shift state ended released: an arrow alone reads nothing more.
    send(makeKeyEvent(EventType::keyDown, keycode::rightArrow));
    EXPECT_FALSE(finishWait);
    ASSERT_EQ(published.size(), 3);
    EXPECT_FALSE(published.last()->text);
}

// A browser reads keys typed at once one after the other, and its accessibility side learns of
// each a moment later: the read at the Shift release may get the first arrow key's selection
// ("h"). What the application announces afterwards, until the user's next input, is read again.
TEST_F(SelectionTest, ASelectionChangedAfterItsReadIsReadAgain)
{
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    const QString changed = QString::fromLatin1(platform::ax::selectedTextChanged);
    const auto select = [&](const QString& text, const QRectF& bounds) {
        ax.setSelection(field, text, {0, text.size()}, bounds);
    };
    const QRectF first(10, 20, 8, 12);
    const QRectF wider(10, 20, 24, 12);
    struct Case {
        const char* name;
        bool byMouse; // a double click instead of Shift+Right
        std::function<void()> afterTheRead;
        QStringList expected; // published after the selection's own read ("focus": no text)
        // Long beside any stall of a busy machine between the read and what follows it.
        std::chrono::milliseconds followUpTime{60000};
        int waitMs = 0; // how long the main loop runs after afterTheRead
        // When the selection is looked at again unannounced.
        std::array<std::chrono::milliseconds, 2> recheckTimes{std::chrono::milliseconds(150),
                                                              std::chrono::milliseconds(600)};
    };
    const QList<Case> cases = {
        {"a change announced later is published", false,
         [&] {
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {"hel"}},
        {"a burst of announcements publishes its last state once", false,
         [&] {
             select(QStringLiteral("he"), wider);
             ax.postNotification(field, changed);
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
             ax.postNotification(field, changed);
         },
         {"hel"}},
        {"an announcement from the application itself counts too", false,
         [&] {
             select(QStringLiteral("hel"), wider);
             ax.postNotification(editor.element, changed);
         },
         {"hel"}},
        {"bounds that caught up alone are published", false,
         [&] {
             select(QStringLiteral("h"), wider);
             ax.postNotification(field, changed);
         },
         {"h"}},
        {"an unchanged selection is not published again", false, [&] { ax.postNotification(field, changed); }, {}},
        // (The look comes later than any stall between the read and the check.)
        {"a change nobody announced waits for the look a little later", false,
         [&] { select(QStringLiteral("hel"), wider); },
         {},
         std::chrono::milliseconds(120000),
         0,
         {std::chrono::milliseconds(60000), std::chrono::milliseconds(60000)}},
        {"a change nobody announced is found by the look a little later", false,
         [&] { select(QStringLiteral("hel"), wider); },
         {"hel"},
         std::chrono::milliseconds(60000),
         800},
        {"after the user's next input nothing is looked at again", false,
         [&] {
             send(makeKeyEvent(EventType::keyDown, keycode::x));
             select(QStringLiteral("hel"), wider);
         },
         {"focus"},
         std::chrono::milliseconds(60000),
         800},
        {"a mouse selection's unannounced change is found by the look a little later", true,
         [&] { select(QStringLiteral("hel"), wider); },
         {"hel"},
         std::chrono::milliseconds(60000),
         800},
        {"a selection that reads as none is left to the next input", false,
         [&] {
             select(QString(), QRectF());
             ax.postNotification(field, changed);
         },
         {}},
        {"after the user's next input the change is that input's", false,
         [&] {
             send(makeKeyEvent(EventType::keyDown, keycode::x));
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {"focus"}},
        // A modifier alone changes no selection: Ctrl pressed for a copy, or Shift let go a
        // second time (input tools release a modifier that is already up).
        {"a modifier pressed meanwhile keeps it followed", false,
         [&] {
             send(makeFlagsChangedEvent(modifier::command));
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {"hel"}},
        {"Shift let go again meanwhile keeps it followed", false,
         [&] {
             send(makeFlagsChangedEvent(0));
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {"hel"}},
        {"the program's own Paste ends it", false,
         [&] {
             Event ownPaste = makeKeyEvent(EventType::keyDown, keycode::v, modifier::command);
             ownPaste.sourceUserData = platform::ownEventMarker;
             send(ownPaste);
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {}},
        {"another application in front is not read", false,
         [&] {
             DesktopScript::launch(*desktop, 777, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {}},
        // The launcher coming up over the application takes its focus: the application's
        // window holds it then, or another of its fields (a follow-up that read it would
        // publish a context the Insert cannot use).
        {"a focus moved on to the application's window is not followed", false,
         [&] {
             const platform::Element window = ax.createElement(editor.pid, QStringLiteral("AXWindow"));
             ax.setSelection(window, QStringLiteral("hel"), {0, 3}, wider);
             ax.setFocusedElement(editor.pid, window);
             ax.postNotification(editor.element, changed);
         },
         {},
         std::chrono::milliseconds(60000),
         800},
        {"a focus moved on to another field is not followed", false,
         [&] {
             const platform::Element other = DesktopScript::focusControl(*desktop, editor, QStringLiteral("AXTextArea"),
                                                                          QStringLiteral("hello"));
             ax.setSelection(other, QStringLiteral("hel"), {0, 3}, wider);
             ax.postNotification(editor.element, changed);
         },
         {},
         std::chrono::milliseconds(60000),
         800},
        {"a change announced after a mouse selection is published", true,
         [&] {
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {"hel"}},
        {"an announcement after the follow-up time is not read", false,
         [&] {
             select(QStringLiteral("hel"), wider);
             ax.postNotification(field, changed);
         },
         {},
         std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->workspace().activateApplication(editor.pid);
        ax.setFocusedElement(editor.pid, field);
        manager->installSelectionMonitor();
        manager->selectionFollowUpTime = c.followUpTime;
        manager->selectionRecheckTimes = c.recheckTimes;
        select(QStringLiteral("h"), first);
        if (c.byMouse)
            send({makeMouseEvent(EventType::leftMouseDown, QPointF(100, 100), 10.0),
                  makeMouseEvent(EventType::leftMouseUp, QPointF(100, 100), 10.05),
                  makeMouseEvent(EventType::leftMouseDown, QPointF(100, 100), 10.1, 2),
                  makeMouseEvent(EventType::leftMouseUp, QPointF(100, 100), 10.15, 2)});
        else
            send({makeFlagsChangedEvent(modifier::shift),
                  makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift), makeFlagsChangedEvent(0)});
        ASSERT_FALSE(published.isEmpty());
        ASSERT_TRUE(published.last());
        ASSERT_EQ(published.last()->text, QStringLiteral("h"));
        published.clear();
        c.afterTheRead();
        settle();
        if (c.waitMs > 0)
            eventually::runFor(c.waitMs);
        settle();
        QStringList texts;
        for (const auto& context : std::as_const(published))
            texts << (context && context->text ? *context->text : QStringLiteral("focus"));
        EXPECT_EQ(texts.join(QStringLiteral(" | ")).toStdString(), c.expected.join(QStringLiteral(" | ")).toStdString());
        if (texts == c.expected && c.expected.size() == 1 && c.expected.first() != QLatin1String("focus")) {
            // The whole context, as a read at that moment would make it.
            const SelectedTextContext& again = *published.first();
            EXPECT_EQ(again.textBounds, wider);
            EXPECT_EQ(again.isByMouse, c.byMouse);
            EXPECT_EQ(again.isScrollingUpward, false);
            EXPECT_EQ(again.editableElement, field);
            EXPECT_EQ(again.bundleID, QStringLiteral("org.example.Editor"));
        }
    }
    // No simulated Copy was ever posted by a read made without the user's input.
    EXPECT_TRUE(desktop->keyEvents().postedEvents().isEmpty());
}

// A busy browser may not show the selection a drag or keys made when it is read at their end:
// the read finds none, and neither does the simulated Copy made then. The selection the
// browser announces afterwards is read and published all the same.
TEST_F(SelectionTest, ASelectionAnnouncedAfterAReadThatFoundNoneIsPublished)
{
    const QString changed = QString::fromLatin1(platform::ax::selectedTextChanged);
    const QRectF bounds(10, 20, 40, 12);
    struct Case {
        const char* name;
        QList<Event> input;
        bool byMouse;
    };
    const QList<Case> cases = {
        {"a drag",
         {makeMouseEvent(EventType::leftMouseDown, QPointF(100, 100), 10.0),
          makeMouseEvent(EventType::leftMouseDragged, QPointF(140, 100), 10.1),
          makeMouseEvent(EventType::leftMouseUp, QPointF(140, 100), 10.3)},
         true},
        {"Shift and an arrow key",
         {makeFlagsChangedEvent(modifier::shift), makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift),
          makeFlagsChangedEvent(0)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh desktop for each case
        platform::fake::FakeAccessibility& ax = desktop->accessibility();
        // Announcements alone: no look unannounced within the test.
        manager->selectionFollowUpTime = std::chrono::milliseconds(60000);
        manager->selectionRecheckTimes = {std::chrono::milliseconds(60000), std::chrono::milliseconds(60000)};
        ax.setSelection(field, QString(), {0, 0}, QRectF());
        published.clear();
        send(c.input);
        // The read at the input's end (after the arrow key's focus context).
        ASSERT_FALSE(published.isEmpty());
        ASSERT_TRUE(published.last());
        EXPECT_TRUE(published.last()->isScrollingUpward.has_value()) << "a read, not a focus context";
        EXPECT_EQ(published.last()->text, std::nullopt);
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), 2) << "the simulated Copy was tried";

        // The browser catches up, and announces it.
        published.clear();
        ax.setSelection(field, QStringLiteral("hello"), {0, 5}, bounds);
        ax.postNotification(field, changed);
        settle();
        ASSERT_EQ(published.size(), 1);
        ASSERT_TRUE(published.last());
        EXPECT_EQ(published.last()->text, QStringLiteral("hello"));
        EXPECT_EQ(published.last()->textBounds, bounds);
        EXPECT_EQ(published.last()->isByMouse, c.byMouse);
        EXPECT_EQ(published.last()->bundleID, QStringLiteral("org.example.Editor"));
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), 2) << "a read after an announcement copies nothing";
    }
}

// The hot key pressed right after the keys that select (Ctrl+Shift held, Right, then Space):
// the launcher comes to the front while the selection is still being read, or while the
// browser still announces the rest of it. The selection is the one made in the browser's
// window, never the launcher's, and what the browser announces next still follows it.
TEST_F(SelectionTest, TheLauncherComingUpOverAKeyboardSelectionLeavesItWithItsWindow)
{
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    platform::fake::FakeWorkspace& workspace = desktop->workspace();
    const platform::WindowID editorWindow = workspace.addWindow(editor.pid);
    const platform::WindowID launcherWindow = workspace.addWindow(workspace.ownPid());
    const QList<Event> keys = {makeFlagsChangedEvent(modifier::shift),
                               makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift),
                               makeFlagsChangedEvent(0)};
    struct Case {
        const char* name;
        qsizetype launcherAfter; // keys handed to the monitor before the launcher comes up
        bool settledBefore;      // the reads of those keys answered before it comes up
    };
    const QList<Case> cases = {
        {"before the keys' reads are answered", 3, false},
        {"between the arrow key and the Shift release", 2, false},
        {"once the selection has been read", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.activateApplication(editor.pid);
        ASSERT_EQ(workspace.frontmostWindow(), editorWindow);
        ax.setFocusedElement(editor.pid, field);
        ax.setSelection(field, QStringLiteral("h"), {0, 1}, QRectF(10, 20, 8, 12));
        manager->installSelectionMonitor();
        manager->selectionFollowUpTime = std::chrono::milliseconds(60000);
        published.clear();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i == c.launcherAfter)
                workspace.activateApplication(workspace.ownPid());
            desktop->eventMonitors().injectGlobalEvent(keys.at(i));
        }
        if (c.settledBefore)
            settle();
        workspace.activateApplication(workspace.ownPid());
        ASSERT_EQ(workspace.frontmostWindow(), launcherWindow);
        // (The application of the window at the input is looked up on a turn of its own.)
        EXPECT_EVENTUALLY(!published.isEmpty() && published.last() && published.last()->text);
        settle();
        ASSERT_FALSE(published.isEmpty());
        ASSERT_TRUE(published.last());
        EXPECT_EQ(published.last()->text, QStringLiteral("h"));
        EXPECT_EQ(published.last()->window, editorWindow);
        EXPECT_EQ(published.last()->bundleID, QStringLiteral("org.example.Editor"));
        EXPECT_EQ(published.last()->editableElement, field);

        // The browser shows the rest of the selection after the launcher came up.
        published.clear();
        ax.setSelection(field, QStringLiteral("hello"), {0, 5}, QRectF(10, 20, 30, 12));
        ax.postNotification(field, QString::fromLatin1(platform::ax::selectedTextChanged));
        settle();
        ASSERT_EQ(published.size(), 1);
        ASSERT_TRUE(published.last());
        EXPECT_EQ(published.last()->text, QStringLiteral("hello"));
        EXPECT_EQ(published.last()->window, editorWindow);
        EXPECT_EQ(published.last()->editableElement, field);
    }
}

// The hot key's own Ctrl and Shift are let go while the window manager hands the focus over
// to the launcher, and on a busy machine they are handled late: while no window is active at
// all, or once the launcher is. Neither is the user leaving the application: the selection
// stays published, the launcher's strip keeps offering it first (not the clipboard's earlier
// answer, nor the field's whole text), and the answer can still be inserted in its place.
// A key or a click that goes elsewhere still replaces it, and a desktop left without any
// active window for good still has no context.
TEST_F(SelectionTest, TheHotKeysModifiersLetGoDuringTheHandOverLeaveTheSelection)
{
    platform::fake::FakeWorkspace& workspace = desktop->workspace();
    workspace.addWindow(editor.pid);
    const platform::WindowID launcherWindow = workspace.addWindow(workspace.ownPid());
    Clipboard clipboard;
    ActiveWindowMonitor windowMonitor;
    ContextManager contexts(manager.get(), &clipboard, [&windowMonitor] { return &windowMonitor; },
                            [](const QString&, ContextDataAnalysisService::Completion) {});
    // The previous answer, pasted into the editor, is still on the clipboard.
    desktop->pasteboard().setString(QStringLiteral("echo: an earlier answer"));
    NotificationCenter::defaultCenter().post(QStringLiteral("pasteboardDidChangeNotification"),
                                             &platform::current().pasteboard().changes());
    EXPECT_EVENTUALLY(contexts.clipboardTextContext() != nullptr);

    const QPointF at(100, 100);
    const auto selectByDrag = [&] {
        workspace.activateApplication(editor.pid);
        desktop->accessibility().setFocusedElement(editor.pid, field);
        desktop->accessibility().setSelection(field, QStringLiteral("hello"), {0, 5}, QRectF(10, 20, 30, 12));
        send({makeMouseEvent(EventType::leftMouseDown, at, 10.0), makeMouseEvent(EventType::leftMouseDragged, at, 10.2),
              makeMouseEvent(EventType::leftMouseUp, QPointF(150, 100), 10.4)});
    };
    const auto hotKeyPressed = [&] {
        send({makeFlagsChangedEvent(modifier::command), makeFlagsChangedEvent(modifier::command | modifier::shift)});
    };
    const QList<Event> modifiersLetGo = {makeFlagsChangedEvent(modifier::command), makeFlagsChangedEvent(0)};

    struct Case {
        const char* name;
        std::function<void()> whileLetGo; // where the focus is when the modifiers are handled
    };
    const QList<Case> cases = {
        {"no window active, the keyboard focus already on the launcher",
         [&] {
             workspace.noWindowActive();
             workspace.moveKeyboardFocus(workspace.ownPid(), launcherWindow);
         }},
        {"no window active, the keyboard focus on its way", [&] { workspace.noWindowActive(false); }},
        {"no window active, the keyboard focus still in the editor", [&] { workspace.noWindowActive(); }},
        {"the launcher active", [&] { workspace.activateWindow(launcherWindow); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->installSelectionMonitor();
        selectByDrag();
        ASSERT_FALSE(published.isEmpty());
        ASSERT_TRUE(published.last() && published.last()->text == QStringLiteral("hello"));
        const SelectedTextContext selection = *published.last();
        ASSERT_TRUE(selection.editable);
        ASSERT_EQ(contexts.lastActivatedContextType(), ContextType::selectedText);

        hotKeyPressed();
        published.clear();
        c.whileLetGo();
        send(modifiersLetGo);
        // Then the launcher is in front, and one more modifier comes late.
        workspace.activateWindow(launcherWindow);
        send(makeFlagsChangedEvent(0));

        EXPECT_TRUE(published.isEmpty()) << "published " << summaries().join(QStringLiteral(", ")).toStdString();
        ASSERT_TRUE(manager->selectedTextContext());
        EXPECT_EQ(*manager->selectedTextContext(), selection);
        EXPECT_EQ(contexts.lastActivatedContextType(), ContextType::selectedText);
        const QList<ContextItemPtr> items = contexts.contextItems();
        ASSERT_GE(items.size(), 2);
        EXPECT_EQ(items.at(1)->type(), ContextType::selectedText);
        EXPECT_EQ(items.at(1)->content(), QStringLiteral("hello"));
    }

    // A key typed into another application, once the focus has been handed over to it, still
    // replaces the selection.
    const auto notes = DesktopScript::launch(*desktop, 502, QStringLiteral("org.example.Notes"), QStringLiteral("Notes"));
    const platform::WindowID notesWindow = workspace.addWindow(notes.pid);
    selectByDrag();
    published.clear();
    workspace.noWindowActive(false);
    workspace.activateWindow(notesWindow);
    send(makeKeyEvent(EventType::keyDown, keycode::x));
    ASSERT_EQ(published.size(), 1);
    ASSERT_TRUE(published.last());
    EXPECT_FALSE(published.last()->text);
    EXPECT_EQ(published.last()->bundleID, QStringLiteral("org.example.Notes"));
    EXPECT_NE(contexts.lastActivatedContextType(), ContextType::selectedText);

    // The desktop's background clicked: no window active for good, the selection is gone.
    selectByDrag();
    published.clear();
    workspace.noWindowActive(false);
    send({makeMouseEvent(EventType::leftMouseDown, at, 20.0), makeMouseEvent(EventType::leftMouseUp, at, 20.3)});
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(summaries(), QStringList(published.size(), QStringLiteral("absent")));
    EXPECT_FALSE(manager->selectedTextContext());
}

// The browser may not have shown any of the arrow keys when the Shift release is read: the
// simulated Copy then waits, and the browser announces the whole selection meanwhile. That
// holds however long the read took (here longer than the whole follow-up time).
TEST_F(SelectionTest, AChangeAnnouncedWhileTheReadWaitsIsReadAfterIt)
{
    manager->selectionFollowUpTime = std::chrono::milliseconds(0);
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    ax.setSelection(field, QString(), {0, 0}, std::nullopt);
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("he")));
    std::function<void()> finishWait;
    manager->setCopyWait([&](std::chrono::milliseconds, std::function<void()> done) { finishWait = std::move(done); });
    send({makeFlagsChangedEvent(modifier::shift), makeKeyEvent(EventType::keyDown, keycode::rightArrow, modifier::shift),
          makeFlagsChangedEvent(0)});
    ASSERT_TRUE(finishWait);
    published.clear();
    ax.setSelection(field, QStringLiteral("hel"), {0, 3}, QRectF(10, 20, 24, 12));
    ax.postNotification(field, QString::fromLatin1(platform::ax::selectedTextChanged));
    // The main loop runs while the Copy waits: the copied text must not come after the new one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(published.isEmpty());
    std::exchange(finishWait, nullptr)();
    const auto texts = [&] {
        QStringList list;
        for (const auto& context : std::as_const(published))
            list << (context && context->text ? *context->text : QStringLiteral("none"));
        return list.join(QStringLiteral(" | ")).toStdString();
    };
    // The copied text is read in the background, and the new selection read after it.
    EXPECT_EVENTUALLY(texts() == "he | hel");
    settle();
    EXPECT_EQ(texts(), "he | hel");
}

TEST_F(SelectionTest, BooksCitationFooterIsCut)
{
    struct Case {
        QString copied;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("Call me Ishmael.\n\nExcerpt From\nMoby Dick\nHerman Melville"), QStringLiteral("Call me Ishmael.")},
        {QStringLiteral("A\n\nExcerpt From\nB\n\nExcerpt From\nC"), QStringLiteral("A\n\nExcerpt From\nB")},
        {QStringLiteral("引文\n\n摘录来自\n书\n\nExcerpt From\nX"), QStringLiteral("引文")},
        {QStringLiteral("no footer here"), QStringLiteral("no footer here")},
        // Inside a CRLF pair the footer's line feeds are not whole characters.
        {QStringLiteral("A\r\n\nExcerpt From\nB"), QStringLiteral("A\r\n\nExcerpt From\nB")},
    };
    for (const Case& testCase : cases) {
        SetUp();
        const auto books = DesktopScript::launch(*desktop, 800, QStringLiteral("com.apple.iBooksX"), QStringLiteral("Books"));
        const auto page = DesktopScript::focusControl(*desktop, books, QStringLiteral("AXTextArea"), std::nullopt);
        DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(testCase.copied));
        EXPECT_EQ(readNow()->text, testCase.expected) << testCase.copied.toStdString();
    }
    // Other applications keep the footer.
    SetUp();
    desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("A\n\nExcerpt From\nB")));
    EXPECT_EQ(readNow()->text, QStringLiteral("A\n\nExcerpt From\nB"));
}

TEST(TextSearchTest, LastOccurrenceMatchesWholeCharacters)
{
    struct Case {
        QString text;
        QString needle;
        std::optional<qsizetype> expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("abcabc"), QStringLiteral("bc"), 4},
        {QStringLiteral("aaa"), QStringLiteral("aa"), 0}, // non-overlapping from the start
        {QStringLiteral("aaaa"), QStringLiteral("aa"), 2},
        {QStringLiteral("abc"), QStringLiteral("x"), std::nullopt},
        {QStringLiteral("e\u0301"), QStringLiteral("e"), std::nullopt}, // e + combining acute is one character
        {QStringLiteral("e\u0301e"), QStringLiteral("e"), 2},
        {QStringLiteral("\r\n"), QStringLiteral("\n"), std::nullopt},
        {QStringLiteral("ab"), QString(), std::nullopt},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(TextSearch::lastOccurrence(testCase.text, testCase.needle), testCase.expected) << testCase.text.toStdString();
}

TEST(TextSearchTest, PrefixCountsUserPerceivedCharacters)
{
    EXPECT_EQ(TextSearch::prefixOfCharacters(QStringLiteral("e\u0301abc"), 2), QStringLiteral("e\u0301a"));
    EXPECT_EQ(TextSearch::prefixOfCharacters(QStringLiteral("a\r\nb"), 2), QStringLiteral("a\r\n"));
    EXPECT_EQ(TextSearch::prefixOfCharacters(QStringLiteral("😀😀"), 1), QStringLiteral("😀"));
    EXPECT_EQ(TextSearch::prefixOfCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    EXPECT_EQ(TextSearch::prefixOfCharacters(QStringLiteral("ab"), 0), QString());
}

TEST_F(SelectionTest, MonitorInstallationKeepsOneMonitor)
{
    manager->installSelectionMonitor();
    manager->installSelectionMonitor();
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 1);
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    EXPECT_EQ(published.size(), 1);

    manager->removeSelectionMonitor();
    EXPECT_FALSE(manager->observer);
    EXPECT_EQ(desktop->eventMonitors().globalMonitorCount(), 0);
    send(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    EXPECT_EQ(published.size(), 1);
    // The last selection stays in place while no monitor is installed.
    EXPECT_EQ(manager->selectedTextContext()->text, QStringLiteral("hello"));
}

// The application is asked in the background: one that holds its answers back never holds the
// main loop, and is never asked on the spot meanwhile; once it answers, its whole context is
// published.
TEST_F(SelectionTest, AnApplicationThatHoldsItsAnswersBackNeverHoldsTheLoop)
{
    platform::fake::FakeAccessibility& ax = desktop->accessibility();
    ax.setApplicationHangs(editor.pid, true);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    desktop->eventMonitors().injectGlobalEvent(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    EXPECT_EVENTUALLY(ticks >= 20);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(manager->isReading());
    EXPECT_EQ(ax.callsWhileHung(), 0);

    ax.setApplicationHangs(editor.pid, false);
    EXPECT_EVENTUALLY(!published.isEmpty());
    ASSERT_EQ(published.size(), 1);
    ASSERT_TRUE(published.last());
    const SelectedTextContext& context = *published.last();
    EXPECT_EQ(context.text, QStringLiteral("hello"));
    EXPECT_EQ(context.textBounds, QRectF(10, 20, 30, 12));
    EXPECT_EQ(context.bundleID, QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(context.editable);
    EXPECT_EQ(context.editableElement, field);
    EXPECT_FALSE(context.isByMouse);
    EXPECT_FALSE(manager->isReading());
    EXPECT_EQ(ax.callsWhileHung(), 0);
}

// A read answered late never publishes over the read of newer input: whatever the newer input
// publishes stays, and the late answer is dropped. Until the late application answers (or
// forever, when it never does), the newer input is served.
TEST_F(SelectionTest, ALateAnswerToOlderInputLosesToNewerInput)
{
    struct Case {
        const char* name;
        std::function<void()> newerInput;
        QStringList expected;   // after the newer input
        QStringList afterwards; // once the late application has answered
    };
    const auto inject = [&](const Event& event) { desktop->eventMonitors().injectGlobalEvent(event); };
    const auto command = [](quint16 key) { return makeKeyEvent(EventType::keyDown, key, modifier::command); };
    const auto inOther = [&] {
        const DesktopScript::App other =
            DesktopScript::launch(*desktop, 520, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
        const platform::Element area =
            DesktopScript::focusControl(*desktop, other, QStringLiteral("AXTextArea"), QStringLiteral("other text"));
        desktop->accessibility().setSelection(area, QStringLiteral("other"), {0, 5}, QRectF(1, 2, 3, 4));
    };
    const QList<Case> cases = {
        {"a selection read in another application",
         [&] {
             inOther();
             inject(command(keycode::a));
         },
         {"other"},
         {"other"}},
        {"a focus context in another application",
         [&] {
             inOther();
             inject(makeKeyEvent(EventType::keyDown, keycode::x));
         },
         {"focus"},
         {"focus"}},
        {"no application in front any more",
         [&] {
             desktop->accessibility().setFocusedApplication(std::nullopt);
             inject(command(keycode::a));
         },
         {"absent"},
         {"absent"}},
        // Both reads wait for the same application; the older is answered first, and dropped.
        {"a newer read of the same application",
         [&] {
             desktop->accessibility().setSelection(field, QStringLiteral("world"), {6, 5}, QRectF(50, 20, 30, 12));
             inject(command(keycode::a));
         },
         {},
         {"world"}},
        // The toolbar paused: nobody watches the selection any more.
        {"the monitor removed", [&] { manager->removeSelectionMonitor(); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh desktop for each case
        published.clear();
        platform::fake::FakeAccessibility& ax = desktop->accessibility();
        ax.setApplicationHangs(editor.pid, true);
        desktop->eventMonitors().injectGlobalEvent(command(keycode::a));
        QCoreApplication::processEvents();
        c.newerInput();
        // The newer input is served while the older read still waits.
        EXPECT_EVENTUALLY(published.size() >= c.expected.size());
        const auto texts = [&] {
            QStringList list;
            for (const auto& context : std::as_const(published))
                list << (!context ? QStringLiteral("absent") : context->text ? *context->text : QStringLiteral("focus"));
            return list;
        };
        EXPECT_EQ(texts(), c.expected);
        ax.setApplicationHangs(editor.pid, false);
        settle();
        EXPECT_FALSE(manager->isReading());
        EXPECT_EQ(texts(), c.afterwards);
    }
}

// A press on a window that is not active makes the window manager activate it, once it has
// handled the press. Until it has, the application in front is still the one before: asking
// then would wait for the window manager (or read the wrong application). The events are
// read in order once it answers, the application pressed on is read, and the loop keeps
// turning meanwhile without a call on the spot.
TEST_F(SelectionTest, AWindowManagerThatActivatesLateNeverHoldsTheLoop)
{
    const QPointF at(100, 100);
    const QList<Event> drag = {makeMouseEvent(EventType::leftMouseDown, at, 10.0),
                               makeMouseEvent(EventType::leftMouseDragged, at, 10.1),
                               makeMouseEvent(EventType::leftMouseUp, QPointF(150, 90), 10.4)};
    struct Case {
        const char* name;
        QList<Event> events;            // made while the window manager is late
        bool activatesOther = true;     // or leaves no application in front
        std::function<void()> meanwhile; // after the events, before it answers
        QStringList expected;           // texts published once it has answered
    };
    const auto textsOf = [this] {
        QStringList list;
        for (const auto& context : std::as_const(published))
            list << (!context ? QStringLiteral("absent") : context->text ? *context->text : QStringLiteral("focus"));
        return list;
    };
    const QList<Case> cases = {
        {"a drag in the window pressed on", drag, true, {}, {"other"}},
        // The newer input's read supersedes the drag's, begun before it was answered.
        {"a drag, then a key that only moves the focus", drag + QList<Event>{makeKeyEvent(EventType::keyDown, keycode::x)},
         true, {}, {"focus"}},
        {"a drag, then Command+A", drag + QList<Event>{makeKeyEvent(EventType::keyDown, keycode::a, modifier::command, 11.0)},
         true, {}, {"other"}},
        // Each event finds no application in front, as it would have at once.
        {"a press on the desktop, which activates nothing", drag, false, {}, {"absent", "absent", "absent"}},
        {"the monitor removed before the answer", drag, true, [&] { manager->removeSelectionMonitor(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh desktop for each case
        platform::fake::FakeAccessibility& ax = desktop->accessibility();
        const DesktopScript::App other =
            DesktopScript::launch(*desktop, 520, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
        const platform::Element area =
            DesktopScript::focusControl(*desktop, other, QStringLiteral("AXTextArea"), QStringLiteral("other text"));
        ax.setSelection(area, QStringLiteral("other"), {0, 5}, QRectF(1, 2, 3, 4));
        ax.setFocusedApplication(editor.pid);
        published.clear();

        ax.setWindowManagerLate(true);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(1);
        for (const Event& event : c.events)
            desktop->eventMonitors().injectGlobalEvent(event);
        if (c.meanwhile)
            c.meanwhile();
        EXPECT_EVENTUALLY(ticks >= 20);
        EXPECT_TRUE(published.isEmpty()) << textsOf().join(u',').toStdString();
        EXPECT_EQ(ax.callsWhileHung(), 0);

        // The window manager activates the window pressed on (or nothing) and answers.
        ax.setFocusedApplication(c.activatesOther ? std::optional<pid_t>(other.pid) : std::nullopt);
        ax.setWindowManagerLate(false);
        settle();
        EXPECT_EVENTUALLY(!manager->isReading());
        EXPECT_EQ(textsOf().join(u',').toStdString(), c.expected.join(u',').toStdString());
        EXPECT_EQ(ax.callsWhileHung(), 0);
    }
}

// The simulated Copy asks the clipboard's owner (another application) in the background: the
// user's clipboard before the Ctrl+C, then the text the application has just copied. An owner
// that holds its answers back never holds the loop, and is never asked on the spot; once it has
// answered (or the layer has given up on it), the copy's text is published and the user's
// clipboard is put back. A clipboard that could not be saved whole is not copied over at all.
TEST_F(SelectionTest, AClipboardOwnerThatHoldsItsAnswersBackNeverHoldsTheLoop)
{
    enum class Owner { answers, silent };
    struct Case {
        const char* name;
        platform::PasteboardContents copied;
        Owner snapshot;   // the user's clipboard, read before the Ctrl+C
        Owner copiedText; // the copying application's text
        std::optional<QString> expectedText;
    };
    const platform::PasteboardContents secret{{{platform::Pasteboard::stringType, "s3cr3t"},
                                               {platform::Pasteboard::passwordManagerHintType, "secret"}}};
    const QList<Case> cases = {
        {"both answered", DesktopScript::textContents(QStringLiteral("copied text")), Owner::answers, Owner::answers,
         QStringLiteral("copied text")},
        {"the copied text is a secret", secret, Owner::answers, Owner::answers, std::nullopt},
        {"the copying application never answers", DesktopScript::textContents(QStringLiteral("copied text")),
         Owner::answers, Owner::silent, std::nullopt},
        // No Copy then: it would replace what could not be saved.
        {"the user's clipboard never answers", DesktopScript::textContents(QStringLiteral("copied text")),
         Owner::silent, Owner::answers, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh desktop for each case
        published.clear();
        desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
        const platform::PasteboardContents before{{{QStringLiteral("image/png"), QByteArray("\x89PNG", 4)},
                                                   {platform::Pasteboard::stringType, "earlier"}}};
        platform::fake::FakePasteboard& pasteboard = desktop->pasteboard();
        pasteboard.restore(before);
        DesktopScript::answerCopyWith(*desktop, c.copied);
        pasteboard.setHoldsAnswers(true);

        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(1);
        desktop->eventMonitors().injectGlobalEvent(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
        // Each of the two reads waits for its owner while the loop turns.
        const auto awaitRead = [&](Owner owner) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.heldReadCount() == 1; }, eventually::patienceMs));
            const int ticked = ticks;
            EXPECT_EVENTUALLY(ticks >= ticked + 20);
            EXPECT_TRUE(published.isEmpty());
            EXPECT_TRUE(manager->isReading());
            if (owner == Owner::answers)
                pasteboard.answerHeldRead(0);
            else
                pasteboard.silenceHeldRead(0);
        };
        awaitRead(c.snapshot);
        if (c.snapshot == Owner::answers) {
            // The Ctrl+C goes out only once the user's clipboard is saved.
            EXPECT_EVENTUALLY(desktop->keyEvents().postedEvents().size() == 2);
            awaitRead(c.copiedText);
        }
        EXPECT_EVENTUALLY(!published.isEmpty());
        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), c.snapshot == Owner::answers ? 2 : 0);
        EXPECT_EQ(pasteboard.readsWhileHeld(), 0);
        pasteboard.setHoldsAnswers(false);

        ASSERT_EQ(published.size(), 1);
        ASSERT_TRUE(published.last());
        EXPECT_EQ(published.last()->text, c.expectedText);
        EXPECT_EQ(published.last()->bundleID, QStringLiteral("org.example.Editor"));
        EXPECT_FALSE(manager->isReading());
        EXPECT_EQ(pasteboard.snapshot(), before);
    }
}

// The Copy goes to whatever window holds the keyboard focus when it is posted. The launcher may
// come up (the hot key) while the user's clipboard is being saved: a Ctrl+C then would go to the
// program's own window, so none is posted, the read gives no text, and the log says why.
TEST_F(SelectionTest, NoCopyIsPostedWhileAWindowOfTheProgramHasTheKeyboardFocus)
{
    struct Case {
        const char* name;
        bool launcherTakesFocus; // while the clipboard is saved
        int expectedPosts;
        std::optional<QString> expectedText;
    };
    const QList<Case> cases = {
        {"the application keeps the focus", false, 2, QStringLiteral("copied text")},
        {"the launcher takes the focus", true, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh desktop for each case
        LogCapture log;
        ASSERT_TRUE(log.isValid());
        published.clear();
        desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
        platform::fake::FakePasteboard& pasteboard = desktop->pasteboard();
        pasteboard.setString(QStringLiteral("user's clipboard"));
        const platform::PasteboardContents before = pasteboard.snapshot();
        DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("copied text")));
        pasteboard.setHoldsAnswers(true);

        desktop->eventMonitors().injectGlobalEvent(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.heldReadCount() == 1; }, eventually::patienceMs));
        if (c.launcherTakesFocus)
            desktop->workspace().ownWindowActivated();
        pasteboard.answerHeldRead(0);
        pasteboard.setHoldsAnswers(false);
        EXPECT_EVENTUALLY(!published.isEmpty());
        settle();

        EXPECT_EQ(desktop->keyEvents().postedEvents().size(), c.expectedPosts);
        ASSERT_EQ(published.size(), 1);
        ASSERT_TRUE(published.last());
        EXPECT_EQ(published.last()->text, c.expectedText);
        EXPECT_EQ(published.last()->bundleID, QStringLiteral("org.example.Editor"));
        EXPECT_FALSE(manager->isReading());
        EXPECT_EQ(pasteboard.snapshot(), before);
        const QStringList said = log.linesWith("INFO", QStringLiteral("keyboard focus"));
        EXPECT_EQ(said.size(), c.launcherTakesFocus ? 1 : 0) << log.lines().join(QLatin1Char('\n')).toStdString();
    }
}

// The user's input that comes while the simulated Copy waits for the clipboard's owner is handled
// after the copy's result, in order; once nobody watches the selection any more, the late copy
// publishes nothing, and the input that came afterwards is what stays. The user's clipboard is
// put back whatever happened meanwhile.
TEST_F(SelectionTest, ALateCopyLosesToNewerInput)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        QStringList expected;
    };
    const auto inject = [&](const Event& event) { desktop->eventMonitors().injectGlobalEvent(event); };
    const auto selectAllInOther = [&] {
        const DesktopScript::App other =
            DesktopScript::launch(*desktop, 520, QStringLiteral("org.example.Other"), QStringLiteral("Other"));
        const platform::Element area =
            DesktopScript::focusControl(*desktop, other, QStringLiteral("AXTextArea"), QStringLiteral("other text"));
        desktop->accessibility().setSelection(area, QStringLiteral("other"), {0, 5}, QRectF(1, 2, 3, 4));
        inject(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
    };
    const QList<Case> cases = {
        {"a selection read in another application", selectAllInOther, {"copied", "other"}},
        {"the monitor removed", [&] { manager->removeSelectionMonitor(); }, {}},
        {"the monitor removed and installed again, then new input",
         [&] {
             manager->removeSelectionMonitor();
             manager->installSelectionMonitor();
             selectAllInOther();
         },
         {"other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh desktop for each case
        published.clear();
        desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
        platform::fake::FakePasteboard& pasteboard = desktop->pasteboard();
        pasteboard.setString(QStringLiteral("user's clipboard"));
        const platform::PasteboardContents before = pasteboard.snapshot();
        DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("copied")));
        pasteboard.setHoldsAnswers(true);
        inject(makeKeyEvent(EventType::keyDown, keycode::a, modifier::command));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.heldReadCount() == 1; }, eventually::patienceMs));
        pasteboard.answerHeldRead(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.heldReadCount() == 1; }, eventually::patienceMs));
        c.meanwhile();
        QCoreApplication::processEvents();
        // Nothing is published while the copied text is awaited.
        EXPECT_TRUE(published.isEmpty());
        pasteboard.answerHeldRead(0);
        pasteboard.setHoldsAnswers(false);
        settle();
        const auto texts = [&] {
            QStringList list;
            for (const auto& context : std::as_const(published))
                list << (!context ? QStringLiteral("absent") : context->text ? *context->text : QStringLiteral("focus"));
            return list;
        };
        EXPECT_EVENTUALLY(texts().size() >= c.expected.size());
        settle();
        EXPECT_EQ(texts(), c.expected);
        EXPECT_FALSE(manager->isReading());
        EXPECT_EQ(pasteboard.snapshot(), before);
    }
}

TEST_F(SelectionTest, NothingSelectedOrCopiedIsLogged)
{
    LogCapture log;
    ASSERT_TRUE(log.isValid());
    desktop->accessibility().setSelection(field, QStringLiteral("confidential words"), {0, 18});
    readNow();
    desktop->accessibility().setAttribute(field, QStringLiteral("AXSelectedText"), platform::Value(QString()));
    DesktopScript::answerCopyWith(*desktop, DesktopScript::textContents(QStringLiteral("copied secret words")));
    readNow();
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("confidential"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("secret words"))) << line.toStdString();
    }
}

} // namespace
