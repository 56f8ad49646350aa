/*
 * Tests the about page through an injected environment whose URL and window openers are replaced
 * by lambdas that record their arguments. The first test fires each link's activation signal and
 * clicks the feedback button, then compares what was recorded. The second test sets the session's
 * Wayland-related variables through a scoped helper for each case. It then checks whether the page
 * builds a session note and what the note says.
 */
#include "SettingsWindowFixture.h"

#include "core/Constants.h"
#include "settings/AboutView.h"
#include "ui/ButtonStyles.h"
#include "support/SessionVariables.h"

#include <QLabel>
#include <QTest>

class AboutViewTest : public SettingsWindowFixture {};

TEST_F(AboutViewTest, TheLinksOpenTheirPagesAndFeedbackOpensItsWindow)
{
    // Filled in call order by the environment's openURL callback, so index 0 belongs to the
    // website link and index 1 to the Twitter link below.
    QList<QUrl> opened;
    QStringList windows;
    AboutView::Environment environment;
    environment.openURL = [&](const QUrl& url) { opened << url; };
    environment.openWindow = [&](const QString& id) { windows << id; };
    AboutView view(environment);
    view.show();

    EXPECT_EQ(view.versionLabel()->text(), appVersionText());
    EXPECT_TRUE(view.versionLabel()->text().startsWith(QStringLiteral("Version ")));
    // The activated href is only a placeholder, and the assertions below show that the page opens
    // its own fixed addresses whatever href the signal carries.
    Q_EMIT view.websiteLink()->linkActivated(QStringLiteral("#"));
    Q_EMIT view.twitterLink()->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], baseURL());
    EXPECT_EQ(opened[1], AboutView::twitterURL());

    EXPECT_EQ(view.feedbackButton()->size(), QSize(100, 30));
    QTest::mouseClick(view.feedbackButton(), Qt::LeftButton);
    EXPECT_EQ(windows, QStringList{QStringLiteral("feedback")});
}

// In a Wayland session the page says what works there; elsewhere it says nothing of it.
TEST_F(AboutViewTest, AWaylandSessionIsNamedWithWhatWorks)
{
    struct Case {
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    };
    // Either variable naming Wayland is enough for a note. An empty display combined with a
    // non-Wayland session type counts as no Wayland session.
    const Case cases[] = {
        {"wayland-0", "wayland", true}, {"wayland-1", nullptr, true}, {nullptr, "wayland", true},
        {"", "wayland", true},          {nullptr, "x11", false},      {nullptr, nullptr, false},
        {"", "tty", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") + " / "
                     + (c.sessionType ? c.sessionType : "(unset)"));
        // Holds the two variables for this iteration only; the view is built after it, so it sees
        // this case's values.
        const SessionVariables session(c.waylandDisplay, c.sessionType);
        AboutView view(AboutView::Environment{});
        view.show();
        // A missing note is a null pointer, not a hidden label, so the non-Wayland cases stop
        // here.
        ASSERT_EQ(view.sessionNote() != nullptr, c.wayland);
        if (!c.wayland)
            continue;
        EXPECT_TRUE(view.sessionNote()->isVisible());
        const QString text = view.sessionNote()->text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Wayland session:"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("XWayland")));
        EXPECT_TRUE(text.contains(QStringLiteral("tray icon")));
        EXPECT_TRUE(text.contains(QStringLiteral("X11 session")));
    }
}
