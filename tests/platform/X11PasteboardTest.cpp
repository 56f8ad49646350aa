// The CLIPBOARD read in the background, against a real X server: an owner that answers only
// when the test serves its requests by hand, and the program's own clipboard, which the main
// thread's Qt connection answers. Needs an X server and Qt on xcb: run inside the private
// desktop session (ctest's e2e.x11_pasteboard does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Desktop.h"
#include "platform/x11/XConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "support/Eventually.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using platform::PasteboardContents;
using platform::PasteboardText;
using platform::x11::X11Pasteboard;
using platform::x11::XConnection;

namespace {

// Another application owning the CLIPBOARD on a connection of its own; it answers only in serve().
class Owner {
public:
    explicit Owner(std::unique_ptr<XConnection> connection) : m_connection(std::move(connection))
    {
        Display* display = m_connection->display();
        m_window = XCreateSimpleWindow(display, m_connection->root(), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, m_connection->atom("CLIPBOARD"), m_window, CurrentTime);
        XSync(display, False);
    }
    ~Owner()
    {
        XDestroyWindow(m_connection->display(), m_window);
        XSync(m_connection->display(), False);
    }

    // What it answers: the text as UTF8_STRING and, when set, the password manager's mark.
    QByteArray text;
    std::optional<QByteArray> hint;
    // Answers longer than this go in pieces of this size (X's INCR transfer); 0: whole.
    int pieceBytes = 0;
    // More targets with their bytes, in the order TARGETS lists them (after UTF8_STRING); when
    // set, TARGETS is answered.
    QList<std::pair<QByteArray, QByteArray>> formats;
    // Targets it leaves unanswered, as an owner that stopped answering does.
    QStringList ignored;
    // The targets asked for so far, by name.
    QStringList asked;
    // The pieces sent so far, the empty one that ends a transfer included.
    int piecesSent = 0;

    // Answers every request, and sends the next piece of a transfer once the requestor has taken
    // the last; the count of requests answered.
    int serve()
    {
        Display* display = m_connection->display();
        int served = 0;
        while (XPending(display)) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == PropertyNotify)
                sendNextPiece(event.xproperty);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = None;
            char* name = XGetAtomName(display, request.target);
            const QString target = QString::fromLatin1(name);
            XFree(name);
            asked << target;
            if (ignored.contains(target))
                continue;
            std::optional<QByteArray> answer;
            if (target == QLatin1String("UTF8_STRING"))
                answer = text;
            else if (target == platform::Pasteboard::passwordManagerHintType)
                answer = hint;
            for (const auto& [name, bytes] : std::as_const(formats)) {
                if (target == QLatin1String(name))
                    answer = bytes;
            }
            if (target == QLatin1String("TARGETS") && !formats.isEmpty()) {
                QList<long> atoms{long(m_connection->atom("TARGETS")), long(m_connection->atom("UTF8_STRING"))};
                for (const auto& format : std::as_const(formats))
                    atoms << long(m_connection->atom(format.first.constData()));
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms.constData()), int(atoms.size()));
                reply.property = request.property;
            } else if (answer && pieceBytes > 0 && answer->size() > pieceBytes) {
                // The requestor deletes the property to ask for each piece.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                m_transfer = Transfer{request.requestor, request.property, request.target, *answer, 0};
                const long length = long(answer->size());
                XChangeProperty(display, request.requestor, request.property, m_connection->atom("INCR"), 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&length), 1);
                reply.property = request.property;
            } else if (answer) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(answer->constData()), int(answer->size()));
                reply.property = request.property;
            }
            XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
            ++served;
        }
        return served;
    }

private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        QByteArray data;
        qsizetype sent;
    };

    void sendNextPiece(const XPropertyEvent& event)
    {
        if (!m_transfer || event.state != PropertyDelete || event.window != m_transfer->requestor
            || event.atom != m_transfer->property)
            return;
        Display* display = m_connection->display();
        const QByteArray piece = m_transfer->data.mid(m_transfer->sent, pieceBytes);
        m_transfer->sent += piece.size();
        XChangeProperty(display, m_transfer->requestor, m_transfer->property, m_transfer->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.constData()), int(piece.size()));
        XFlush(display);
        ++piecesSent;
        if (piece.isEmpty()) {
            XSelectInput(display, m_transfer->requestor, NoEventMask);
            m_transfer.reset();
        }
    }

    std::unique_ptr<XConnection> m_connection;
    Window m_window = 0;
    std::optional<Transfer> m_transfer;
};

class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server and Qt on xcb (ctest runs it in e2e.x11_pasteboard)";
        pasteboard = std::make_unique<X11Pasteboard>();
    }

    std::unique_ptr<Owner> makeOwner()
    {
        QString error;
        std::unique_ptr<XConnection> connection = XConnection::open(&error);
        EXPECT_TRUE(connection) << qPrintable(error);
        return connection ? std::make_unique<Owner>(std::move(connection)) : nullptr;
    }

    std::unique_ptr<X11Pasteboard> pasteboard;
    QObject context;
};

