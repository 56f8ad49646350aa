/*
 * Tests the platform accessibility layer against a scripted desktop. The fixture starts an editor
 * application whose focused text area holds a selection. Each test then drives the layer through
 * current().accessibility() while steering the desktop through desktop->accessibility() and
 * desktop->workspace(). Most reads go through the fixture's ask helper: it issues one background
 * query, checks the query was not answered during the call, and turns the event loop until the
 * callback fires. Outcomes are judged by AXError values and by counters the desktop side keeps:
 * prompts, trust checks, logged writes, live observers and pending background reads.
 */
#include "support/Eventually.h"
#include "support/FakeDesktop.h"

using namespace platform;

namespace {
constexpr pid_t editorPid = 501;
const QString editorId = QStringLiteral("com.example.editor");

// An editor application with a focused text area holding "Hello brave world", "brave" selected.
class PlatformAccessibility : public PlatformFake {
protected:
    // The base SetUp must run first, since it provides `desktop`. The trailing `true` on
    // setAttribute makes the attribute writable: the text area's value reports settable, while the
    // label in the read-only test is set without it and reports not settable. The range {6, 5}
    // starts after "Hello " (six characters) and covers the five letters of "brave".
    void SetUp() override
    {
        PlatformFake::SetUp();
        app = desktop->addApplication(editorPid, editorId, QStringLiteral("Editor"));
        auto& a = desktop->accessibility();
        textArea = a.createElement(editorPid, QString::fromLatin1(ax::textAreaRole));
        a.setAttribute(textArea, QString::fromLatin1(ax::value), Value(QStringLiteral("Hello brave world")), true);
        a.setAttribute(textArea, QString::fromLatin1(ax::selectedText), Value(QStringLiteral("brave")), true);
        // The rectangle given here is exactly what boundsForRange answers for this range in the
        // first test.
        a.setSelection(textArea, QStringLiteral("brave"), TextRange{6, 5}, QRectF(100, 200, 40, 18));
        // Setting the focused element and then activating the application is what lets the
        // system-wide focusedApplication read resolve to this editor.
        a.setFocusedElement(editorPid, textArea);
        desktop->workspace().activateApplication(editorPid);
    }

    // One background read, answered on a later turn of the loop.
    static AXResult<Value> ask(const Element& e, const Accessibility::AttributeQuery& query)
    {
        // `answer` is captured by reference, so the callback has to fire before ask returns; the
        // wait below spins the loop until it does.
        std::optional<AXResult<Value>> answer;
        current().accessibility().queryAttributesInBackground(
            e, {query}, nullptr, [&answer](const Accessibility::AttributeResults& results) {
                // If the results list comes back empty, value(0, …) yields the failure result
                // instead of indexing out of range.
                answer = results.value(0, AXResult<Value>(AXError::failure));
            });
        EXPECT_FALSE(answer) << "answered on the spot";
        EXPECT_TRUE(eventually::until([&answer] { return answer.has_value(); }));
        // If the wait gives up, this returns a failure result instead of throwing on an empty
        // optional.
        return answer.value_or(AXResult<Value>(AXError::failure));
    }
    static AXResult<Value> read(const Element& e, const char* name)
    {
        return ask(e, Accessibility::AttributeQuery::valueOf(QString::fromLatin1(name)));
    }
    static AXResult<Value> readWith(const Element& e, const char* name, const Value& parameter)
    {
        return ask(e, Accessibility::AttributeQuery::parameterizedOf(QString::fromLatin1(name), parameter));
    }
    // The answer's Value holds a bool, true when the attribute can be written, as the read-only
    // test checks.
    static AXResult<Value> settable(const Element& e, const char* name)
    {
        return ask(e, Accessibility::AttributeQuery::settableOf(QString::fromLatin1(name)));
    }

    // The element addApplication returns for the editor; the vanish and observer tests use it as
    // the application element.
    Element app;
    Element textArea;
};
} // namespace

