/*
 * Saves PNG screenshots of the settings tabs, of a refused launcher shortcut and of the feedback
 * window, once in the light and once in the dark appearance. Every test takes its Appearance as a
 * parameter. SetUp applies that appearance to the whole application before a test builds its
 * windows. Each file is named after a base name plus the appearance suffix and lands in the
 * directory given by QUORBEL_SCREENSHOT_DIR.
 */
#include "SettingsWindowFixture.h"
#include "settings/AccountModel.h"
#include "settings/FeedbackModel.h"
#include "settings/FeedbackWindow.h"
#include "settings/GeneralSettingsView.h"
#include "settings/SettingsView.h"
#include "settings/ShortcutRecorder.h"
#include "ScreenshotSupport.h"

#include <QDir>

class Screenshots : public SettingsWindowFixture, public ::testing::WithParamInterface<Appearance> {
protected:
    void SetUp() override
    {
        // The skip comes before the fixture's own SetUp, so nothing is set up when no directory is
        // given.
        if (ScreenshotSupport::directory().isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        SettingsWindowFixture::SetUp();
        QDir().mkpath(ScreenshotSupport::directory());
        ScreenshotSupport::setAppearance(GetParam());
    }
    QString name(const char* base) const
    {
        // For example, "settings-general" in dark gives "settings-general-dark.png".
        return QString::fromLatin1(base) + QString::fromLatin1(ScreenshotSupport::suffix(GetParam())) + ".png";
    }
};

TEST_P(Screenshots, SettingsTabs)
{
    SettingsView::Environment environment;
    environment.about.openURL = [](const QUrl&) {};
    SettingsView view(environment);
    // The view is a local, so a close must not delete it.
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    const std::pair<SettingsView::Tabs, const char*> tabs[] = {
        {SettingsView::Tabs::general, "settings-general"},
        {SettingsView::Tabs::account, "settings-account"},
        {SettingsView::Tabs::about, "settings-about"},
    };
    // One window is reused, so each tab switch is followed by its own save.
    for (const auto& [tab, base] : tabs) {
        view.setSelectedSettingsTab(tab);
        ScreenshotSupport::save(&view, name(base));
    }
}

// The refusal under the shortcut field names the refused shortcut as the field names its own.
TEST_P(Screenshots, ShortcutRefusal)
{
    using namespace platform;
    const GlobalShortcut refused{keycode::j, modifier::option | modifier::shift | modifier::command};
    // The combination is marked as taken by another program, so recording it has to produce a
    // refusal.
    desktop->hotKeys().takeByOtherProgram(refused.combination());
    SettingsView::Environment environment;
    environment.about.openURL = [](const QUrl&) {};
    SettingsView view(environment);
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setSelectedSettingsTab(SettingsView::Tabs::general);
    ShortcutRecorder* recorder = view.generalPage()->launcherShortcutRecorder();
    recorder->record(refused);
    // This guards that the picture really shows the refusal text.
    ASSERT_FALSE(recorder->message().isEmpty());
    ScreenshotSupport::save(&view, name("settings-shortcut-refused"));
}

TEST_P(Screenshots, FeedbackWindow)
{
    // Starts from an empty shared model, so the first window shows no text left by earlier tests.
    FeedbackModel::resetSharedForTesting();
    // As the program opens it: made with new, deleted by its own close.
    auto* empty = new FeedbackWindow;
    ScreenshotSupport::save(empty, name("feedback-window"));
    empty->close();
    FeedbackModel::shared().setContent(QStringLiteral("It would be great to pin the launcher to a corner."));
    FeedbackModel::shared().setRating(4.5);
    // This window is created after the shared model holds the text and the rating, so it opens
    // filled.
    auto* filled = new FeedbackWindow;
    ScreenshotSupport::save(filled, name("feedback-window-filled"));
    filled->close();
    // Both closes only post deferred deletions; sending them here frees the windows before the
    // model is reset under them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FeedbackModel::resetSharedForTesting();
}

// The name generator makes test names end in "/light" or "/dark" instead of a parameter index.
INSTANTIATE_TEST_SUITE_P(Appearances, Screenshots, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const ::testing::TestParamInfo<Appearance>& info) {
                             return info.param == Appearance::dark ? "dark" : "light";
                         });
