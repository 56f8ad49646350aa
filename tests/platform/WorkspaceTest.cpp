/*
 * Checks the fake desktop's workspace: which application is in front, how activation moves the
 * front and the accessibility focus and is signalled, and what happens when the front application
 * quits. It also checks that the pid-only front query agrees with frontmostApplication(), and
 * covers wake signals, opening URLs and the activation policy. Applications are added through the
 * desktop handle and acted on through current().
 */
#include "support/Eventually.h"
#include "support/FakeDesktop.h"

#include "core/Constants.h"

#include <QSignalSpy>

#include <functional>

using namespace platform;

TEST_F(PlatformFake, TheProgramStartsInFrontWithItsOwnIdentity)
{
    // At fixture start the program is in front, with its own bundle identifier and pid.
    const std::optional<RunningApplication> front = current().workspace().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, appBundleIdentifier());
    EXPECT_EQ(front->processIdentifier, desktop->workspace().ownPid());
}

TEST_F(PlatformFake, ActivationMovesFrontAndFocusAndIsAnnouncedOnce)
{
    Workspace& workspace = current().workspace();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    desktop->addApplication(501, QStringLiteral("com.example.editor"), QStringLiteral("Editor"), icon);
    // The spy records each didActivateApplication emission together with its pid argument.
    QSignalSpy activations(&workspace, &Workspace::didActivateApplication);

    ASSERT_TRUE(workspace.activateApplication(501));
    ASSERT_TRUE(workspace.activateApplication(501)); // already in front: no second announcement
    ASSERT_EQ(activations.size(), 1);
    EXPECT_EQ(activations.at(0).at(0).value<pid_t>(), 501);

    const std::optional<RunningApplication> front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->localizedName, QStringLiteral("Editor"));
    EXPECT_EQ(front->icon, icon);
    std::optional<AXResult<Value>> focused;
    // Reads the system-wide element's focused application in the background. The callback stores
    // the first result, or failure if there is none, and until() waits for it.
    current().accessibility().copyAttributeValuesInBackground(
        current().accessibility().systemWideElement(), {QString::fromLatin1(ax::focusedApplication)}, nullptr,
        [&focused](const Accessibility::AttributeResults& results) { focused = results.value(0, AXError::failure); });
    ASSERT_TRUE(eventually::until([&focused] { return focused.has_value(); }));
    ASSERT_TRUE(focused->ok());
    // The focused application element belongs to pid 501, so activation moves accessibility focus
    // along with the front.
    EXPECT_EQ(*current().accessibility().pid(*(*focused)->toElement()), 501);

    // An unknown pid fails and emits nothing.
    EXPECT_FALSE(workspace.activateApplication(999)); // not running
    EXPECT_EQ(activations.size(), 1);

    // Activating the program itself brings it back to the front and is announced too.
    current().application().activate();
    EXPECT_EQ(activations.size(), 2);
    EXPECT_EQ(workspace.frontmostApplication()->processIdentifier, desktop->workspace().ownPid());
    // Activating the program is also counted on the application object, separately from workspace
    // activations.
    EXPECT_EQ(desktop->application().activateCount(), 1);
}

TEST_F(PlatformFake, QuittingTheFrontApplicationLeavesNoneInFront)
{
    desktop->addApplication(501, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    current().workspace().activateApplication(501);
    // Removing the front application leaves nothing in front; the program does not come back to
    // the front on its own.
    desktop->workspace().removeApplication(501);
    EXPECT_FALSE(current().workspace().frontmostApplication());
    EXPECT_FALSE(current().workspace().runningApplication(501));
}

// The process-only query names the process of frontmostApplication() in every state the front
// goes through, and none when no application is in front.
TEST_F(PlatformFake, TheFrontProcessIsTheFrontApplicationsProcess)
{
    Workspace& workspace = current().workspace();
    desktop->addApplication(501, QStringLiteral("com.example.editor"), QStringLiteral("Editor"));
    desktop->addApplication(502, QStringLiteral("com.example.viewer"), QStringLiteral("Viewer"));
    const pid_t own = desktop->workspace().ownPid();
    // Each step acts, then expects a front pid, or none, and checks that frontmostApplication()
    // agrees with it.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::optional<pid_t> front;
    };
    const Step steps[] = {
        {"at launch", [] {}, own},
        {"the editor activated", [&] { workspace.activateApplication(501); }, 501},
        {"the viewer activated", [&] { workspace.activateApplication(502); }, 502},
        {"the program activated", [] { current().application().activate(); }, own},
        {"the editor again", [&] { workspace.activateApplication(501); }, 501},
        {"the editor quit", [&] { desktop->workspace().removeApplication(501); }, std::nullopt},
    };
    for (const Step& step : steps) {
        // Labels any failure inside the loop with the step's description.
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(workspace.frontmostProcessIdentifier(), step.front);
        const std::optional<RunningApplication> application = workspace.frontmostApplication();
        EXPECT_EQ(application ? std::optional<pid_t>(application->processIdentifier) : std::nullopt,
                  workspace.frontmostProcessIdentifier());
    }
}

TEST_F(PlatformFake, WakeAndUrlsAndActivationPolicy)
{
    QSignalSpy wakes(&current().workspace(), &Workspace::didWake);
    // Each simulated wake emits didWake once, so two wakes give two signals.
    desktop->workspace().simulateWake();
    desktop->workspace().simulateWake();
    EXPECT_EQ(wakes.size(), 2);

    const QUrl page(QStringLiteral("https://example.com/download"));
    EXPECT_TRUE(current().workspace().openURL(page));
    desktop->workspace().setOpenURLSucceeds(false);
    // After opening is made to fail, the failed URL is not recorded, and openedURLs() holds only
    // the first page.
    EXPECT_FALSE(current().workspace().openURL(QUrl(QStringLiteral("https://example.com/other"))));
    EXPECT_EQ(desktop->workspace().openedURLs(), QList<QUrl>{page});

    using Policy = Application::ActivationPolicy;
    Application& app = current().application();
    app.setActivationPolicy(Policy::accessory);
    app.setActivationPolicy(Policy::regular);
    app.setActivationPolicy(Policy::regular);
    EXPECT_EQ(app.activationPolicy(), Policy::regular);
    // Every call is recorded, including a repeat of the policy already set.
    EXPECT_EQ(desktop->application().policyHistory(), (QList<Policy>{Policy::accessory, Policy::regular, Policy::regular}));
}
