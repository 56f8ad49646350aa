// The selected text of an application without AT-SPI (a terminal) is the X PRIMARY selection,
// which its owner sends when asked: an owner that never answers (a stopped terminal), or keys
// that select nothing there (Shift+Right in a terminal, after which a new selection is waited
// for), keep only the reader waiting, never the main thread; and after keys typed at once, which
// the terminal takes one after the other, the last key's selection is read. Needs an X server with a window
// manager and a session bus: run inside the private desktop session (ctest's
// e2e.x11_accessibility_events does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/Events.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/XConnection.h"
#include "support/AccessibleX11Desktop.h"
#include "support/Eventually.h"
#include "support/MainLoopPauses.h"
#include "support/X11ClipboardOwner.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using platform::AXError;
using platform::AXResult;
using platform::Element;
using platform::Value;

namespace {

// The terminal's process (it shows nothing on the accessibility bus).
class TerminalProcess {
public:
    TerminalProcess()
    {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        m_process.waitForStarted(30000);
    }
    ~TerminalProcess()
    {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    pid_t pid() const { return pid_t(m_process.processId()); }

private:
    QProcess m_process;
};

AXResult<Value> readInBackground(platform::Accessibility& accessibility, const Element& element, const char* attribute)
{
    std::optional<AXResult<Value>> answer;
    accessibility.copyAttributeValuesInBackground(element, {QString::fromLatin1(attribute)}, nullptr,
                                                  [&answer](const platform::Accessibility::AttributeResults& results) {
                                                      answer = results.value(0, AXError::failure);
                                                  });
    EXPECT_TRUE(eventually::until([&answer] { return answer.has_value(); }));
    return answer.value_or(AXResult<Value>(AXError::failure));
}

// A window of the terminal's process, mapped on the owner's X connection (as its main window is).
Window mapWindowOf(Display* display, pid_t process)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 300, 200, 0, 0,
                                              WhitePixel(display, 0));
    const long pid = process;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

std::optional<Element> applicationOf(platform::Accessibility& accessibility, pid_t pid)
{
    std::optional<Element> application;
    accessibility.applicationElementInBackground(pid, nullptr,
                                                 [&application](const Element& found) { application = found; });
    EXPECT_TRUE(eventually::until([&] { return application.has_value(); }));
    return application;
}

// Its window, once the window manager manages it.
std::optional<Element> windowOf(platform::Accessibility& accessibility, const Element& application)
{
    AXResult<Value> focused = AXError::failure;
    EXPECT_EVENTUALLY((focused = readInBackground(accessibility, application, platform::ax::focusedUIElement)).ok());
    return focused.ok() ? focused->toElement() : std::nullopt;
}

TEST(X11StandInSelection, AnOwnerThatKeepsSilentOrAWaitForANewSelectionNeverHoldsUpTheMainThread)
{
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const TerminalProcess terminal;
    QString error;
    std::unique_ptr<platform::x11::XConnection> connection = platform::x11::XConnection::open(&error);
    ASSERT_TRUE(connection) << qPrintable(error);
    // The terminal owns PRIMARY through a window of its own X connection, as its main window is.
    X11ClipboardOwner owner(std::move(connection), "PRIMARY");
    owner.text = QByteArrayLiteral("terminal words");
    Display* display = owner.display();
    const Window window = mapWindowOf(display, terminal.pid());
    const std::optional<Element> application = applicationOf(accessibility, terminal.pid());
    ASSERT_TRUE(application);
    const std::optional<Element> focused = windowOf(accessibility, *application);
    ASSERT_TRUE(focused);
    const Element terminalWindow = *focused;

    // Shift+Right, as typed in the terminal: a key after which its selection is read.
    const auto shiftRight = [&accessibility] {
        accessibility.noteUserInput(platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::rightArrow,
                                                           platform::modifier::shift));
    };
    const struct {
        const char* what;
        bool ownerAnswers;
        AXResult<Value> expected;
    } cases[] = {
        // Each read waits for the owner until its time runs out.
        {"the owner never answers", false, AXError::noValue},
        // The selection was read before: a new one is waited for until the settling time.
        {"keys that select nothing after the selection was read", true, Value(QString())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ownerAnswers) {
            // The selection is read once, answered.
            std::optional<AXResult<Value>> first;
            accessibility.copyAttributeValuesInBackground(
                terminalWindow, {QString::fromLatin1(platform::ax::selectedText)}, nullptr,
                [&first](const platform::Accessibility::AttributeResults& results) { first = results.value(0, AXError::failure); });
            ASSERT_TRUE(owner.serveUntil([&] { return first.has_value(); }));
            ASSERT_TRUE(first->ok());
            EXPECT_EQ((*first)->toString(), QStringLiteral("terminal words"));
        }
        MainLoopPauses pauses(5);
        QElapsedTimer clock;
        clock.start();
        pauses.start();
        // Five presses, each read as the program reads it.
        for (int press = 0; press < 5; ++press) {
            shiftRight();
            const AXResult<Value> read = readInBackground(accessibility, terminalWindow, platform::ax::selectedText);
            EXPECT_EQ(read.ok(), c.expected.ok());
            if (read.ok())
                EXPECT_EQ(*read, *c.expected);
            else
                EXPECT_EQ(read.error(), c.expected.error());
        }
        pauses.stop();
        // The reads did wait, for the owner or for a new selection: a few hundred ms each.
        EXPECT_GE(clock.elapsed(), 5 * 200);
        EXPECT_LT(pauses.longestMs(), 50) << "the main thread waited for the terminal";
    }

