/*
 * Tests the indicator widgets: whether ErrorView gets an action button, how it wraps a long
 * message and that it shows markup as plain text. It also checks that the status capsules are 32
 * high, and that the animated indicators start once they are shown.
 */
#include "UiTestSupport.h"
#include "ui/Indicators.h"

#include <QTest>

TEST(IndicatorsTest, ErrorViewShowsItsButtonOnlyWithTextAndAction)
{
    int runs = 0;
    // Of the three views, only the one with both a text and an action gets a button. The count
    // ending at 1 shows that the click ran that action once.
    ErrorView both("Failed", QString("Retry"), [&] { ++runs; });
    ErrorView textOnly("Failed", QString("Retry"), {});
    ErrorView actionOnly("Failed", std::nullopt, [&] { ++runs; });
    ASSERT_TRUE(both.actionButton());
    EXPECT_EQ(both.actionButton()->text(), "Retry");
    EXPECT_FALSE(textOnly.actionButton());
    EXPECT_FALSE(actionOnly.actionButton());
    both.resize(300, 60);
    both.show();
    QTest::mouseClick(both.actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(IndicatorsTest, ErrorViewWrapsLongMessagesAndShowsThemAsPlainText)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* shortOne = new ErrorView("Oops");
    layout->addWidget(shortOne);
    layout->addStretch();
    column.resize(300, 300);
    column.show();
    // Processing events lets the column lay out, so the height read back is the one set by the
    // layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(shortOne->height(), 40);

    // Eight copies of a 34-character sentence make 272 characters, far too long for one line at
    // width 300.
    const QString longText = QString("The server could not be reached. ").repeated(8);
    ErrorView longOne(longText);
    EXPECT_GT(longOne.heightForWidth(300), 40);

    ErrorView markup("<b>bold</b> <a href='x'>link</a>");
    // Plain text means the tags are shown as written rather than rendered or turned into a link.
    EXPECT_EQ(markup.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(markup.messageLabel()->text(), "<b>bold</b> <a href='x'>link</a>");
}

TEST(IndicatorsTest, StatusCapsulesAre32HighAndWidenForLongTexts)
{
    ErrorDialog shortDialog("Failed");
    LoadingDialog longDialog("Translating a rather long paragraph of text, please wait");
    EXPECT_EQ(shortDialog.height(), 32);
    EXPECT_EQ(longDialog.height(), 32);
    EXPECT_GT(longDialog.width(), shortDialog.width());
    EXPECT_EQ(longDialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(longDialog.textLabel()->text(), "Translating a rather long paragraph of text, please wait");
    EXPECT_EQ(longDialog.textLabel()->font().pixelSize(), 12);
}

TEST(IndicatorsTest, AnimationsStartWhenShown)
{
    RotatingIcon icon;
    SingleDotLoadingIndicator dot;
    EXPECT_FALSE(icon.animate());
    EXPECT_FALSE(dot.isAnimating());
    // Nothing animates until the widgets are shown; the checks before and after `show` prove that.
    icon.show();
    dot.show();
    EXPECT_TRUE(icon.animate());
    EXPECT_TRUE(dot.isAnimating());
    EXPECT_EQ(dot.size(), QSize(16, 16));

    DotsIndicatorView dots(8, Qt::black);
    ASSERT_EQ(dots.dots().size(), 3);
    // Each dot starts 0.2 later than the one before it.
    EXPECT_DOUBLE_EQ(dots.dots()[0]->delay(), 0.0);
    EXPECT_DOUBLE_EQ(dots.dots()[1]->delay(), 0.2);
    EXPECT_DOUBLE_EQ(dots.dots()[2]->delay(), 0.4);
    EXPECT_DOUBLE_EQ(dots.dots()[0]->scale(), 0.5);
}