struct OwnerCase {
    const char* name;
    std::optional<QByteArray> hint;
    PasteboardText expected;
    QStringList asked;
};

void PrintTo(const OwnerCase& c, std::ostream* os)
{
    *os << c.name;
}

class X11PasteboardOwners : public X11PasteboardTest, public ::testing::WithParamInterface<OwnerCase> {};

// The text is read only when the owner does not mark it secret: a secret's text is never asked for.
TEST_P(X11PasteboardOwners, ReadsTheTextUnlessTheOwnerMarksItSecret)
{
    const OwnerCase& c = GetParam();
    std::unique_ptr<Owner> owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->text = QByteArrayLiteral("caf\xc3\xa9 au lait");
    owner->hint = c.hint;
    std::optional<PasteboardText> read;
    pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
    ASSERT_TRUE(eventually::until([&] {
        owner->serve();
        return read.has_value();
    }));
    EXPECT_EQ(*read, c.expected);
    EXPECT_EQ(owner->asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, X11PasteboardOwners,
    ::testing::Values(
        OwnerCase{"unmarked", std::nullopt, {QStringLiteral("café au lait"), false},
                  {platform::Pasteboard::passwordManagerHintType, QStringLiteral("UTF8_STRING")}},
        OwnerCase{"secret", QByteArrayLiteral("secret\n"), {std::nullopt, true},
                  {platform::Pasteboard::passwordManagerHintType}},
        OwnerCase{"another_mark", QByteArrayLiteral("public"), {QStringLiteral("café au lait"), false},
                  {platform::Pasteboard::passwordManagerHintType, QStringLiteral("UTF8_STRING")}}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

// An owner that lets the request wait for seconds holds up only the read: the main loop keeps
// turning meanwhile, and the answer comes once the owner gives it.
TEST_F(X11PasteboardTest, AnOwnerThatDoesNotAnswerNeverHoldsUpTheMainThread)
{
    std::unique_ptr<Owner> owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->text = QByteArrayLiteral("late");

    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTurn.restart());
    });

    std::optional<PasteboardText> read;
    QElapsedTimer stall;
    stall.start();
    sinceTurn.start();
    ticker.start();
    pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
    // The owner stays silent for 2 s of the main loop turning.
    ASSERT_TRUE(eventually::until([&] { return stall.elapsed() >= 2000; }));
    const qint64 stalled = stall.elapsed();
    EXPECT_FALSE(read);
    ASSERT_TRUE(eventually::until([&] {
        owner->serve();
        return read.has_value();
    }));
    ticker.stop();
    EXPECT_EQ(read->string, QStringLiteral("late"));
    // Held up by the owner, the main thread would miss turns for about the whole stall.
    EXPECT_LT(longestGap, stalled / 2) << "the main thread waited for the owner";
}