    // Shift+arrows typed at once: the terminal handles the keys one after the other and takes
    // PRIMARY anew at each; the read at the Shift release may come between two of them.
    accessibility.noteUserInput(platform::makeFlagsChangedEvent(platform::modifier::shift));
    accessibility.noteUserInput(platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::rightArrow,
                                                       platform::modifier::shift));
    accessibility.noteUserInput(platform::makeFlagsChangedEvent(0));
    owner.text = QByteArrayLiteral("t");
    owner.textAfterAnswer = QByteArrayLiteral("te");
    owner.takeAgain();
    std::optional<AXResult<Value>> read;
    accessibility.copyAttributeValuesInBackground(
        terminalWindow, {QString::fromLatin1(platform::ax::selectedText)}, nullptr,
        [&read](const platform::Accessibility::AttributeResults& results) { read = results.value(0, AXError::failure); });
    ASSERT_TRUE(owner.serveUntil([&] { return read.has_value(); }));
    ASSERT_TRUE(read->ok());
    EXPECT_EQ((*read)->toString(), QStringLiteral("te")) << "the selection of the first key was taken for the last";

    XDestroyWindow(display, window);
    XSync(display, False);
}

// A busy application takes PRIMARY for the keys that selected after the read's settling time
// has run out, and it has no other way to tell its selection: its taking of PRIMARY is
// announced as a change of the selection, and the selection read then is the new one. Another
// application's taking of PRIMARY is none of its changes.
TEST(X11StandInSelection, ASelectionTakenAfterTheReadIsAnnounced)
{
    const AccessibleX11Desktop desktop("e2e.x11_accessibility_events");
    if (!desktop.ready())
        return;
    auto& accessibility = desktop.accessibility();
    const TerminalProcess terminal;
    QString error;
    std::unique_ptr<platform::x11::XConnection> connection = platform::x11::XConnection::open(&error);
    ASSERT_TRUE(connection) << qPrintable(error);
    X11ClipboardOwner owner(std::move(connection), "PRIMARY");
    owner.text = QByteArrayLiteral("terminal words");
    Display* display = owner.display();
    const Window window = mapWindowOf(display, terminal.pid());
    const std::optional<Element> application = applicationOf(accessibility, terminal.pid());
    ASSERT_TRUE(application);
    const std::optional<Element> terminalWindow = windowOf(accessibility, *application);
    ASSERT_TRUE(terminalWindow);

    int announced = 0;
    const AXResult<std::shared_ptr<platform::Observer>> observer = accessibility.createObserver(
        terminal.pid(), [&announced](platform::Observer&, const Element&, const QString&, void*) { ++announced; });
    ASSERT_TRUE(observer.ok() && *observer);
    ASSERT_EQ(accessibility.addNotification(**observer, *application,
                                            QString::fromLatin1(platform::ax::selectedTextChanged), nullptr),
              AXError::success);

    // The selection before the keys is read; the read at the keys finds none new in time.
    std::optional<AXResult<Value>> before;
    accessibility.copyAttributeValuesInBackground(
        *terminalWindow, {QString::fromLatin1(platform::ax::selectedText)}, nullptr,
        [&before](const platform::Accessibility::AttributeResults& results) { before = results.value(0, AXError::failure); });
    ASSERT_TRUE(owner.serveUntil([&] { return before.has_value(); }));
    accessibility.noteUserInput(platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::rightArrow,
                                                       platform::modifier::shift));
    const AXResult<Value> atKeys = readInBackground(accessibility, *terminalWindow, platform::ax::selectedText);
    ASSERT_TRUE(atKeys.ok());
    EXPECT_EQ(*atKeys, Value(QString()));
    const int announcedBefore = announced;

    // Another application takes PRIMARY, then the terminal, having handled the keys at last.
    std::unique_ptr<platform::x11::XConnection> otherConnection = platform::x11::XConnection::open(&error);
    ASSERT_TRUE(otherConnection) << qPrintable(error);
    const X11ClipboardOwner other(std::move(otherConnection), "PRIMARY");
    owner.text = QByteArrayLiteral("terminal words selected late");
    owner.takeAgain();
    ASSERT_TRUE(eventually::until([&] { return announced > announcedBefore; })) << "the late selection was not announced";
    EXPECT_EQ(announced, announcedBefore + 1) << "another application's selection was announced";

    std::optional<AXResult<Value>> after;
    accessibility.copyAttributeValuesInBackground(
        *terminalWindow, {QString::fromLatin1(platform::ax::selectedText)}, nullptr,
        [&after](const platform::Accessibility::AttributeResults& results) { after = results.value(0, AXError::failure); });
    ASSERT_TRUE(owner.serveUntil([&] { return after.has_value(); }));
    ASSERT_TRUE(after->ok());
    EXPECT_EQ((*after)->toString(), QStringLiteral("terminal words selected late"));

    XDestroyWindow(display, window);
    XSync(display, False);
}

} // namespace

#endif // QUORBEL_HAVE_X11
