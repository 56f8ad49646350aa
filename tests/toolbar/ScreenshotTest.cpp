// Pictures of the toolbar beside a selection in a text editor, light and dark: the tool row,
// a button's tooltip, the loading view, the error view and the language list. Kept as artefacts of the build: run
// under Xvfb by the toolbar_screenshots test, which sets QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
#include "support/Eventually.h"
#include "ToolbarTestSupport.h"

#include "toolbar/FloatingToolbar.h"
#include "toolbar/ToolView.h"
#include "toolbar/ToolbarButton.h"
#include "toolbar/TooltipWindowManager.h"
#include "ui/AppTheme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>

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

    QString directory;
    QPalette savedPalette;
    std::unique_ptr<QTextEdit> editor;
};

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
