#include "support/Eventually.h"
#include "ContextStripFixture.h"

#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherView.h"
#include "launcher/SelectedTextView.h"
#include "ui/Gallery.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Pictures of the context strip as it sits on the launcher's Home page, in light and dark,
// kept in the build's screenshots folder for people to look at.
class LauncherContextScreenshotTest : public ContextStripFixture {
protected:
    // Builds a 600-point wide page with the strip, lets `prepare` act on it and saves it.
    void render(const QString& name, const std::function<void(LauncherContextView&, QWidget& page)>& prepare)
    {
        const QString dir = Gallery::directory();
        if (dir.isEmpty())
            GTEST_SKIP() << "no screenshot folder";
        QDir().mkpath(dir);
        const QPalette original = QApplication::palette();
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            QApplication::setPalette(Gallery::paletteFor(appearance));
            Appearances::overrideForTesting(appearance);
            ContextItemPtr chosen;
            {
                QWidget page;
                page.setAutoFillBackground(true);
                auto* layout = new QVBoxLayout(&page);
                layout->setContentsMargins(16, 16, 16, 16);
                auto* strip = new LauncherContextView(
                    *panelManager, Binding<ContextItemPtr>{[&chosen] { return chosen; },
                                                           [&chosen](const ContextItemPtr& item) { chosen = item; }});
                layout->addWidget(strip);
                layout->addStretch();
                page.resize(600, 200);
                page.show();
                QApplication::processEvents();
                // The front field's item comes once the field has answered.
                settleAccessibility();
                prepare(*strip, page);
                for (int i = 0; i < 5; ++i)
                    QApplication::processEvents();
                const QString path =
                    QDir(dir).filePath(name + (appearance == Appearance::dark ? "-dark.png" : "-light.png"));
                EXPECT_TRUE(page.grab().save(path)) << path.toStdString();
                EXPECT_GT(QFileInfo(path).size(), 1000);
                QTest::keyRelease(&page, Qt::Key_Alt);
            }
            QApplication::processEvents();
        }
        Appearances::overrideForTesting(std::nullopt);
        QApplication::setPalette(original);
    }
};

TEST_F(LauncherContextScreenshotTest, StripWithTextAndWindowPreviews)
{
    frontField(QStringLiteral("Milk\nEggs\nFlour for the pancakes on Sunday\nCoffee"), QStringLiteral("Notes"),
               QStringLiteral("Groceries — Notes"));
    copy(QStringLiteral("https://example.org/reports/2026/quarterly-summary"));
    select(QStringLiteral("\nThe committee met on Tuesday to review the proposal for the new community garden. "
                          "After a long discussion about the budget, the water supply and who would look after "
                          "the beds during the summer holidays, the members agreed to start with a small trial "
                          "plot next spring and to report back in the autumn.\n"));

    // The selected text chosen, its classification still running.
    render(QStringLiteral("launcher-context-text"), [](LauncherContextView& strip, QWidget&) {
        ASSERT_EQ(strip.contextItems().size(), 4);
        ASSERT_EQ(strip.selectedIndex(), 1);
    });
    // The window chosen with Alt held: the number badges are up.
    answerAll();
    render(QStringLiteral("launcher-context-window"), [](LauncherContextView& strip, QWidget& page) {
        QTest::keyClick(&page, Qt::Key_4, Qt::AltModifier);
        QTest::keyPress(&page, Qt::Key_Alt);
        ASSERT_EQ(strip.selectedIndex(), 3);
        // Let the badges finish coming in.
        eventually::runFor(400);
    });
}

// Text copied before the start, whose owner answers once the first showing is up: its chip and
// card come in, chosen.
TEST_F(LauncherContextScreenshotTest, StripAfterTheClipboardsTextCameIn)
{
    desktop->pasteboard().setString(QStringLiteral("Meeting moved to Thursday, 10:30, room 4"));
    desktop->pasteboard().setHoldsAnswers(true);
    makeContextManager();
    render(QStringLiteral("launcher-context-clipboard-came-in"), [this](LauncherContextView& strip, QWidget&) {
        if (desktop->pasteboard().heldReadCount() > 0) {
            ASSERT_EQ(strip.contextItems().size(), 1);
            desktop->pasteboard().answerHeldRead(0);
            QApplication::processEvents();
        }
        ASSERT_EQ(strip.contextItems().size(), 2);
        ASSERT_EQ(strip.selectedIndex(), 1);
    });
}

// The launcher itself with the selected text's card still being classified: the glowing border
// beside the card's edge, and a close-up of its top left corner.
TEST_F(LauncherContextScreenshotTest, LauncherWithTheCardBeingClassified)
{
    const QString dir = Gallery::directory();
    if (dir.isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    QDir().mkpath(dir);
    select(QStringLiteral("The committee met on Tuesday\nto review the proposal for the new community garden."));
    const QPalette original = QApplication::palette();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(Gallery::paletteFor(appearance));
        Appearances::overrideForTesting(appearance);
        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        launcher.resetForTesting();
        launcher.show();
        FloatingPanel* panel = launcher.floatingPanel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, eventually::patienceMs));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* card = qobject_cast<ContextPreviewCard*>(launcher.view()->launcherView()->contextView()->preview());
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->rainbowBorder(), nullptr);
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const QImage shot = panel->grab().toImage();
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("launcher-glowing-card") + suffix)));
        const QPoint corner = card->mapTo(panel, QPoint(0, 0));
        const QImage close = shot.copy(QRect(corner - QPoint(12, 12), QSize(60, 40))).scaled(480, 320);
        EXPECT_TRUE(close.save(QDir(dir).filePath(QStringLiteral("launcher-glowing-card-corner") + suffix)));
        launcher.resetForTesting();
        QApplication::processEvents();
    }
    answerAll();
    Appearances::overrideForTesting(std::nullopt);
    QApplication::setPalette(original);
}

} // namespace
