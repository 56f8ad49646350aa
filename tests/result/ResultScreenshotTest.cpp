#include "support/DarkPalette.h"
#include "support/Eventually.h"
#include "ResultTestSupport.h"

#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "accessibility/TextSelectionManager.h"
#include "result/AnswerInsertion.h"
#include "result/MessageResponseView.h"
#include "ui/ActionButton.h"
#include "ui/Toaster.h"
#include "result/MessageInputView.h"
#include "result/ScrollToBottomButton.h"
#include "result/StopButton.h"
#include "ui/AppTheme.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QCursor>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

// Kept as artefacts of the build: run under Xvfb by the result_page_screenshots test, which
// sets QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
namespace {

const char* const answer = R"(Sorting keeps the **names** in order:

```python
names = ["Bea", "adam", "Cy"]
print(sorted(names, key=str.lower))
```

| Name | Length |
|:-----|------:|
| adam | 4 |
| Bea | 3 |
)";

class ResultScreenshots : public ResultPageFixture {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        ResultPageFixture::SetUp();
        QDir().mkpath(directory);
        LauncherPanelManager::shared().resetForTesting();
    }
    void TearDown() override
    {
        if (directory.isEmpty())
            return;
        LauncherPanelManager::shared().resetForTesting();
        Appearances::overrideForTesting(std::nullopt);
        QApplication::setPalette(QPalette());
        ResultPageFixture::TearDown();
    }

    // `refusal`: the gateway's error for the follow-up, shown in the error row with its action.
    void render(Appearance appearance, const QString& name,
                const ChatCompletionError& refusal = {QStringLiteral("Please sign in to continue."),
                                                      QStringLiteral("quorbel"), std::nullopt,
                                                      QStringLiteral("login_required")})
    {
        Appearances::overrideForTesting(appearance);
        const bool dark = appearance == Appearance::dark;
        // The dark case starts from a whole dark palette, as a desktop in that look hands it
        // over: scroll bars and buttons take roles the page does not set itself.
        QPalette palette = dark ? darkDesktopPalette() : QApplication::palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(255, 255, 255));
        palette.setColor(QPalette::Base, dark ? QColor(30, 30, 32) : QColor(255, 255, 255));
        palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::Text, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::ButtonText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(140, 140, 145));
        QApplication::setPalette(palette);

        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        launcher.open(explainCommand(QStringLiteral("Sort these names:\nBea\nadam\nCy\nand keep duplicates")));
        auto* view = qobject_cast<ResultView*>(launcher.view()->currentView());
        ASSERT_NE(view, nullptr);
        view->chat()->setClientFactory(ScriptedChatClient::factory(log));
        FloatingPanel* panel = launcher.floatingPanel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, eventually::patienceMs));
        drainMainThread();
        stream(QString::fromUtf8(answer));
        finish();
        // A follow-up that the gateway refuses: the error row with its action.
        view->messageInput()->setText(QStringLiteral("And in reverse?"));
        view->messageInput()->submit();
        drainMainThread();
        finish(ChatError::completion(refusal));
        // The Stop button has gone (it fades out) and the scroll-to-bottom button is in.
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->stopButton()->isVisible(); }, eventually::patienceMs));
        view->conversationView()->verticalScrollBar()->setValue(0);
        eventually::runFor(400);
        ASSERT_NE(view->errorRow(), nullptr);
        const QString path = QDir(directory).filePath(name);
        ASSERT_TRUE(panel->grab().save(path)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 1000);
        // The header with the X server's pointer moved over the model selector: its plate.
        QWidget* label = view->modelSelectorLabelView();
        ASSERT_NE(label, nullptr);
        QCursor::setPos(label->mapToGlobal(QPoint(label->width() / 2, label->height() / 2)));
        EXPECT_TRUE(QTest::qWaitFor([view] { return view->isModelChooserHovering(); }, eventually::patienceMs));
        const QString hover =
            QDir(directory).filePath(QString(name).replace(QStringLiteral(".png"), QStringLiteral("-header-hover.png")));
        ASSERT_TRUE(panel->grab(QRect(0, 0, panel->width(), 60)).save(hover)) << hover.toStdString();
        QCursor::setPos(panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() / 2)));
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isModelChooserHovering(); }, eventually::patienceMs));
        // The end of the conversation, where the error row sits, once the glide there is over.
        view->scrollToBottom();
        EXPECT_TRUE(QTest::qWaitFor(
            [view] { return !view->isScrollingToBottom() && !view->scrollToBottomButton()->isVisible(); }, eventually::patienceMs));
        const QString end = QDir(directory).filePath(QString(name).replace(QStringLiteral(".png"), QStringLiteral("-end.png")));
        ASSERT_TRUE(panel->grab().save(end)) << end.toStdString();
    }

    QString directory;
};

} // namespace

TEST_F(ResultScreenshots, Light)
{
    render(Appearance::light, "result-page-light.png");
}

TEST_F(ResultScreenshots, Dark)
{
    render(Appearance::dark, "result-page-dark.png");
}

// The free requests used up: the error row offers "Update to Pro".
const ChatCompletionError quotaUsedUp{QStringLiteral("You have used up your free requests."), QStringLiteral("quorbel"),
                                      std::nullopt, QStringLiteral("free_quota_exceeded")};

TEST_F(ResultScreenshots, UpdateToPro)
{
    render(Appearance::light, "result-page-update-to-pro.png", quotaUsedUp);
}

TEST_F(ResultScreenshots, UpdateToProDark)
{
    render(Appearance::dark, "result-page-update-to-pro-dark.png", quotaUsedUp);
}

// An Insert that cannot go in: the panel tells so over the answer.
TEST_F(ResultScreenshots, InsertFailed)
{
    Appearances::overrideForTesting(Appearance::light);
    SelectedTextContext context;
    context.text = QStringLiteral("old words");
    context.bundleName = QStringLiteral("Editor");
    context.editable = true;
    context.useCommandToInsert = true; // by a paste, with no window to paste into
    TextSelectionManager::shared().setSelectedTextContext(context);
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.open(explainCommand(QStringLiteral("Sort these names:\nBea\nadam\nCy")));
    auto* view = qobject_cast<ResultView*>(launcher.view()->currentView());
    ASSERT_NE(view, nullptr);
    view->chat()->setClientFactory(ScriptedChatClient::factory(log));
    FloatingPanel* panel = launcher.floatingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, eventually::patienceMs));
    drainMainThread();
    stream(QString::fromUtf8(answer));
    finish();
    auto* row = qobject_cast<MessageResponseView*>(view->messageRows().constLast());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->insertButton(), nullptr);
    // The page's slide in is over (as the page screenshots above let it end).
    eventually::runFor(400);
    row->insertButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !AnswerInsertion::isRunning(); }, eventually::patienceMs));
    auto* notice = panel->findChild<ToastPresenter*>(QStringLiteral("InsertFailedNotice"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isShowing());
    const QString path = QDir(directory).filePath(QStringLiteral("result-page-insert-failed.png"));
    ASSERT_TRUE(panel->grab().save(path)) << path.toStdString();
    TextSelectionManager::shared().setSelectedTextContext(std::nullopt);
}
