/*
 * Tests of FlexibleListView as it is used under a text field: keys typed into the field walk the
 * selection across sections, Return and Enter submit, a click selects and submits, hovering marks
 * a row, and scrolling keeps the selected row whole in view. The list holds no selection of its
 * own here. It reads and writes the fixture's `selection` through the getter and setter pair it is
 * given, so a test can preset the selection or read it directly. Row state is checked through the
 * markers that `rowText` shows, such as "[selected]" and "[hovered]".
 */
#include "ListTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

class FlexibleListViewTest : public TypingWindow {
protected:
    // Two sections with an empty one between them, headings shown.
    FlexibleListView* makeList(std::optional<ListItem> initial = std::nullopt, bool showHeader = true)
    {
        // Set before the list is built, so that a preselected item is in place when the list first
        // asks for the selection.
        selection = initial;
        list = new FlexibleListView(
            QList<ListSection>{section("Fruit", {"apple", "pear"}), section("Empty", {}),
                               section("Veg", {"kale", "leek", "okra"})},
            std::nullopt, showHeader,
            {[this] { return selection; }, [this](const std::optional<ListItem>& item) { selection = item; }},
            [this](const ListItem& item) { submits << item.title; }, recordingRows());
        layout->addWidget(list);
        QApplication::processEvents();
        return list;
    }
    // "(none)" stands for no selection, so one string comparison covers both cases.
    QString selected() const { return selection ? selection->title : QString("(none)"); }
    // Keys go to the field, which keeps the focus; the list only learns of them by watching the
    // field.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(field, key, modifiers); }

    FlexibleListView* list = nullptr;
    std::optional<ListItem> selection;
    QStringList submits;
};

TEST_F(FlexibleListViewTest, ArrowsWalkTheItemsAcrossSectionsWithoutWrapping)
{
    makeList();
    EXPECT_EQ(list->headerRows().size(), 3);
    EXPECT_EQ(list->headerRows().at(2)->text(), "Veg");

    // Nothing selected: Up starts at the first item too.
    press(Qt::Key_Up);
    EXPECT_EQ(selected(), "apple");
    QStringList path{selected()};
    // From apple, six Downs pass pear, kale, leek and okra, then two more presses stay on okra.
    // That gives seven entries in `path`.
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Down);
        path << selected();
    }
    // The empty section and the headings are skipped; the end holds.
    EXPECT_EQ(path, (QStringList{"apple", "pear", "kale", "leek", "okra", "okra", "okra"}));
    // Four Ups already reach apple; the other two test that the top holds.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Up, Qt::ShiftModifier); // modifiers are not looked at
    EXPECT_EQ(selected(), "apple");

    // The row builder hears about the selection; the field never lost the focus or got a key.
    EXPECT_EQ(rowText(list, "apple"), "apple [selected]");
    EXPECT_EQ(rowText(list, "okra"), "okra");
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(submits.isEmpty());
}

TEST_F(FlexibleListViewTest, WhichKeysAreSwallowed)
{
    makeList();
    struct Case {
        Qt::Key key;
        bool withSelection;
        bool swallowed;
    };
    // Read from the table: arrows are swallowed when nothing is selected, and Right is swallowed
    // only then. Return and Enter are swallowed only when something is selected. Every other key
    // passes through to the field.
    const Case cases[] = {
        {Qt::Key_Down, false, true},   {Qt::Key_Up, false, true},    {Qt::Key_Right, false, true},
        {Qt::Key_Right, true, false},  {Qt::Key_Return, true, true}, {Qt::Key_Enter, true, true},
        {Qt::Key_Return, false, false}, {Qt::Key_Enter, false, false}, {Qt::Key_Left, true, false},
        {Qt::Key_Tab, true, false},    {Qt::Key_Escape, true, false}, {Qt::Key_A, true, false},
        {Qt::Key_PageDown, true, false}, {Qt::Key_Home, true, false},
    };
    for (const Case& c : cases) {
        // The list reads the selection through the getter, so setting the field is enough to
        // change what it sees.
        selection = c.withSelection ? std::optional<ListItem>(ListItem{"leek", "leek", {}}) : std::nullopt;
        QKeyEvent event(QEvent::KeyPress, c.key, {});
        EXPECT_EQ(list->handleKeyEvent(&event), c.swallowed) << "key " << c.key << " selection " << c.withSelection;
    }
}

TEST_F(FlexibleListViewTest, RightSelectsOnlyWhenNothingIsSelectedAndLettersReachTheField)
{
    makeList();
    press(Qt::Key_Right);
    EXPECT_EQ(selected(), "apple");
    press(Qt::Key_Right);
    EXPECT_EQ(selected(), "apple");
    QTest::keyClicks(field, "ok");
    EXPECT_EQ(field->text(), "ok");
}

TEST_F(FlexibleListViewTest, ReturnEnterAndAClickSubmit)
{
    makeList();
    press(Qt::Key_Return);
    EXPECT_TRUE(submits.isEmpty()) << "nothing selected: Return passes on";
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // Keypad Enter counts as a submit too.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, (QStringList{"pear", "pear"}));

    // One click selects and submits.
    FlexibleListRow* row = list->rowFor("leek");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selected(), "leek");
    EXPECT_EQ(submits.last(), "leek");
    EXPECT_EQ(rowText(list, "leek"), "leek [selected]");
    EXPECT_EQ(rowText(list, "pear"), "pear");
    EXPECT_EQ(QApplication::focusWidget(), field);

    // Without a submit action Return is still swallowed and does nothing.
    auto* quiet = new FlexibleListView(std::nullopt, QList<ListItem>{{"x", "x", {}}}, true,
                                       FlexibleListView::SelectedItem::stored(ListItem{"x", "x", {}}), {},
                                       recordingRows());
    layout->addWidget(quiet);
    QApplication::processEvents();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, {});
    EXPECT_TRUE(quiet->handleKeyEvent(&event));
    EXPECT_TRUE(quiet->headerRows().isEmpty()) << "a flat run has no headings";
}

