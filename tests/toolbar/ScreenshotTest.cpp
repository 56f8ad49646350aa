// Pictures of the toolbar beside a selection in a text editor, light and dark: its corners over a
// white window (checked pixel by pixel), the tool row,
// a button's tooltip, the loading view, the error view and the language list. Kept as artefacts of the build: run
// under Xvfb by the toolbar_screenshots test, which sets QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
#include "support/Eventually.h"
#include "ToolbarTestSupport.h"

#include "toolbar/FloatingToolbar.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/ToolView.h"
#include "toolbar/ToolbarButton.h"
#include "toolbar/TooltipWindowManager.h"
#include "ui/AppTheme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

class Screenshots : public ToolbarFixture {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        ToolbarFixture::SetUp();
        QDir().mkpath(directory);
        savedPalette = QApplication::palette();
        // The error view keeps its real 5 s, long enough to be photographed.
        manager->setTimingForTesting({});
    }
    void TearDown() override
    {
        if (directory.isEmpty())
            return;
        QApplication::setPalette(savedPalette);
        ToolbarFixture::TearDown();
    }

    static QPalette darkPalette()
    {
        QPalette p;
        p.setColor(QPalette::Window, QColor(40, 40, 42));
        p.setColor(QPalette::Base, QColor(30, 30, 32));
        p.setColor(QPalette::Text, QColor(235, 235, 235));
        p.setColor(QPalette::WindowText, QColor(235, 235, 235));
        p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        p.setColor(QPalette::Button, QColor(50, 50, 52));
        p.setColor(QPalette::Highlight, QColor(38, 79, 120));
        p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
        return p;
    }

    // An editor window with a word range selected; publishes it as the selection monitor would
    // after a mouse drag that ended at the selection's end.
    void openEditorWithSelection()
    {
        editor = std::make_unique<QTextEdit>();
        editor->setWindowTitle(QStringLiteral("Editor"));
        editor->setPlainText(QStringLiteral("Teh quick brown fox jumps over the lazy dog. It was a brigth cold day "
                                            "in April, and the clocks were striking thirteen.\n\nSecond paragraph "
                                            "of the draft, waiting for its turn."));
        editor->setGeometry(200, 400, 640, 200);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), eventually::patienceMs));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(43, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        QTextCursor start = cursor;
        start.setPosition(0);
        QTextCursor end = cursor;
        end.setPosition(43);
        const QRect first = editor->cursorRect(start);
        const QRect last = editor->cursorRect(end);
        const QPoint topLeft = editor->viewport()->mapToGlobal(first.topLeft());
        const QPoint bottomRight = editor->viewport()->mapToGlobal(last.bottomRight());
        SelectedTextContext context = selection(QStringLiteral("Teh quick brown fox jumps over the lazy dog."));
        // The primary screen sits at Qt's origin: accessibility coordinates are Qt's.
        context.textBounds = QRectF(QPointF(topLeft), QPointF(bottomRight));
        const double screenHeight = desktop->screens().screens().first().frame.height();
        desktop->screens().setMouseLocation(QPointF(bottomRight.x() - 2, screenHeight - (topLeft.y() + 3)));
        showToolbar(context);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(manager->toolbarWindow(), eventually::patienceMs));
        manager->setIsHoveringOnToolbar(true); // the fake pointer never moves: keep it shown
    }

    void shoot(const QString& name)
    {
        QCoreApplication::processEvents();
        eventually::runFor(150);
        const QRect area = editor->frameGeometry().adjusted(-40, -330, 40, 30);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                            area.height());
        const QString path = QDir(directory).filePath(name);
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }

    void shootAllStates(const QString& appearance)
    {
        openEditorWithSelection();
        shoot(QStringLiteral("toolbar-%1-tool-row.png").arg(appearance));

        auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
        auto* row = qobject_cast<ToolView*>(toolbar->contentView());
        ASSERT_TRUE(row);
        // The pointer resting on Explain: its tooltip below and to the right of the pointer.
        ToolbarButton* explain = row->button(QStringLiteral("Explain"));
        ASSERT_TRUE(explain);
        const QPoint pointer = explain->iconButton()->mapToGlobal(explain->iconButton()->rect().center());
        const double screenHeight = desktop->screens().screens().first().frame.height();
        desktop->screens().setMouseLocation(QPointF(pointer.x(), screenHeight - pointer.y()));
        TooltipWindowManager::shared().show(explain->tooltip());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(TooltipWindowManager::shared().window(), eventually::patienceMs));
        shoot(QStringLiteral("toolbar-%1-tooltip.png").arg(appearance));
        TooltipWindowManager::shared().window()->orderOut();

        ToolbarButton* translate = row->button(QStringLiteral("Translate to English and replace"));
        ASSERT_TRUE(translate);
        translate->expand();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(translate->popover(), eventually::patienceMs));
        shoot(QStringLiteral("toolbar-%1-language-list.png").arg(appearance));
        translate->collapse();

        manager->setIsLoading(true);
        manager->setLoadingText(QStringLiteral("Proofreading..."));
        shoot(QStringLiteral("toolbar-%1-loading.png").arg(appearance));

        manager->setError(ToolbarError::chat(ChatError::completion(
            {QStringLiteral("Your session has ended"), QStringLiteral("quorbel"), std::nullopt,
             QStringLiteral("login_required")})));
        shoot(QStringLiteral("toolbar-%1-error.png").arg(appearance));
    }

    // The toolbar over a white window on the X server, which runs no compositing manager here: it
    // shows the window's pixels as they are. At each corner every pixel inside the window's shape is
    // the bar's own colour (no dark specks of a smoothed edge darkened towards black), and every
    // pixel outside it shows the white window beneath. The corners, magnified, are kept as pictures.
    void checkCornersOverAWhiteWindow(const QString& appearance)
    {
        // A white window under everything, beneath the toolbar wherever it is placed.
        QWidget backdrop;
        QPalette white = backdrop.palette();
        white.setColor(QPalette::Window, Qt::white);
        backdrop.setPalette(white);
        backdrop.setAutoFillBackground(true);
        backdrop.setWindowTitle(QStringLiteral("White"));
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, eventually::patienceMs));
        eventually::runFor(150);
        openEditorWithSelection();
        PlainFloatingPanel* panel = manager->toolbarWindow();
        ASSERT_FALSE(panel->mask().isEmpty()) << "no window shape without a compositing manager";
        const QRect frame = panel->geometry();
        ASSERT_GE(frame.top(), 0);
        ASSERT_LT(frame.bottom(), editor->frameGeometry().top()) << "the toolbar is not over the white window";
        QCoreApplication::processEvents();
        const QColor background = AppTheme::shared().selected().colors().bg();
        const QRegion shape = panel->mask();
        const int corner = int(FloatingToolbar::cornerRadius) + 1;
        const QList<QPoint> corners{{0, 0},
                                    {frame.width() - corner, 0},
                                    {0, frame.height() - corner},
                                    {frame.width() - corner, frame.height() - corner}};
        // The panel's pixels reach the X server in their own time: grabbed until the bar's buttons
        // show and two grabs in a row agree.
        QImage screen;
        QImage previous;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            eventually::runFor(100);
            screen = QGuiApplication::primaryScreen()
                         ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
            // (The bar of the light appearance is white too: its buttons' icons are not.)
            const bool drawn = std::any_of(screen.constBits(), screen.constBits() + screen.sizeInBytes(),
                                           [](uchar byte) { return byte < 0xc0; });
            if (drawn && screen == previous)
                break;
            previous = screen;
            ASSERT_LT(clock.elapsed(), eventually::patienceMs) << "the toolbar's pixels never settled on the screen";
        }
        QStringList wrong;
        for (const QPoint at : corners) {
            for (int y = at.y(); y < at.y() + corner; ++y) {
                for (int x = at.x(); x < at.x() + corner; ++x) {
                    const QColor pixel = screen.pixelColor(x, y);
                    const QColor expected = shape.contains(QPoint(x, y)) ? background : QColor(Qt::white);
                    if (qAbs(pixel.red() - expected.red()) > 1 || qAbs(pixel.green() - expected.green()) > 1
                        || qAbs(pixel.blue() - expected.blue()) > 1)
                        wrong << QStringLiteral("(%1, %2) %3 for %4").arg(x).arg(y).arg(pixel.name(), expected.name());
                }
            }
        }
        // The four corners side by side, each twelve times its size, and the whole toolbar.
        const int scale = 12;
        QImage magnified(corners.size() * (corner * scale + 8), corner * scale, QImage::Format_RGB32);
        magnified.fill(Qt::gray);
        {
            QPainter painter(&magnified);
            for (qsizetype i = 0; i < corners.size(); ++i)
                painter.drawImage(QRect(int(i) * (corner * scale + 8), 0, corner * scale, corner * scale), screen,
                                  QRect(corners.at(i), QSize(corner, corner)));
        }
        EXPECT_TRUE(magnified.save(QDir(directory).filePath(QStringLiteral("toolbar-%1-corners.png").arg(appearance))));
        EXPECT_TRUE(screen.save(QDir(directory).filePath(QStringLiteral("toolbar-%1-over-white.png").arg(appearance))));
        EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " corner pixels wrong, the bar being " << background.name().toStdString()
                                     << ": " << wrong.mid(0, 12).join(QStringLiteral("; ")).toStdString();
    }

    QString directory;
    QPalette savedPalette;
    std::unique_ptr<QTextEdit> editor;
};

TEST_F(Screenshots, CornersOverAWhiteWindowLight)
{
    checkCornersOverAWhiteWindow(QStringLiteral("light"));
}

TEST_F(Screenshots, CornersOverAWhiteWindowDark)
{
    QApplication::setPalette(darkPalette());
    ASSERT_EQ(Appearances::current(), Appearance::dark);
    checkCornersOverAWhiteWindow(QStringLiteral("dark"));
}

TEST_F(Screenshots, Light)
{
    shootAllStates(QStringLiteral("light"));
}

TEST_F(Screenshots, Dark)
{
    QApplication::setPalette(darkPalette());
    ASSERT_EQ(Appearances::current(), Appearance::dark);
    shootAllStates(QStringLiteral("dark"));
}
