// Frames of the animations (start, middle, end) for people to look at, kept beside the other
// screenshots: run by the result_motion_screenshots test, which sets QUORBEL_SCREENSHOT_DIR;
// skipped elsewhere. Each animation is stopped at its frames through its own timeline.
#include "support/Eventually.h"
#include "ResultTestSupport.h"

#include "launcher/ConfigTestSupport.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "result/CopyButton.h"
#include "result/MessageResponseView.h"
#include "result/ReferencedTextView.h"
#include "result/ScrollToBottomButton.h"
#include "result/StopButton.h"
#include "support/FakeBackendServer.h"
#include "support/SteppedAnimations.h"
#include "ui/AppTheme.h"
#include "windows/FloatingPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>

namespace {

// The running animations under `root`, held at `fraction` of their time.
void holdAt(QObject* root, double fraction)
{
    for (QVariantAnimation* animation : root->findChildren<QVariantAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Stopped)
            continue;
        animation->pause();
        animation->setCurrentTime(int(animation->duration() * fraction));
    }
}

class MotionScreenshots : public ResultPageFixture {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        ResultPageFixture::SetUp();
        QDir().mkpath(directory);
        Appearances::overrideForTesting(Appearance::light);
    }
    void TearDown() override
    {
        if (directory.isEmpty())
            return;
        Appearances::overrideForTesting(std::nullopt);
        ResultPageFixture::TearDown();
    }

    // Starts the animation with `trigger`, photographs `area` of `shown` at the start, the
    // middle and the end of it, side by side, as "motion-<name>.png".
    void frames(const QString& name, QWidget* shown, const std::function<void()>& trigger,
                const std::function<QRect()>& area, QObject* animations = nullptr)
    {
        trigger();
        QList<QImage> pictures;
        for (double fraction : {0.0, 0.5, 1.0}) {
            holdAt(animations ? animations : shown, fraction);
            QCoreApplication::processEvents();
            pictures << shown->grab(area()).toImage();
        }
        const int gap = 24;
        const QSize one = pictures.first().deviceIndependentSize().toSize();
        QImage sheet(QSize(one.width() * 3 + gap * 4, one.height() + gap * 2 + 14), QImage::Format_ARGB32);
        sheet.fill(QColor(250, 250, 250));
        QPainter painter(&sheet);
        QFont font;
        font.setPixelSize(11);
        painter.setFont(font);
        const char* labels[] = {"start", "middle", "end"};
        for (int i = 0; i < 3; ++i) {
            const QPoint at(gap + i * (one.width() + gap), gap + 14);
            painter.drawText(QPoint(at.x(), gap + 6), QString::fromLatin1(labels[i]));
            painter.drawImage(QRect(at, one), pictures.at(i));
        }
        painter.end();
        const QString path = QDir(directory).filePath(QStringLiteral("motion-%1.png").arg(name));
        ASSERT_TRUE(sheet.save(path)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 500);
        for (QVariantAnimation* animation : (animations ? animations : shown)->findChildren<QVariantAnimation*>())
            animation->stop();
    }

    QString directory;
};

} // namespace