// Walks the chain a client follows: system-wide element, then focused application, then its
// focused element, then that element's selection, then the on-screen box of the selection range.
TEST_F(PlatformAccessibility, FocusedElementIsReachedFromTheSystemWideElement)
{
    Accessibility& a = current().accessibility();
    const AXResult<Value> focusedApp = read(a.systemWideElement(), ax::focusedApplication);
    ASSERT_TRUE(focusedApp.ok());
    const Element appElement = *focusedApp->toElement();
    EXPECT_EQ(appElement, a.applicationElement(editorPid)); // equal by what they denote
    EXPECT_EQ(*a.pid(appElement), editorPid);

    const AXResult<Value> focused = read(appElement, ax::focusedUIElement);
    ASSERT_TRUE(focused.ok());
    EXPECT_EQ(*focused->toElement(), textArea);
    EXPECT_EQ(read(textArea, ax::selectedText)->toString(), QStringLiteral("brave"));
    EXPECT_EQ(read(textArea, ax::role)->toString(), QStringLiteral("AXTextArea"));

    const AXResult<Value> range = read(textArea, ax::selectedTextRange);
    ASSERT_TRUE(range.ok());
    // The parameter is the range just read, {6, 5}. Bounds are only answered for the range given
    // to setSelection; another range, such as {0, 3}, yields illegalArgument in the errors test.
    const AXResult<Value> bounds = readWith(textArea, ax::boundsForRange, *range);
    ASSERT_TRUE(bounds.ok());
    EXPECT_TRUE(bounds->isGeometry());
    EXPECT_EQ(bounds->toRect(), QRectF(100, 200, 40, 18));
    // A value of another type is not silently converted.
    EXPECT_FALSE(bounds->toString().has_value());
}

TEST_F(PlatformAccessibility, NoFocusedApplicationIsNoValue)
{
    // A nullopt clears the focused application, so the system-wide read has nothing to return and
    // reports noValue rather than a null element.
    desktop->accessibility().setFocusedApplication(std::nullopt);
    const AXResult<Value> result = read(current().accessibility().systemWideElement(), ax::focusedApplication);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AXError::noValue);
}

TEST_F(PlatformAccessibility, ErrorsAreTypedLikeTheDesktopsOwn)
{
    auto& control = desktop->accessibility();
    const Element button = control.createElement(editorPid, QStringLiteral("AXButton"));
    control.setAttributeError(button, QString::fromLatin1(ax::value), AXError::noValue);

    struct Case {
        const char* what;
        AXResult<Value> result;
        AXError expected;
    };
    // Every read in this table runs in order while the array is initialised, before the loop below
    // examines any result.
    const Case cases[] = {
        {"attribute never set", read(button, ax::selectedText), AXError::attributeUnsupported},
        {"attribute without value", read(button, ax::value), AXError::noValue},
        {"unknown parameterised attribute",
         readWith(button, "AXStringForTextMarkerRange", Value(0)),
         AXError::parameterizedAttributeUnsupported},
        {"bounds asked for another range",
         readWith(textArea, ax::boundsForRange, Value(TextRange{0, 3})),
         AXError::illegalArgument},
        {"null element", read(Element(), ax::role), AXError::illegalArgument},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.ok()) << c.what;
        // toString prints the error's name, so a mismatch shows which error actually came back.
        EXPECT_EQ(c.result.error(), c.expected) << c.what << ": " << qPrintable(toString(c.result.error()));
    }
}

TEST_F(PlatformAccessibility, UntrustedProcessGetsApiDisabledEverywhere)
{
    Accessibility& a = current().accessibility();
    // With trust withdrawn, every path through the layer is refused: system-wide reads, element
    // reads, settable queries and writes.
    desktop->accessibility().setTrusted(false);

    EXPECT_EQ(read(a.systemWideElement(), ax::focusedApplication).error(), AXError::apiDisabled);
    EXPECT_EQ(read(textArea, ax::selectedText).error(), AXError::apiDisabled);
    EXPECT_EQ(settable(textArea, ax::value).error(), AXError::apiDisabled);
    EXPECT_EQ(a.setAttributeValue(textArea, QString::fromLatin1(ax::value), Value(QStringLiteral("x"))),
              AXError::apiDisabled);
    // This reads through the desktop's control side, not the layer, so the trust refusal does not
    // apply and the stored value can be checked directly.
    EXPECT_EQ(desktop->accessibility().attribute(textArea, QString::fromLatin1(ax::value))->toString(),
              QStringLiteral("Hello brave world")); // the refused write changed nothing
    // Restoring trust brings back normal reads, showing the earlier refusals left no lasting state
    // behind.
    desktop->accessibility().setTrusted(true);
    EXPECT_EQ(read(textArea, ax::value)->toString(), QStringLiteral("Hello brave world"));
}

