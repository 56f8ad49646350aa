// The CLIPBOARD read in the background, against a real X server: an owner that answers only
// when the test serves its requests by hand, and the program's own clipboard, which the main
// thread's Qt connection answers. Needs an X server and Qt on xcb: run inside the private
// desktop session (ctest's e2e.x11_pasteboard does); skipped where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/X11Desktop.h"
#include "platform/x11/XConnection.h"
#include "support/Eventually.h"
#include "support/MainLoopPauses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

// Last: it brings Xlib, whose macros (None, Bool, Status) would clash with the headers above.
#include "support/X11ClipboardOwner.h"

using platform::PasteboardContents;
using platform::PasteboardText;
using platform::x11::X11Pasteboard;
using platform::x11::XConnection;

namespace {

class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server and Qt on xcb (ctest runs it in e2e.x11_pasteboard)";
        pasteboard = std::make_unique<X11Pasteboard>();
    }

    std::unique_ptr<X11ClipboardOwner> makeOwner()
    {
        QString error;
        std::unique_ptr<XConnection> connection = XConnection::open(&error);
        EXPECT_TRUE(connection) << qPrintable(error);
        return connection ? std::make_unique<X11ClipboardOwner>(std::move(connection)) : nullptr;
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
    std::unique_ptr<X11ClipboardOwner> owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->text = QByteArrayLiteral("caf\xc3\xa9 au lait");
    owner->hint = c.hint;
    std::optional<PasteboardText> read;
    pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
    ASSERT_TRUE(owner->serveUntil([&] { return read.has_value(); }));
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
    std::unique_ptr<X11ClipboardOwner> owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->text = QByteArrayLiteral("late");

    MainLoopPauses pauses(10);
    std::optional<PasteboardText> read;
    QElapsedTimer stall;
    stall.start();
    pauses.start();
    pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
    // The owner stays silent for 2 s of the main loop turning.
    ASSERT_TRUE(eventually::until([&] { return stall.elapsed() >= 2000; }));
    const qint64 stalled = stall.elapsed();
    EXPECT_FALSE(read);
    ASSERT_TRUE(owner->serveUntil([&] { return read.has_value(); }));
    pauses.stop();
    EXPECT_EQ(read->string, QStringLiteral("late"));
    // Held up by the owner, the main thread would miss turns for about the whole stall.
    EXPECT_LT(pauses.longestMs(), stalled / 2) << "the main thread waited for the owner";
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
    std::unique_ptr<X11ClipboardOwner> owner = makeOwner();
    ASSERT_TRUE(owner);
    owner->pieceBytes = 64 * 1024;
    owner->text = QByteArray("a long copied text ").repeated(20000); // 380 000 bytes: 6 pieces
    std::optional<PasteboardText> read;
    pasteboard->readTextInBackground(&context, [&read](const PasteboardText& text) { read = text; });
    ASSERT_TRUE(owner->serveUntil([&] { return read.has_value(); }));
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

void offerContents(X11ClipboardOwner& owner)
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
    std::unique_ptr<X11ClipboardOwner> owner = makeOwner();
    ASSERT_TRUE(owner);
    offerContents(*owner);

    MainLoopPauses pauses(10);
    std::optional<PasteboardContents> snapshot;
    bool whole = false;
    QElapsedTimer stall;
    stall.start();
    pauses.start();
    pasteboard->snapshotInBackground(&context, [&snapshot, &whole](const PasteboardContents& contents, bool all) {
        snapshot = contents;
        whole = all;
    });
    // The owner stays silent for 2 s of the main loop turning.
    ASSERT_TRUE(eventually::until([&] { return stall.elapsed() >= 2000; }));
    const qint64 stalled = stall.elapsed();
    EXPECT_FALSE(snapshot);
    ASSERT_TRUE(owner->serveUntil([&] { return snapshot.has_value(); }));
    pauses.stop();
    EXPECT_EQ(*snapshot, offeredContents);
    EXPECT_TRUE(whole);
    // Held up by the owner, the main thread would miss turns for about the whole stall.
    EXPECT_LT(pauses.longestMs(), stalled / 2) << "the main thread waited for the owner";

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
    std::unique_ptr<X11ClipboardOwner> owner = makeOwner();
    ASSERT_TRUE(owner);
    offerContents(*owner);
    owner->ignored = {QStringLiteral("text/html"), QStringLiteral("image/png")};
    std::optional<PasteboardContents> snapshot;
    bool whole = false;
    pasteboard->snapshotInBackground(&context, [&snapshot, &whole](const PasteboardContents& contents, bool all) {
        snapshot = contents;
        whole = all;
    });
    ASSERT_TRUE(owner->serveUntil([&] { return snapshot.has_value(); }));
    EXPECT_EQ(*snapshot, PasteboardContents{{offeredContents.formats[0]}});
    EXPECT_FALSE(whole) << "the formats not given are missing";
    // Nothing more is asked of an owner that has fallen silent.
    EXPECT_FALSE(owner->asked.contains(QStringLiteral("image/png")));
}

