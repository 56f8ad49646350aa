/*
 * Tests that OpenSettingsView14 opens the settings on Ctrl+, through a local key monitor on the
 * fake desktop, which exists only while the overlay's panel is shown. SetUp installs a counting
 * opener before it builds the panel. TearDown destroys the panel before it clears the opener, so
 * the counter stays in place for as long as the overlay exists. press sends a key-down through the
 * local monitors and returns what would reach the program's windows. An empty result means a
 * monitor consumed the key.
 */
#include "launcher/EventReceiverView.h"
#include "launcher/OpenSettingsView14.h"
#include "support/FakeDesktop.h"

#include <QTest>
#include <QVBoxLayout>

namespace modifier = platform::modifier;
using platform::EventType;
using platform::keycode::comma;

class OpenSettingsView14Test : public PlatformFake {
protected:
    void SetUp() override
    {
        PlatformFake::SetUp();
        // The opener is set through a static call, so it is reset in TearDown; otherwise later
        // tests would count into a destroyed fixture.
        OpenSettingsView14::setOpenSettings([this] { ++opened; });
        panel = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(panel.get());
        field = new QWidget(panel.get());
        // Stands for a launcher input field beside the overlay, which itself takes no space.
        field->setMinimumSize(200, 30);
        layout->addWidget(field);
        overlay = new OpenSettingsView14(panel.get());
    }
    void TearDown() override
    {
        panel.reset();
        OpenSettingsView14::setOpenSettings({});
        PlatformFake::TearDown();
    }
    // What reaches the program's windows after the local monitors.
    std::optional<platform::Event> press(quint16 keyCode, platform::ModifierFlags flags)
    {
        // Returns nullopt when a monitor swallowed the event.
        return desktop->eventMonitors().injectLocalEvent(platform::makeKeyEvent(EventType::keyDown, keyCode, flags));
    }

    std::unique_ptr<QWidget> panel;
    QWidget* field = nullptr;
    OpenSettingsView14* overlay = nullptr;
    int opened = 0;
};

TEST_F(OpenSettingsView14Test, CtrlCommaOpensTheSettingsAndGoesNoFurther)
{
    panel->show();
    ASSERT_EQ(desktop->eventMonitors().localMonitorCount(), 1);
    EXPECT_EQ(overlay->size(), QSize(0, 0));
    // Baseline for the activation count: each opening must also activate the application once, as
    // the last check verifies.
    const int activations = desktop->application().activateCount();

    struct Case {
        const char* name;
        quint16 keyCode;
        platform::ModifierFlags flags;
        bool opens;
    };
    // The case names give the keys as typed, with modifier::command as Ctrl. Only Ctrl, alone or
    // with Alt, opens the settings; Shift or a different key lets the press through.
    const Case cases[] = {
        {"Ctrl+,", comma, modifier::command, true},
        {"Ctrl+Alt+,", comma, modifier::command | modifier::option, true},
        {"Ctrl+Shift+,", comma, modifier::command | modifier::shift, false}, // types "<"
        {"plain ,", comma, 0, false},
        {"Alt+,", comma, modifier::option, false},
        {"Ctrl+K", platform::keycode::k, modifier::command, false},
    };
    int expectedOpens = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto delivered = press(c.keyCode, c.flags);
        if (c.opens) {
            ++expectedOpens;
            EXPECT_FALSE(delivered) << "the launcher's fields must not get the key";
        } else {
            // A key that does not open the settings must arrive unchanged, with its own key code.
            ASSERT_TRUE(delivered);
            EXPECT_EQ(delivered->keyCode, c.keyCode);
        }
        EXPECT_EQ(opened, expectedOpens);
    }
    // With the two opening cases above, the activation count rises by exactly 2.
    EXPECT_EQ(desktop->application().activateCount(), activations + expectedOpens);
}

TEST_F(OpenSettingsView14Test, TheMonitorLivesFromAppearanceToDisappearance)
{
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 0);
    // Before the panel is shown there is no monitor, so Ctrl+, is delivered and nothing opens.
    ASSERT_TRUE(press(comma, modifier::command));
    EXPECT_EQ(opened, 0);
    panel->show();
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 1);
    panel->hide();
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 0);
    // Once hidden, the monitor is gone and the key passes through again.
    EXPECT_TRUE(press(comma, modifier::command));
    EXPECT_EQ(opened, 0);
    // Each appearance installs a new monitor, never a second one beside the first.
    panel->show();
    EXPECT_EQ(desktop->eventMonitors().localMonitorCount(), 1);
    EXPECT_FALSE(press(comma, modifier::command));
    EXPECT_EQ(opened, 1);
}