// Each isProcessTrusted call counts as a trust check; a prompt is counted only when the flag is
// true and the process is untrusted. Four calls give 4 checks; only the last two qualify, giving 2
// prompts.
TEST_F(PlatformAccessibility, TrustPromptIsShownOnlyWhenAskedAndUntrusted)
{
    Accessibility& a = current().accessibility();
    EXPECT_TRUE(a.isProcessTrusted(true));
    EXPECT_EQ(desktop->accessibility().promptCount(), 0);
    desktop->accessibility().setTrusted(false);
    EXPECT_FALSE(a.isProcessTrusted(false));
    EXPECT_EQ(desktop->accessibility().promptCount(), 0);
    EXPECT_FALSE(a.isProcessTrusted(true));
    EXPECT_FALSE(a.isProcessTrusted(true));
    EXPECT_EQ(desktop->accessibility().promptCount(), 2);
    EXPECT_EQ(desktop->accessibility().trustCheckCount(), 4);
}

TEST_F(PlatformAccessibility, VanishedElementFailsWithInvalidElement)
{
    Accessibility& a = current().accessibility();
    // After vanish, each use of the handle fails with invalidElement, while other elements of the
    // same application keep working.
    desktop->accessibility().vanish(textArea);

    EXPECT_EQ(read(textArea, ax::selectedText).error(), AXError::invalidElement);
    EXPECT_EQ(a.pid(textArea).error(), AXError::invalidElement);
    EXPECT_EQ(settable(textArea, ax::value).error(), AXError::invalidElement);
    EXPECT_EQ(a.setAttributeValue(textArea, QString::fromLatin1(ax::selectedText), Value(QStringLiteral("x"))),
              AXError::invalidElement);
    // The application still hands out the stale handle; only using it fails.
    EXPECT_EQ(read(app, ax::focusedUIElement)->toElement(), textArea);
    EXPECT_TRUE(read(app, ax::role).ok());
}

TEST_F(PlatformAccessibility, ElementsOfAQuitApplicationCannotComplete)
{
    // After the application is removed, its elements answer cannotComplete, while the system-wide
    // element has no focused application and answers noValue.
    desktop->workspace().removeApplication(editorPid);
    EXPECT_EQ(read(textArea, ax::value).error(), AXError::cannotComplete);
    EXPECT_EQ(read(app, ax::focusedUIElement).error(), AXError::cannotComplete);
    EXPECT_EQ(read(current().accessibility().systemWideElement(), ax::focusedApplication).error(), AXError::noValue);
}

// "bold" replaces "brave" at {6, 5}, giving "Hello bold world". The caret lands after the
// insertion at 6 + 4 = 10 with length 0, so the selected text becomes empty.
TEST_F(PlatformAccessibility, WritingSelectedTextReplacesTheSelectionLikeAnEditor)
{
    Accessibility& a = current().accessibility();
    ASSERT_EQ(a.setAttributeValue(textArea, QString::fromLatin1(ax::selectedText), Value(QStringLiteral("bold"))),
              AXError::success);
    EXPECT_EQ(read(textArea, ax::value)->toString(), QStringLiteral("Hello bold world"));
    EXPECT_EQ(read(textArea, ax::selectedTextRange)->toRange(), (TextRange{10, 0}));
    EXPECT_EQ(read(textArea, ax::selectedText)->toString(), QString());

    // Each write attempt is logged with its element, attribute, value and result, including
    // refused ones, as the read-only test shows.
    const QList<fake::AttributeWrite> writes = desktop->accessibility().attributeWrites();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].element, textArea);
    EXPECT_EQ(writes[0].attribute, QStringLiteral("AXSelectedText"));
    EXPECT_EQ(writes[0].value, Value(QStringLiteral("bold")));
}