// While the program owns the clipboard, the worker's request is answered by the main thread's
// Qt connection, which stays free to do so.
TEST_F(X11PasteboardTest, TheProgramsOwnClipboardIsReadBack)
{
    const struct {
        PasteboardContents contents;
        PasteboardText expected;
    } cases[] = {
        {{{{platform::Pasteboard::stringType, QByteArrayLiteral("our own answer")}}}, {QStringLiteral("our own answer"), false}},
        {{{{platform::Pasteboard::stringType, QByteArrayLiteral("p4ssw0rd")},
           {platform::Pasteboard::passwordManagerHintType, QByteArrayLiteral("secret")}}},
         {std::nullopt, true}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(pasteboard->restore(c.contents));
        std::optional<PasteboardText> read;
        pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
        ASSERT_TRUE(eventually::until([&] { return read.has_value(); }));
        EXPECT_TRUE(*read == c.expected) << "read " << (read->string ? read->string->size() : -1) << " characters";
    }
}

// A text larger than the owner sends at once comes in pieces, each asked for in turn; the read
// is the whole text. (Qt sends in pieces only beyond the server's largest request, 16 MB, whose
// pieces a busy machine can take longer to pass than Qt waits for; an owner of our own sends
// small ones, as many applications do.)
TEST_F(X11PasteboardTest, ATextSentInPiecesIsReadWhole)
{
    std::unique_ptr<Owner> owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->pieceBytes = 64 * 1024;
    owner->text = QByteArray("a long copied text ").repeated(20000); // 380 000 bytes: 6 pieces
    std::optional<PasteboardText> read;
    pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
    ASSERT_TRUE(eventually::until([&] {
        owner->serve();
        return read.has_value();
    }));
    ASSERT_TRUE(read->string);
    EXPECT_EQ(read->string->size(), owner->text.size());
    EXPECT_TRUE(*read->string == QString::fromLatin1(owner->text));
    EXPECT_EQ(owner->piecesSent, 7) << "six pieces and the empty one that ends the transfer";
}

// What an owner offering several formats gives: the text (as Qt names it) and every other
// format with its bytes, in the owner's order.
const PasteboardContents offeredContents{{{platform::Pasteboard::stringType, QByteArrayLiteral("caf\xc3\xa9")},
                                          {QStringLiteral("text/html"), QByteArrayLiteral("<b>caf\xc3\xa9</b>")},
                                          {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}}};

void offerContents(Owner& owner)
{
    owner.text = offeredContents.formats[0].data;
    owner.formats = {{"text/html", offeredContents.formats[1].data}, {"image/png", offeredContents.formats[2].data}};
}

// Every format of an owner that lets the requests wait for seconds is read without holding up
// the main loop; put back on the clipboard by the program, every format reads back the same to
// another application, and the program's own clipboard snapshots the same again (its main
// thread answers the worker meanwhile).
TEST_F(X11PasteboardTest, ASnapshotOfASilentOwnerNeverHoldsUpTheMainThreadAndRestoresWhole)
{
    std::unique_ptr<Owner> owner = makeOwner();
    ASSERT_TRUE(owner);
    offerContents(*owner);

    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTurn.restart()); });

    std::optional<PasteboardContents> snapshot;
    bool whole = false;
    QElapsedTimer stall;
    stall.start();
    sinceTurn.start();
    ticker.start();
    pasteboard->snapshotInBackground(&context, [&snapshot, &whole](const PasteboardContents& contents, bool all) {
        snapshot = contents;
        whole = all;
    });
    // The owner stays silent for 2 s of the main loop turning.
    ASSERT_TRUE(eventually::until([&] { return stall.elapsed() >= 2000; }));
    const qint64 stalled = stall.elapsed();
    EXPECT_FALSE(snapshot);
    ASSERT_TRUE(eventually::until([&] {
        owner->serve();
        return snapshot.has_value();
    }));
    ticker.stop();
    EXPECT_EQ(*snapshot, offeredContents);
    EXPECT_TRUE(whole);
    // Held up by the owner, the main thread would miss turns for about the whole stall.
    EXPECT_LT(longestGap, stalled / 2) << "the main thread waited for the owner";

    ASSERT_TRUE(pasteboard->restore(*snapshot));
    QString error;
    std::unique_ptr<XConnection> reader = XConnection::open(&error);
    ASSERT_TRUE(reader) << qPrintable(error);
    // Qt answers from the main thread, which is busy here: the other application's reads run
    // on a thread of their own while the loop turns.
    const auto readBack = [&](const char* target) {
        std::optional<QByteArray> bytes;
        std::atomic<bool> done = false;
        std::thread thread([&] {
            bytes = reader->selectionData("CLIPBOARD", 0, target, 5000);
            done = true;
        });
        EXPECT_TRUE(eventually::until([&] { return done.load(); }));
        thread.join();
        return bytes;
    };
    EXPECT_EQ(readBack("UTF8_STRING"), offeredContents.formats[0].data);
    EXPECT_EQ(readBack("text/html"), offeredContents.formats[1].data);
    EXPECT_EQ(readBack("image/png"), offeredContents.formats[2].data);

    std::optional<PasteboardContents> own;
    pasteboard->snapshotInBackground(&context, [&own](const PasteboardContents& contents, bool whole) {
        EXPECT_TRUE(whole);
        own = contents;
    });
    ASSERT_TRUE(eventually::until([&] { return own.has_value(); }));
    EXPECT_EQ(*own, offeredContents);
}

// An owner that stops answering part of the way gives what it gave until then, once the read's
// time limit has passed, and the snapshot says it is not whole.
TEST_F(X11PasteboardTest, ASnapshotKeepsWhatWasReadBeforeTheOwnerFellSilent)
{
    std::unique_ptr<Owner> owner = makeOwner();
    ASSERT_TRUE(owner);
    offerContents(*owner);
    owner->ignored = {QStringLiteral("text/html"), QStringLiteral("image/png")};
    std::optional<PasteboardContents> snapshot;
    bool whole = false;
    pasteboard->snapshotInBackground(&context, [&snapshot, &whole](const PasteboardContents& contents, bool all) {
        snapshot = contents;
        whole = all;
    });
    ASSERT_TRUE(eventually::until([&] {
        owner->serve();
        return snapshot.has_value();
    }));
    EXPECT_EQ(*snapshot, PasteboardContents{{offeredContents.formats[0]}});
    EXPECT_FALSE(whole) << "the formats not given are missing";
    // Nothing more is asked of an owner that has fallen silent.
    EXPECT_FALSE(owner->asked.contains(QStringLiteral("image/png")));
}

// A context gone before the answer comes takes no answer.
TEST_F(X11PasteboardTest, NoAnswerAfterTheContextIsGone)
{
    ASSERT_TRUE(pasteboard->restore({{{platform::Pasteboard::stringType, QByteArrayLiteral("ours")}}}));
    bool called = false;
    auto gone = std::make_unique<QObject>();
    pasteboard->readTextInBackground(gone.get(), [&called](const PasteboardText&) { called = true; });
    gone.reset();
    std::optional<PasteboardText> later;
    pasteboard->readTextInBackground(&context, [&later](const PasteboardText& text) { later = text; });
    ASSERT_TRUE(eventually::until([&] { return later.has_value(); }));
    EXPECT_FALSE(called);
}

} // namespace

#endif
