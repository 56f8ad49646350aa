#include "SettingsWindowFixture.h"

#include "core/Constants.h"
#include "settings/AboutView.h"
#include "ui/ButtonStyles.h"

#include <QLabel>
#include <QTest>

class AboutViewTest : public SettingsWindowFixture {};

TEST_F(AboutViewTest, TheLinksOpenTheirPagesAndFeedbackOpensItsWindow)
{
    QList<QUrl> opened;
    QStringList windows;
    AboutView::Environment environment;
    environment.openURL = [&](const QUrl& url) { opened << url; };
    environment.openWindow = [&](const QString& id) { windows << id; };
    AboutView view(environment);
    view.show();

    EXPECT_EQ(view.versionLabel()->text(), appVersionText());
    EXPECT_TRUE(view.versionLabel()->text().startsWith(QStringLiteral("Version ")));
    Q_EMIT view.websiteLink()->linkActivated(QStringLiteral("#"));
    Q_EMIT view.twitterLink()->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], baseURL());
    EXPECT_EQ(opened[1], AboutView::twitterURL());

    EXPECT_EQ(view.feedbackButton()->size(), QSize(100, 30));
    QTest::mouseClick(view.feedbackButton(), Qt::LeftButton);
    EXPECT_EQ(windows, QStringList{QStringLiteral("feedback")});
}