TEST_F(PlatformAccessibility, ReadOnlyAttributesRefuseWritesAndSayNotSettable)
{
    Accessibility& a = current().accessibility();
    // Created as a text field, with a value set without the writable flag.
    const Element label = desktop->accessibility().createElement(editorPid, QString::fromLatin1(ax::textFieldRole));
    desktop->accessibility().setAttribute(label, QString::fromLatin1(ax::value), Value(QStringLiteral("read only")));

    const AXResult<Value> labelSettable = settable(label, ax::value);
    ASSERT_TRUE(labelSettable.ok());
    EXPECT_EQ(labelSettable->toBool(), false);
    EXPECT_EQ(settable(textArea, ax::value)->toBool(), true);
    EXPECT_EQ(a.setAttributeValue(label, QString::fromLatin1(ax::value), Value(QStringLiteral("x"))),
              AXError::attributeUnsupported);
    EXPECT_EQ(read(label, ax::value)->toString(), QStringLiteral("read only"));
    // The refused write is still logged exactly once, carrying its error.
    ASSERT_EQ(desktop->accessibility().attributeWrites().size(), 1);
    EXPECT_EQ(desktop->accessibility().attributeWrites()[0].result, AXError::attributeUnsupported);
}

// The front-window tracker's subscriptions: focus changes on the application element,
// title changes on the window element.
TEST_F(PlatformAccessibility, ObserversReceiveTheirNotificationsUntilRemovedOrDropped)
{
    Accessibility& a = current().accessibility();
    auto& control = desktop->accessibility();
    const Element window = control.createElement(editorPid, QString::fromLatin1(ax::windowRole));

    struct Received {
        Element element;
        QString name;
        void* context;
    };
    QList<Received> received;
    // Its address comes back as the context of focus notifications; the title subscription passes
    // nullptr instead.
    int tag = 0;
    std::shared_ptr<Observer> observer;
    {
        const AXResult<std::shared_ptr<Observer>> created = a.createObserver(
            editorPid, [&](Observer&, const Element& e, const QString& n, void* c) { received.append({e, n, c}); });
        ASSERT_TRUE(created.ok());
        observer = *created;
    }
    EXPECT_EQ(observer->pid(), editorPid);
    ASSERT_EQ(a.addNotification(*observer, app, QString::fromLatin1(ax::focusedUIElementChanged), &tag), AXError::success);
    ASSERT_EQ(a.addNotification(*observer, window, QString::fromLatin1(ax::titleChanged), nullptr), AXError::success);
    // Registering the same element and notification twice is refused with
    // notificationAlreadyRegistered.
    EXPECT_EQ(a.addNotification(*observer, window, QString::fromLatin1(ax::titleChanged), nullptr),
              AXError::notificationAlreadyRegistered);

    const Element field = control.createElement(editorPid, QString::fromLatin1(ax::textFieldRole));
    // The focus-change notification is registered on the application element, yet it carries the
    // newly focused field as its element.
    control.setFocusedElement(editorPid, field); // registered on the application: reaches it
    control.setTitle(window, QStringLiteral("Draft"));
    control.postNotification(window, QString::fromLatin1(ax::valueChanged)); // not subscribed
    // Exactly two: the valueChanged post on the window has no subscription and is dropped.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].element, field);
    EXPECT_EQ(received[0].name, QStringLiteral("AXFocusedUIElementChanged"));
    EXPECT_EQ(received[0].context, &tag);
    EXPECT_EQ(received[1].element, window);
    EXPECT_EQ(received[1].name, QStringLiteral("AXTitleChanged"));

    EXPECT_EQ(a.removeNotification(*observer, window, QString::fromLatin1(ax::titleChanged)), AXError::success);
    // Removing a subscription that is already gone reports notificationNotRegistered.
    EXPECT_EQ(a.removeNotification(*observer, window, QString::fromLatin1(ax::titleChanged)),
              AXError::notificationNotRegistered);
    control.setTitle(window, QStringLiteral("Draft 2"));
    EXPECT_EQ(received.size(), 2);

    observer.reset(); // dropping the observer ends the remaining subscription
    EXPECT_EQ(control.liveObserverCount(), 0);
    // The focus-change subscription was never removed explicitly; dropping the observer alone
    // stops this focus change from arriving.
    control.setFocusedElement(editorPid, textArea);
    EXPECT_EQ(received.size(), 2);
}

