#include "UiTestSupport.h"
#include "ui/Toaster.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

TEST(ToasterTest, ANewToasterShowsNothingAndDefaultsToARegularAlert)
{
    Toaster toaster;
    EXPECT_FALSE(toaster.isPresenting());
    QWidget host;
    host.resize(400, 300);
    host.show();
    ToastPresenter* presenter = ToastPresenter::forToaster(&host, &toaster);
    EXPECT_FALSE(presenter->isShowing());

    QSignalSpy willChange(&toaster, &Toaster::objectWillChange);
    toaster.setIsPresenting(true);
    EXPECT_EQ(willChange.size(), 1);
    ASSERT_TRUE(presenter->isShowing());
    EXPECT_EQ(presenter->shownContent().displayMode.kind, ToastDisplayMode::Kind::alert);
    EXPECT_EQ(presenter->shownContent().type.kind, ToastType::Kind::regular);
    EXPECT_TRUE(presenter->titleText().isEmpty());
    EXPECT_TRUE(presenter->subTitleText().isEmpty());
    EXPECT_EQ(presenter->durationMs(), 2000);
    EXPECT_TRUE(presenter->isTimerRunning());

    // The display ends (here by a tap): the flag reads false again.
    QTest::mouseClick(presenter, Qt::LeftButton);
    EXPECT_FALSE(presenter->isShowing());
    EXPECT_FALSE(toaster.isPresenting());
}

TEST(ToasterTest, ContentIsTakenWhenShownAndTextStaysPlain)
{
    Toaster toaster;
    QWidget host;
    host.resize(400, 300);
    host.show();
    ToastPresenter* presenter = ToastPresenter::forToaster(&host, &toaster);
    toaster.setDisplayMode({ToastDisplayMode::Kind::hud});
    toaster.setType(ToastType::error(Qt::red));
    toaster.setTitle(QString("Login failed"));
    toaster.setSubTitle(QString("<i>Invalid</i> login credentials"));
    toaster.setIsPresenting(true);
    EXPECT_EQ(presenter->titleText(), "Login failed");
    EXPECT_EQ(presenter->subTitleText(), "<i>Invalid</i> login credentials");
    EXPECT_EQ(presenter->y(), 12);
    for (QLabel* label : presenter->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    toaster.setTitle(QString("Changed later"));
    EXPECT_EQ(presenter->titleText(), "Login failed");

    // Turning the flag off hides the toast without a completion.
    toaster.setIsPresenting(false);
    EXPECT_FALSE(presenter->isShowing());
}

TEST(ToasterTest, TheCompletionRunsAfterTheFlagIsWrittenBack)
{
    QWidget host;
    host.resize(300, 300);
    host.show();
    bool flag = false;
    QStringList order;
    ToastPresenter presenter(&host, 1000, true, [] { return ToastContent{{}, ToastType::complete(Qt::green), QString("Done"), {}, {}}; },
                             [&] { order << (flag ? "completion while shown" : "completion"); });
    presenter.setBinding({[&] { return flag; }, [&](bool v) { flag = v; order << "flag"; }});
    flag = true;
    presenter.sync();
    EXPECT_EQ(presenter.durationMs(), 1000);
    presenter.dismiss();
    EXPECT_EQ(order, (QStringList{"flag", "completion"}));
    presenter.dismiss();
    EXPECT_EQ(order.size(), 2) << "a toast is dismissed once";
}
