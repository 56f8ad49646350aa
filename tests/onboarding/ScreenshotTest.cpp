/*
 * Saves one screenshot of each welcome page, once for the light and once for the dark appearance,
 * into the directory ScreenshotSupport reports. The whole suite is skipped when no directory is
 * configured.
 */
#include "WelcomeFixture.h"
#include "onboarding/PageModel.h"
#include "settings/ScreenshotSupport.h"

#include <QDir>

class Screenshots : public WelcomeFixture, public ::testing::WithParamInterface<Appearance> {
protected:
    void SetUp() override
    {
        // The skip comes before the fixture's setup, so no fake backend or window is started for a
        // skipped run.
        if (ScreenshotSupport::directory().isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        WelcomeFixture::SetUp();
        QDir().mkpath(ScreenshotSupport::directory());
        ScreenshotSupport::setAppearance(GetParam());
    }
};

TEST_P(Screenshots, WelcomePages)
{
    // Page 3 as a first launch usually finds it: the toolbar on, the permission missing.
    desktop->accessibility().setTrusted(false);
    WelcomeWindow* window = openWelcome();
    const char* names[] = {"welcome-1-welcome", "welcome-2-quick-start", "welcome-3-toolbar", "welcome-4-sign-in"};
    for (int i = 0; i < 4; ++i) {
        // Checked before each save, so a page that failed to advance stops the test instead of
        // saving a wrong image under the page's name.
        ASSERT_EQ(window->pagerView()->page().index(), i);
        ScreenshotSupport::save(window, QString::fromLatin1(names[i]) + ScreenshotSupport::suffix(GetParam()) + ".png");
        window->pagerView()->page().next();
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, Screenshots, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const ::testing::TestParamInfo<Appearance>& info) {
                             return info.param == Appearance::dark ? "dark" : "light";
                         });