// A read of an owner that never answers holds only itself: a later read, of a newer owner, is
// answered while the first still waits out its limit (another application's Copy while the
// paste's snapshot waits, and the other way round).
TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersHoldsOnlyItsOwnRead)
{
    enum class Kind { text, snapshot };
    // Reads the clipboard's text, by a text read or a snapshot; `answered` gets it.
    const auto read = [this](Kind kind, std::function<void(const std::optional<QByteArray>& text)> answered) {
        if (kind == Kind::text) {
            pasteboard->readTextInBackground(&context, [answered](const PasteboardText& text) {
                answered(text.string ? std::optional<QByteArray>(text.string->toUtf8()) : std::nullopt);
            });
            return;
        }
        pasteboard->snapshotInBackground(&context, [answered](const PasteboardContents& contents, bool) {
            std::optional<QByteArray> text;
            for (const auto& format : contents.formats) {
                if (format.type == platform::Pasteboard::stringType)
                    text = format.data;
            }
            answered(text);
        });
    };
    const struct {
        const char* name;
        Kind first;
        Kind later;
    } cases[] = {
        {"a text read after a text read", Kind::text, Kind::text},
        {"a text read after a snapshot", Kind::snapshot, Kind::text},
        {"a snapshot after a text read", Kind::text, Kind::snapshot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<X11ClipboardOwner> silent = makeOwner();
        ASSERT_TRUE(silent);
        silent->text = QByteArrayLiteral("never given");
        silent->ignored = {platform::Pasteboard::passwordManagerHintType, QStringLiteral("TARGETS"),
                           QStringLiteral("UTF8_STRING")};
        bool firstAnswered = false;
        read(c.first, [&firstAnswered](const std::optional<QByteArray>&) { firstAnswered = true; });
        // The first read waits for the silent owner now.
        ASSERT_TRUE(silent->serveUntil([&] { return !silent->asked.isEmpty(); }));

        std::unique_ptr<X11ClipboardOwner> newer = makeOwner();
        ASSERT_TRUE(newer);
        newer->text = QByteArrayLiteral("newer");
        newer->formats = {{"text/html", QByteArrayLiteral("<b>newer</b>")}};
        std::optional<std::optional<QByteArray>> later;
        read(c.later, [&later](const std::optional<QByteArray>& text) { later = text; });
        ASSERT_TRUE(newer->serveUntil([&] { return later.has_value(); }));
        EXPECT_EQ(*later, QByteArrayLiteral("newer"));
        EXPECT_FALSE(firstAnswered) << "the later read waited for the silent owner's read to give up";
        // The silent owner's read ends by its own limit, before its owner goes.
        ASSERT_TRUE(eventually::until([&] { return firstAnswered; }));
    }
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
