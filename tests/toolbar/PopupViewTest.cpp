/*
 * Tests the pop-up button that opens a list of choices: opening by a click, placement above or
 * below with a flip when there is no room, choosing by keys while a text field keeps the focus,
 * choosing by a click, closing by a click outside, and a caller-supplied label. make() builds a
 * button with three items in two sections. The button reads and writes the fixture's `selection`
 * through a getter and setter, appends each submitted title to `submits`, and uses rows that spell
 * out their selected and hovered state.
 */
#include "ListTestSupport.h"
#include "toolbar/PopupView.h"

#include <QScreen>

class PopupViewTest : public TypingWindow {
protected:
    PopupView* make(PopupView::Position position, std::optional<ListItem> initial = std::nullopt,
                    PopupView::ButtonBuilder buttonBuilder = {})
    {
        // The fixture's selection is set before the button is built, so the button's first title
        // already reflects it.
        selection = initial;
        auto* popup = new PopupView(
            280, 300, position, "Select Model",
            {section("OpenAI", {"GPT Large", "GPT Small"}), section("Other", {"Local"})},
            {[this] { return selection; }, [this](const std::optional<ListItem>& item) { selection = item; }},
            [this](const ListItem& item) { submits << item.title; }, recordingRows(), std::move(buttonBuilder));
        // The button sits in the fixture window under the focused field. Events are processed so
        // it has a geometry before any click.
        layout->addWidget(popup);
        QApplication::processEvents();
        return popup;
    }
    // Gives the widget's rectangle in screen coordinates, to compare with the popover, which is a
    // top-level window.
    QRect globalRect(QWidget* widget) const { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

    std::optional<ListItem> selection;
    QStringList submits;
};

TEST_F(PopupViewTest, AChoiceByKeyboardReachesTheCallerAndTheButton)
{
    // A window at y = 350 leaves room above the button for the 300-tall list and its arrow.
    window.move(100, 350);
    PopupView* popup = make(PopupView::Position::top);
    EXPECT_EQ(popup->title(), "Select Model");
    EXPECT_FALSE(popup->isShowingPopover());

    QTest::mouseClick(popup, Qt::LeftButton);
    ASSERT_TRUE(popup->isShowingPopover());
    PopoverWindow* popover = popup->popover();
    ASSERT_TRUE(popover->isVisible());
    // 280 × 300 plus the arrow, above the button, arrow on its bottom edge pointing down at it.
    EXPECT_EQ(popover->contentRect().size(), QSize(280, 300));
    // The arrow adds arrowLength to the height, since the arrow sits on a horizontal edge.
    EXPECT_EQ(popover->size(), QSize(280, 300 + PopoverWindow::arrowLength));
    EXPECT_EQ(popover->arrowEdge(), Qt::BottomEdge);
    // bottom() is inclusive, so bottom + 1 is the first row below the popover. The popover ends
    // exactly at the button's top.
    EXPECT_EQ(popover->geometry().bottom() + 1, globalRect(popup).top());
    // The list inside has the 12-point padding and shows its headings.
    EXPECT_EQ(popup->list()->geometry(), QRect(12, 12, 256, 276));
    EXPECT_EQ(popup->list()->headerRows().size(), 2);

    // The field keeps the focus and the keys still drive the list.
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Header rows are skipped, so three Downs go through GPT Large, then GPT Small, then Local.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    // Return submits Local once, stores it through the setter, makes it the button's title and
    // closes the popover.
    EXPECT_EQ(submits, QStringList{"Local"});
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->title, "Local");
    EXPECT_EQ(popup->title(), "Local");
    EXPECT_FALSE(popup->isShowingPopover());
    EXPECT_EQ(QApplication::focusWidget(), field);

    // A Return after closing reaches the field again: the list no longer listens.
    QTest::keyClick(field, Qt::Key_Return);
    // The count stays at one.
    EXPECT_EQ(submits.size(), 1);
}

