/*
 * Checks how FlexWrapLayout places items, what height it reports and what size hints it gives. The
 * fixture adds four fixed-size boxes to a layout on `host`. `placedAt` gives the layout a width,
 * then reads back where each box landed. Separate tests cover an empty layout and a parent column
 * that has to grow when a row wraps.
 */
#include "UiTestSupport.h"
#include "ui/FlexWrapLayout.h"

#include <QApplication>

namespace {
// A box that wants exactly `size`.
QWidget* box(QSize size)
{
    auto* widget = new QWidget;
    // A fixed size makes the minimum and maximum equal, so the layout can neither stretch nor
    // shrink the box. Positions then depend only on the widths and the spacings.
    widget->setFixedSize(size);
    return widget;
}
} // namespace

class FlexWrapLayoutTest : public ::testing::Test {
protected:
    // Items 50, 30, 70, 40 wide, 20 high (the third 30 high), 10 apart in a row, 5 between rows.
    void SetUp() override
    {
        // `addWidget` reparents each box to `host`, so `host` owns and deletes them.
        layout = new FlexWrapLayout(&host, 10, 5);
        for (QSize size : {QSize(50, 20), QSize(30, 20), QSize(70, 30), QSize(40, 20)}) {
            QWidget* item = box(size);
            layout->addWidget(item);
            items << item;
        }
    }
    QList<QPoint> placedAt(int width)
    {
        // The 500 height is more than any case needs, so it never limits placement. The boxes are
        // read right after this call, so the test relies on `setGeometry` placing items at once,
        // without any event processing.
        layout->setGeometry(QRect(0, 0, width, 500));
        QList<QPoint> points;
        for (QWidget* item : std::as_const(items))
            points << item->pos();
        return points;
    }
    QWidget host;
    FlexWrapLayout* layout = nullptr;
    QList<QWidget*> items;
};

TEST_F(FlexWrapLayoutTest, PositionsAndHeightAtSeveralWidths)
{
    struct Case {
        int width;
        QList<QPoint> positions;
        int height;
    };
    // Worked case at width 90: the third item would start at 100, past 90, so it wraps to y = 20 +
    // 5 = 25. The fourth would then end at 80 + 40 = 120, so it wraps below the 30-high third
    // item, to 25 + 30 + 5 = 60. That gives a height of 60 + 20 = 80. At width 20, rows sit at 0,
    // 25 and 50, and the 30-high third row pushes the last to 85.
    const Case cases[] = {
        // Everything on one row: 50 + 10 + 30 + 10 + 70 + 10 + 40 = 220.
        {220, {{0, 0}, {60, 0}, {100, 0}, {180, 0}}, 30},
        // One short: the last item wraps.
        {219, {{0, 0}, {60, 0}, {100, 0}, {0, 35}}, 55},
        // Two rows of two.
        {160, {{0, 0}, {60, 0}, {0, 25}, {80, 25}}, 55},
        // Exactly as wide as the first two.
        {90, {{0, 0}, {60, 0}, {0, 25}, {0, 60}}, 80},
        // Narrower than every item: one per row, none overhanging more than it must.
        {20, {{0, 0}, {0, 25}, {0, 50}, {0, 85}}, 105},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placedAt(c.width), c.positions) << "width " << c.width;
        EXPECT_EQ(layout->heightForWidth(c.width), c.height) << "width " << c.width;
    }
    // The hint is everything on one row: 220 wide and as tall as the tallest item, 30. The minimum
    // width is the widest single item, 70.
    EXPECT_EQ(layout->sizeHint(), QSize(220, 30));
    EXPECT_EQ(layout->minimumSize().width(), 70);
}

TEST_F(FlexWrapLayoutTest, TheReportedHeightCoversEveryPlacedItem)
{
    // A step of 7 lands on widths between the table's breakpoints. `bottom()` is inclusive, so 1
    // is added to get the first free row.
    for (int width = 10; width <= 260; width += 7) {
        placedAt(width);
        int bottom = 0;
        for (QWidget* item : std::as_const(items))
            bottom = qMax(bottom, item->geometry().bottom() + 1);
        EXPECT_EQ(layout->heightForWidth(width), bottom) << "width " << width;
    }
}

TEST(FlexWrapLayoutEmptyTest, NoItemsNeedNoSpace)
{
    QWidget host;
    FlexWrapLayout layout(&host, 40, 10);
    // With no items there are no rows, and no spacing is counted either.
    EXPECT_EQ(layout.heightForWidth(300), 0);
    EXPECT_EQ(layout.sizeHint(), QSize(0, 0));
}

TEST(FlexWrapLayoutParentTest, TheParentGrowsWhenTheRowWraps)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* flow = new QWidget;
    // Four boxes 60 wide, 40 apart, fit one row at 400 wide: 4·60 + 3·40 = 360. At 150, two boxes
    // already need 60 + 40 + 60 = 160, so each box gets its own row.
    auto* layout = new FlexWrapLayout(flow, 40, 10);
    for (int i = 0; i < 4; ++i)
        layout->addWidget(box({60, 20}));
    column->addWidget(flow);
    // The stretch takes the spare height, so `flow` keeps the height the layout asks for instead
    // of being spread over 300.
    column->addStretch();
    window.resize(400, 300);
    window.show();
    // Lets the queued layout requests run, so the heights are read after layout.
    QApplication::processEvents();
    EXPECT_EQ(flow->height(), 20);
    window.resize(150, 300);
    QApplication::processEvents();
    EXPECT_EQ(flow->height(), 20 + 10 + 20 + 10 + 20 + 10 + 20) << "one per row at 150";
}
