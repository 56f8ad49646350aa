#include "ConfigTestSupport.h"

#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/WrappedTextField.h"
#include "llm/CommandStreamChatSession.h"
#include "result/ResultView.h"
#include "ui/TextFields.h"
#include "windows/FloatingPanel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The Config page inside the launcher: pushed by a Config page, left for a Result page and
// found again with its values, emptied when left.
class ConfigNavigationTest : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        log = std::make_shared<ScriptedChatClient::Log>();
        manager().resetForTesting();
        manager().show();
        drainMainThread();
    }
    void TearDown() override
    {
        manager().resetForTesting();
        drainMainThread();
        PlatformFake::TearDown();
    }
    static LauncherPanelManager& manager() { return LauncherPanelManager::shared(); }
    static QWidget* current() { return manager().view()->currentView(); }
    static CommandConfigView* configPage() { return qobject_cast<CommandConfigView*>(current()); }
    static QLineEdit* edit(CommandConfigView* view, const Param& param)
    {
        return qobject_cast<WrappedTextField*>(view->field(param.id))->textField()->lineEdit();
    }
    // Submits and hands the Result page a scripted gateway before it sends.
    ResultView* submit(CommandConfigView* view)
    {
        view->submitButton()->click();
        auto* result = qobject_cast<ResultView*>(current());
        if (result)
            result->chat()->setClientFactory(ScriptedChatClient::factory(log));
        drainMainThread();
        return result;
    }

    std::shared_ptr<ScriptedChatClient::Log> log;
};

TEST_F(ConfigNavigationTest, ValuesSurviveTheResultPageAndLeavingEmptiesTheForm)
{
    const Param topic = makeParam("Topic", "string", true);
    const LauncherMenu menu = makeMenu({topic});
    manager().naviState().navigate(Page(Page::ID::Config, menu));
    drainMainThread();
    CommandConfigView* config = configPage();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->menu().title, menu.title);
    EXPECT_TRUE(config->hasEventMonitor());
    QTest::keyClicks(edit(config, topic), QStringLiteral("cats"));

    ResultView* first = submit(config);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager().naviState().currentPage(), Page::ID::Result);
    EXPECT_FALSE(config->hasEventMonitor()) << "covered: the Result page has the keys";
    ASSERT_EQ(log->calls.size(), 1u);
    const QUuid firstCommand = first->command()->uuid;
    EXPECT_EQ(first->command()->args.value(QStringLiteral("Topic")), QVariant(QStringLiteral("cats")));

    // Back from the Result page: the same form with its values and its keys again.
    first->backButton()->click();
    drainMainThread();
    ASSERT_EQ(configPage(), config);
    EXPECT_TRUE(config->hasEventMonitor());
    EXPECT_EQ(edit(config, topic)->text(), QStringLiteral("cats"));
    ResultView* second = submit(config);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->command()->uuid, firstCommand);
    second->backButton()->click();
    drainMainThread();

    // Escape goes back to the Home page, with the caret in the field.
    edit(config, topic)->setFocus();
    const platform::Event esc = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::escape);
    EXPECT_EQ(desktop->eventMonitors().injectLocalEvent(esc), std::nullopt);
    drainMainThread();
    EXPECT_EQ(manager().naviState().currentPage(), Page::ID::Home);
    EXPECT_EQ(current(), manager().view()->homePage());

    // Opened again for the same menu: an empty form.
    manager().naviState().navigate(Page(Page::ID::Config, menu));
    drainMainThread();
    CommandConfigView* again = configPage();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(edit(again, topic)->text(), QString());
    EXPECT_FALSE(again->vm().items.value(topic.id).hasData());
}

} // namespace