TEST_F(PopupViewTest, AClickOnARowChoosesAndTheOpenListStartsAtTheSelection)
{
    window.move(100, 350);
    // The stored selection is shown as the button's title before the list is ever opened.
    PopupView* popup = make(PopupView::Position::top, ListItem{"GPT Small", "GPT Small", {}});
    EXPECT_EQ(popup->title(), "GPT Small");
    QTest::mouseClick(popup, Qt::LeftButton);
    ASSERT_TRUE(popup->list());
    EXPECT_EQ(rowText(popup->list(), "GPT Small"), "GPT Small [selected]");
    // The click lands at (4, 4) inside the row, and one click both chooses the item and submits
    // it.
    QTest::mouseClick(popup->list()->rowFor("GPT Large"), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(submits, QStringList{"GPT Large"});
    EXPECT_EQ(popup->title(), "GPT Large");
    EXPECT_EQ(selection->title, "GPT Large");
}

TEST_F(PopupViewTest, AClickOutsideClosesWithoutAChoice)
{
    window.move(100, 350);
    PopupView* popup = make(PopupView::Position::top);
    QTest::mouseClick(popup, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Down); // the selection may move before the click outside
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(popup->isShowingPopover());
    EXPECT_TRUE(submits.isEmpty());
    // The title changes only when something is submitted, so the placeholder stays.
    EXPECT_EQ(popup->title(), "Select Model");
    // The Down did go through the setter, so the fixture's selection holds GPT Large even though
    // nothing was submitted.
    EXPECT_EQ(selection->title, "GPT Large");

    // The caller's own change of the selection leaves the button's text alone.
    selection = ListItem{"Local", "Local", {}};
    // The button does not follow the caller's variable. Only a choice made in the list updates its
    // text.
    EXPECT_EQ(popup->title(), "Select Model");
}

TEST_F(PopupViewTest, PositionBottomOpensBelowAndTopFlipsWhenThereIsNoRoomAbove)
{
    // At the top of the screen and only 100 high, the window leaves no room above for a 300-tall
    // list.
    window.move(100, 0);
    window.resize(300, 100);
    PopupView* below = make(PopupView::Position::bottom);
    QTest::mouseClick(below, Qt::LeftButton);
    ASSERT_TRUE(below->popover());
    EXPECT_EQ(below->popover()->arrowEdge(), Qt::TopEdge);
    EXPECT_EQ(below->popover()->geometry().top(), globalRect(below).bottom() + 1);
    // The first popover is closed before the second button is built, so only one is open at a
    // time.
    below->setShowingPopover(false);

    // Near the top of the screen a pop-up meant to open above has to open below.
    PopupView* above = make(PopupView::Position::top);
    QTest::mouseClick(above, Qt::LeftButton);
    ASSERT_TRUE(above->popover());
    EXPECT_EQ(above->popover()->arrowEdge(), Qt::TopEdge);
    // The flipped popover opens below the button, with its arrow on the top edge pointing up at
    // it.
    EXPECT_GE(above->popover()->geometry().top(), globalRect(above).bottom());
}

TEST_F(PopupViewTest, ACustomLabelGetsTheTitleAndReplacesTheDefaultLook)
{
    window.move(100, 350);
    QStringList titles;
    // The label builder is called once when the button is built, with the placeholder, and again
    // with the new title after each choice.
    PopupView* popup = make(PopupView::Position::top, std::nullopt, [&](const QString& title) {
        titles << title;
        return new QLabel("<" + title + ">");
    });
    EXPECT_EQ(titles, QStringList{"Select Model"});
    ASSERT_TRUE(popup->customLabel());
    QTest::mouseClick(popup, Qt::LeftButton);
    ASSERT_TRUE(popup->isShowingPopover()) << "the label does not swallow the click";
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    // The first Down selects GPT Large, so Return hands that title to the builder.
    EXPECT_EQ(titles.last(), "GPT Large");
    EXPECT_EQ(static_cast<QLabel*>(popup->customLabel())->text(), "<GPT Large>");
}