TEST_F(PlatformAccessibility, ObserverSubscriptionsCanFail)
{
    Accessibility& a = current().accessibility();
    auto& control = desktop->accessibility();
    std::shared_ptr<Observer> observer = *a.createObserver(editorPid, [](Observer&, const Element&, const QString&, void*) {});

    // This forces the next subscription attempt on `app` to fail with the given error.
    control.setAddNotificationError(app, AXError::notificationUnsupported);
    EXPECT_EQ(a.addNotification(*observer, app, QString::fromLatin1(ax::focusedWindowChanged), nullptr),
              AXError::notificationUnsupported);
    // An element of another process cannot be watched by this observer.
    const Element other = desktop->addApplication(777, QStringLiteral("com.example.other"), QStringLiteral("Other"));
    // Pid 777 is not the observer's pid 501, so subscribing to an element of that process is
    // refused with illegalArgument.
    EXPECT_EQ(a.addNotification(*observer, other, QString::fromLatin1(ax::focusedWindowChanged), nullptr),
              AXError::illegalArgument);

    // Makes observer creation itself fail, reporting the given error.
    control.setObserverCreationError(AXError::cannotComplete);
    EXPECT_EQ(a.createObserver(editorPid, [](Observer&, const Element&, const QString&, void*) {}).error(),
              AXError::cannotComplete);
}

TEST_F(PlatformAccessibility, VanishingSendsDestroyedThenNothing)
{
    auto& control = desktop->accessibility();
    QStringList names;
    std::shared_ptr<Observer> observer = *current().accessibility().createObserver(
        editorPid, [&](Observer&, const Element&, const QString& n, void*) { names << n; });
    // The return values go unchecked here; the test relies on what the callback receives.
    current().accessibility().addNotification(*observer, textArea, QString::fromLatin1(ax::uiElementDestroyed), nullptr);
    current().accessibility().addNotification(*observer, textArea, QString::fromLatin1(ax::valueChanged), nullptr);
    // Vanishing delivers uiElementDestroyed to the element's subscribers; the valueChanged posted
    // afterwards is not delivered.
    control.vanish(textArea);
    control.postNotification(textArea, QString::fromLatin1(ax::valueChanged));
    EXPECT_EQ(names, QStringList{QStringLiteral("AXUIElementDestroyed")});
}

// The selection read in the background: answered on a later turn of the loop, never on the spot,
// with the values a read on the spot gives; an application that does not answer holds its reads
// back until it answers again, and then they tell its selection as it is by then.
TEST_F(PlatformAccessibility, SelectionReadsInTheBackgroundComeOnALaterTurn)
{
    auto& a = desktop->accessibility();
    const QStringList names{QString::fromLatin1(ax::selectedText), QString::fromLatin1(ax::selectedTextRange)};
    std::optional<Accessibility::AttributeResults> results;
    // `results` is cleared before each request so a previous answer cannot satisfy the next wait.
    const auto ask = [&] {
        results.reset();
        a.copyAttributeValuesInBackground(textArea, names, nullptr,
                                          [&results](const Accessibility::AttributeResults& r) { results = r; });
    };
    // These ASSERTs return only from the lambda, so a failed check ends that check, not the whole
    // test.
    const auto expectSelection = [&](const QString& text, TextRange range) {
        ASSERT_TRUE(results.has_value());
        ASSERT_EQ(results->size(), 2);
        ASSERT_TRUE(results->at(0).ok());
        EXPECT_EQ(results->at(0)->toString(), text);
        ASSERT_TRUE(results->at(1).ok());
        EXPECT_EQ(results->at(1)->toRange(), range);
    };

    ask();
    EXPECT_FALSE(results.has_value());
    EXPECT_EVENTUALLY(results.has_value());
    expectSelection(QStringLiteral("brave"), TextRange{6, 5});

    // While the application hangs, the read stays queued: turning the loop produces no answer, and
    // one read is reported pending.
    a.setApplicationHangs(editorPid, true);
    ask();
    eventually::runFor(50);
    EXPECT_FALSE(results.has_value());
    EXPECT_EQ(a.pendingBackgroundReads(), 1);
    // The selection changes while the read is held: "world" starts at character 12 of "Hello brave
    // world". The answer shows this later state, not the one at request time.
    a.setSelection(textArea, QStringLiteral("world"), TextRange{12, 5});
    a.setApplicationHangs(editorPid, false);
    EXPECT_EVENTUALLY(results.has_value());
    expectSelection(QStringLiteral("world"), TextRange{12, 5});
    // Once answered, no background read remains queued.
    EXPECT_EQ(a.pendingBackgroundReads(), 0);
}