TEST_F(MotionScreenshots, ResultPage)
{
    ResultView& view = open(explainCommand(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix")));
    const auto around = [&view](QWidget* button) {
        return [&view, button] {
            return QRect(button->x() - 30, button->y() - 30, button->width() + 60, button->height() + 50)
                .intersected(view.rect());
        };
    };
    // The Stop button fades and grows in as the request starts.
    StopButton* stop = view.stopButton();
    frames("stop-button-in", &view, [] {}, around(stop));

    QString tall;
    for (int i = 0; i < 60; ++i)
        tall += QStringLiteral("Line %1\n\n").arg(i);
    stream(tall);
    // ... and goes when it is pressed.
    frames("stop-button-out", &view, [stop] { stop->click(); drainMainThread(); }, around(stop));
    finish();

    // The scroll-to-bottom button rises, fades and grows in on its spring.
    ScrollToBottomButton* scroll = view.scrollToBottomButton();
    // (From the bottom, where it is gone, scrolled up inside the trigger, so the frames catch the
    // spring while it runs.)
    QScrollBar* bar = view.conversationView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    drainMainThread();
    eventually::runFor(400);
    frames("scroll-button-in", &view, [&view] {
        view.conversationView()->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
    }, around(scroll));

    // The copy button of the answer: pressed, then springing back.
    auto* response = qobject_cast<MessageResponseView*>(view.messageRows().last());
    ASSERT_NE(response, nullptr);
    CopyButton* copy = response->copyButton();
    view.conversationView()->ensureWidgetVisible(copy);
    QCoreApplication::processEvents();
    const auto copyArea = [copy] { return QRect(-10, -10, copy->width() + 20, copy->height() + 20); };
    frames("copy-press", copy, [copy] { copy->click(); }, copyArea);
    frames("copy-reset", copy, [copy] { eventually::runFor(CopyButton::pressMs + 20); }, copyArea);
}

TEST_F(MotionScreenshots, AssistantIcon)
{
    // The model's icon comes from the (fake) backend and fades in over the placeholder.
    FakeBackendServer backend;
    ASSERT_TRUE(backend.started());
    AIModel model = miniModel();
    model.icon = QString::fromStdString(backend.server.backendUrl()) + QStringLiteral("/static/model-icons/openai.png");
    // The answer's row is there (waiting for the first byte) and asks for the icon.
    ResultView& view = open(explainCommand(QStringLiteral("the text"), model));
    auto* response = qobject_cast<MessageResponseView*>(view.messageRows().last());
    ASSERT_NE(response, nullptr);
    // The fade waits for the frames, however long the icon takes to come.
    SteppedAnimations animations;
    frames(
        "icon-fade-in", response,
        [response] {
            EXPECT_TRUE(QTest::qWaitFor([response] { return !response->showsPlaceholderIcon(); }, eventually::patienceMs));
            EXPECT_LT(response->iconOpacity(), 1.0) << "the icon came in before the frames could catch it";
        },
        [] { return QRect(0, 0, 48, 48); });
}

TEST_F(MotionScreenshots, ReferencedText)
{
    QWidget host;
    host.setAutoFillBackground(true);
    host.resize(420, 220);
    auto* quote = new ReferencedTextView(
        QStringLiteral("The first line of the text.\nThe second line.\nThe third line, which is cut "
                       "short where the fourth begins.\nThe fourth line.\nThe fifth."),
        &host);
    // At its own height, as in the Result page's column, so the frames show how it grows.
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(quote);
    column->addStretch(1);
    host.show();
    QCoreApplication::processEvents();
    const auto whole = [&host] { return host.rect(); };
    // The expand button's plate under the pointer (0.2 s).
    QAbstractButton* button = quote->expandButton();
    frames(
        "quote-hover", &host,
        [button] {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(button, &enter);
        },
        whole);
    frames("quote-expand", &host, [quote] { quote->toggleExpanded(); }, whole);
    frames("quote-collapse", &host, [quote] { quote->toggleExpanded(); }, whole);
}

TEST_F(MotionScreenshots, LauncherPages)
{
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.resetForTesting();
    launcher.show();
    FloatingPanel* panel = launcher.floatingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, eventually::patienceMs));
    LauncherNavigationView* navigation = launcher.view();
    const auto whole = [panel] { return panel->rect(); };
    frames(
        "launcher-push", panel,
        [&launcher] {
            launcher.naviState().navigate(
                Page(Page::ID::Config, makeMenu({makeParam("Audience", "string", true)}, QStringLiteral("Write"))));
        },
        whole, navigation);
    frames("launcher-back", panel, [navigation] { navigation->back(); }, whole, navigation);
    launcher.resetForTesting();
}