TEST_F(FlexibleListViewTest, HoverMarksTheRowWithoutSelectingIt)
{
    makeList();
    FlexibleListRow* row = list->rowFor("kale");
    // Local, scene and global positions all fall inside the row.
    QEnterEvent enter{QPointF(2, 2), QPointF(2, 2), QPointF(2, 2)};
    QApplication::sendEvent(row, &enter);
    EXPECT_EQ(rowText(list, "kale"), "kale [hovered]");
    EXPECT_TRUE(list->hoveredItemIDs().contains("kale"));
    EXPECT_EQ(selected(), "(none)");

    // Selected and hovered at once.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(rowText(list, "kale"), "kale [selected] [hovered]");

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(rowText(list, "kale"), "kale [selected]");
}

TEST_F(FlexibleListViewTest, KeyHandlingCanBeSwitchedOffAndOn)
{
    makeList();
    // With key handling off, the Down below leaves the selection at none.
    list->setHandlKeyEvents(false);
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), "(none)");
    list->setHandlKeyEvents(true);
    // Switching on selects apple with no key pressed, and a second off and on moves to pear. So
    // each switch-on acts as one Down.
    EXPECT_EQ(selected(), "apple") << "switching on moves one step";
    list->setHandlKeyEvents(false);
    list->setHandlKeyEvents(true);
    EXPECT_EQ(selected(), "pear");
}

TEST_F(FlexibleListViewTest, TheMonitorOnlyListensWhileTheListIsShown)
{
    makeList();
    // While the list is hidden, key presses in the field do not move the selection.
    list->hide();
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), "(none)");
    list->show();
    press(Qt::Key_Down);
    EXPECT_EQ(selected(), "apple");
}

// Thirty 30-high rows in a 200-high list: about six and a half rows show at once.
class ScrollingListTest : public TypingWindow {
protected:
    // One untitled section of thirty items, no headings and no submit action.
    void make(std::optional<ListItem> initial)
    {
        QStringList titles;
        for (int i = 0; i < 30; ++i)
            titles << QString("item %1").arg(i);
        selection = initial;
        list = new FlexibleListView(
            QList<ListSection>{section("", titles)}, std::nullopt, false,
            {[this] { return selection; }, [this](const std::optional<ListItem>& item) { selection = item; }}, {},
            recordingRows());
        list->setFixedHeight(200);
        layout->addWidget(list);
        layout->addStretch();
        // Several rounds, so the layout and the scroll range settle before the test reads
        // `scroll()`.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The scroll position in pixels from the top of the list's content.
    int scroll() const { return list->scrollArea()->verticalScrollBar()->value(); }
    FlexibleListView* list = nullptr;
    std::optional<ListItem> selection;
};

TEST_F(ScrollingListTest, ScrollsOnlyWhenTheNewRowIsNotWhollyVisible)
{
    make(std::nullopt);
    ASSERT_EQ(scroll(), 0);
    // With nothing selected, the first Down selects item 0 and does not scroll.
    QTest::keyClick(field, Qt::Key_Down); // item 0
    for (int i = 1; i <= 5; ++i) {
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_EQ(scroll(), 0) << "item " << i << " was wholly visible";
    }
    EXPECT_TRUE(list->visibleItems().contains("item 5"));
    EXPECT_FALSE(list->visibleItems().contains("item 6")) << "partly visible rows do not count";
    QTest::keyClick(field, Qt::Key_Down); // item 6, cut by the bottom edge
    // Item 6 spans 180 to 210 and the view ends at 200. Scrolling by 210 - 200 = 10 shows the
    // whole row.
    EXPECT_EQ(scroll(), 7 * 30 - 200) << "just enough to show the whole row";
    EXPECT_TRUE(list->visibleItems().contains("item 6"));
    const int after = scroll();
    QTest::keyClick(field, Qt::Key_Up);
    // After the scroll of 10 the view covers 10 to 210. Item 5 spans 150 to 180, so it needs no
    // scroll.
    EXPECT_EQ(scroll(), after) << "item 5 is still wholly visible";
}

TEST_F(ScrollingListTest, APreselectedItemIsCentredWhenTheListAppears)
{
    make(ListItem{"item 20", "item 20", {}});
    EXPECT_EQ(rowText(list, "item 20"), "item 20 [selected]");
    // Item 20's centre is at 20 × 30 + 15 = 615. Half the 200-pixel height puts the scroll at 515.
    EXPECT_EQ(scroll(), 20 * 30 + 15 - 100);
}

TEST_F(FlexibleListViewTest, HeadingsFollowTheDesktopSwitchingToDark)
{
    // Clears any appearance forced by earlier tests, so the headings follow the palette.
    Appearances::overrideForTesting(std::nullopt); // follow the palette, as the program does
    const QPalette original = QApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    makeList();
    QLabel* heading = list->headerRows().first();
    // The heading colour is the window text colour made translucent: alpha 128 on a light palette
    // and 140 on a dark one.
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(0, 0, 0, 128));

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    // The palette change reaches the heading through queued events, which must run before the
    // colour is read.
    QApplication::processEvents();
    EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(255, 255, 255, 140));
    // Puts the application palette back so later tests start from the same colours.
    QApplication::setPalette(original);
}
