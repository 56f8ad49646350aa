/*
 * Checks the pasteboard's change count, its snapshot and restore of contents in several formats,
 * and its behaviour under concurrent writes. Every write, clear or restore advances the count by
 * one, and reads leave it alone. A snapshot keeps every type in order, so restoring it gives back
 * equal contents.
 */
#include "support/FakeDesktop.h"

#include <QThread>

using namespace platform;

TEST_F(PlatformFake, EveryWriteMovesTheChangeCountEvenWithTheSameText)
{
    Pasteboard& board = current().pasteboard();
    // Starting from 41 makes each step visible: 42 after the first write, 43 after the identical
    // second write, 44 after clearing.
    desktop->pasteboard().setChangeCount(41);
    board.setString(QStringLiteral("same"));
    EXPECT_EQ(board.changeCount(), 42);
    board.setString(QStringLiteral("same"));
    EXPECT_EQ(board.changeCount(), 43);
    board.clearContents();
    EXPECT_EQ(board.changeCount(), 44);
    EXPECT_FALSE(board.string().has_value());
    // Reading never moves it.
    (void)board.string();
    (void)board.snapshot();
    EXPECT_EQ(board.changeCount(), 44);
}

TEST_F(PlatformFake, SnapshotRestoresEveryFormatInOrder)
{
    Pasteboard& board = current().pasteboard();
    const QByteArray png("\x89PNG\r\n\x1a\n-not-really-an-image", 28);
    const PasteboardContents copiedFromBrowser{{
        {QStringLiteral("text/html"), QByteArrayLiteral("<b>caf\xc3\xa9</b>")},
        {QStringLiteral("text/plain"), QByteArrayLiteral("caf\xc3\xa9")},
        {QStringLiteral("image/png"), png},
    }};
    ASSERT_TRUE(board.restore(copiedFromBrowser));
    // string() reads the text/plain entry as UTF-8 even though text/html comes first.
    EXPECT_EQ(board.string(), QStringLiteral("café"));
    EXPECT_EQ(board.types(), (QStringList{QStringLiteral("text/html"), QStringLiteral("text/plain"), QStringLiteral("image/png")}));

    const PasteboardContents saved = board.snapshot();
    board.setString(QStringLiteral("the program's own copy"));
    // setString replaces every format with the single string type, so the image is gone.
    EXPECT_EQ(board.types(), QStringList{Pasteboard::stringType});
    EXPECT_FALSE(board.data(QStringLiteral("image/png")).has_value());

    const qint64 before = board.changeCount();
    ASSERT_TRUE(board.restore(saved));
    EXPECT_EQ(board.snapshot(), copiedFromBrowser);
    EXPECT_EQ(board.data(QStringLiteral("image/png")), png);
    // A whole restore counts as one write, however many formats it brings back.
    EXPECT_EQ(board.changeCount(), before + 1);

    // Restoring an empty snapshot leaves the pasteboard empty.
    board.restore(PasteboardContents{});
    EXPECT_TRUE(board.types().isEmpty());
}

TEST_F(PlatformFake, ImageOnlyPasteboardHasNoString)
{
    current().pasteboard().restore({{{QStringLiteral("image/png"), QByteArrayLiteral("png")}}});
    EXPECT_FALSE(current().pasteboard().string().has_value());
    current().pasteboard().setString(QString());
    EXPECT_EQ(current().pasteboard().string(), QString()); // empty text is still text
}

// Pastes are written from worker threads while the main thread polls the change count.
TEST_F(PlatformFake, ConcurrentWritesAreAllCounted)
{
    Pasteboard& board = current().pasteboard();
    // 4 writers times 500 writes gives 2000 increments expected; any lost update would show as a
    // smaller count.
    constexpr int writers = 4, writesEach = 500;
    QList<QThread*> threads;
    for (int t = 0; t < writers; ++t) {
        threads << QThread::create([&board, t] {
            for (int i = 0; i < writesEach; ++i)
                board.setString(QStringLiteral("%1-%2").arg(t).arg(i));
        });
    }
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(board.changeCount(), writers * writesEach);
    // Whichever write came last, its text must still be readable.
    EXPECT_TRUE(board.string().has_value());
}
