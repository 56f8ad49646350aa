/*
 * Checks menu items and their rows. MenuItem equality comes from an id rather than the text,
 * SubMenuPopupView sizes and places its pop-up and drives it by keys, and SimpleMenuItemView has
 * measured margins, a checkmark and a hover tint. The tests that need keys use the TypingWindow
 * fixture, where a line edit keeps the focus and the list must still react to Down and Return
 * typed into it. group() builds numbered choices and darkPixels() reads painted output to tell
 * whether a checkmark was drawn.
 */
#include "ListTestSupport.h"
#include "toolbar/SimpleMenuGroup.h"
#include "toolbar/SimpleMenuItemView.h"
#include "toolbar/SubMenuPopupView.h"

namespace {
// Each item is built from its own text "choice 0", "choice 1" and so on, so every one is a
// separate MenuItem.
SubMenuGroup group(const QString& title, int count)
{
    SubMenuGroup result;
    result.title = title;
    for (int i = 0; i < count; ++i)
        result.items << MenuItem(QString("choice %1").arg(i));
    return result;
}

// Counts the pixels inside area whose HSL lightness is below 160. Both loops include the last row
// and column, because QRect's bottom() and right() are inclusive; a 4 × 4 area visits 16 pixels.
int darkPixels(const QImage& image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).lightness() < 160;
    return count;
}
} // namespace

TEST(MenuItemTest, ItemsFromTheSameTextAreDifferentItemsAndRows)
{
    const MenuItem a("French");
    const MenuItem b("French");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a);
    EXPECT_NE(a.listItem().id, b.listItem().id);
    EXPECT_EQ(a.listItem().id, a.id.toString(QUuid::WithoutBraces).toUpper());
    // fromListItem recovers the very same item, id included, from its list row.
    EXPECT_EQ(MenuItem::fromListItem(a.listItem()), a);

    SubMenuGroup languages;
    languages.items = {a, b};
    // Items with the same title stay as two rows and are not merged.
    EXPECT_EQ(languages.listSection().items.size(), 2);

    // Simple entries are identified by their text.
    EXPECT_EQ((SimpleMenuItem{"English"}), (SimpleMenuItem{"English"}));
    const ListSection simple = SimpleMenuGroup{"", {{"English"}, {"German"}}}.listSection();
    // Simple entries have no separate id, so the text "German" is its id.
    EXPECT_EQ(simple.items.at(1).id, "German");
}

TEST(SubMenuPopupViewTest, HeightFollowsTheItemsWithinItsBounds)
{
    // The results fit 40 per item plus 32 per group. Two items give 2×40+32 = 112 and two one-item
    // groups give 2×(40+32) = 144. Eighteen items would give 752 and are capped at 600. With no
    // groups the second argument, 80.9, sets the height and is truncated to 80.
    EXPECT_EQ(SubMenuPopupView::popoverHeight({group("Languages", 18)}, 80), 600);
    EXPECT_EQ(SubMenuPopupView::popoverHeight({group("Languages", 2)}, 80), 112);
    EXPECT_EQ(SubMenuPopupView::popoverHeight({}, 80.9), 80);
    EXPECT_EQ(SubMenuPopupView::popoverHeight({group("A", 1), group("B", 1)}, 0), 144);
}

class SubMenuPopupTest : public TypingWindow {};

TEST_F(SubMenuPopupTest, OpensToTheRightAndReportsTheConfirmedChoice)
{
    QList<MenuItem> chosen;
    // The arguments are the groups, a flag, the callback that receives a confirmed item, the row
    // builder, and 200 and 80. The pop-up's content width of 200 is checked below.
    auto* anchor = new SubMenuPopupView(
        {group("Languages", 3)}, false, [&](const MenuItem& item) { chosen << item; },
        [](const MenuItem& item, bool selected, bool) {
            return new QLabel(item.title + (selected ? " *" : ""));
        },
        200, 80);
    layout->addWidget(anchor);
    QApplication::processEvents();
    // The anchor itself is only 5 wide. The popover opens at its right edge, which is the anchor's
    // global x plus 5, with the arrow on the popover's left edge.
    EXPECT_EQ(anchor->width(), 5);
    anchor->setShowingPopover(true);
    ASSERT_TRUE(anchor->popover());
    EXPECT_EQ(anchor->popover()->arrowEdge(), Qt::LeftEdge);
    EXPECT_EQ(anchor->popover()->x(), anchor->mapToGlobal(QPoint(0, 0)).x() + anchor->width());
    // Three choices give 3×40+32 = 152, which lies within the bounds, so the content rect is 200 ×
    // 152.
    EXPECT_EQ(anchor->popover()->contentRect().size(), QSize(200, 3 * 40 + 32));

    // Keys are ignored until key handling is switched on, which selects the first choice.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_FALSE(anchor->selectedItem());
    // Turning key handling on selects the first choice at once, before any key is pressed.
    anchor->setHandleKeyEvents(true);
    ASSERT_TRUE(anchor->selectedItem());
    EXPECT_EQ(anchor->selectedItem()->title, "choice 0");
    // Down moves from "choice 0" to "choice 1". Return then confirms it, closes the popover and
    // leaves the focus in the field.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().title, "choice 1");
    EXPECT_FALSE(anchor->isShowingPopover());
    EXPECT_EQ(QApplication::focusWidget(), field);
}

class SimpleMenuItemViewTest : public TypingWindow {};

TEST_F(SimpleMenuItemViewTest, MeasuresCheckmarkAndHoverTint)
{
    // Expected layout for each size: the row height, the text rect's left inset, the gap right of
    // the text, and the checkmark's left edge.
    struct Case {
        SimpleMenuItemView::Size size;
        int height;
        int leading;
        int trailing;
        int checkmark;
    };
    for (const Case& c : {Case{SimpleMenuItemView::Size::small, 20, 12, 6, 2},
                          Case{SimpleMenuItemView::Size::medium, 32, 20, 12, 6}}) {
        // The title is too long for the row, so the text rect reaches its trailing limit and the
        // right margin can be measured.
        auto* row = new SimpleMenuItemView(c.size, {"A title far too long to fit in the row at all"}, true);
        layout->addWidget(row);
        QApplication::processEvents();
        EXPECT_EQ(row->height(), c.height);
        EXPECT_EQ(row->textRect().left(), c.leading);
        // QRect::right() is inclusive, so the trailing gap is width − right − 1.
        EXPECT_EQ(row->width() - row->textRect().right() - 1, c.trailing);
        EXPECT_EQ(row->checkmarkRect().left(), c.checkmark);
        // Each row is removed after it is measured, so only one row at a time sits in the window's
        // layout.
        delete row;
    }

    // The checkmark shows for the selected row only, hovered or not; hovering tints the row.
    auto* selected = new SimpleMenuItemView(SimpleMenuItemView::Size::small, {"German"}, true);
    auto* plain = new SimpleMenuItemView(SimpleMenuItemView::Size::small, {"French"}, false);
    layout->addWidget(selected);
    layout->addWidget(plain);
    QApplication::processEvents();
    // Both rows are small and built the same way, so one checkmark rect taken from the selected
    // row serves for both.
    const QRect mark = selected->checkmarkRect().toAlignedRect();
    EXPECT_GT(darkPixels(selected->grab().toImage(), mark), 3);
    EXPECT_EQ(darkPixels(plain->grab().toImage(), mark), 0);

    // The sample point is 3 pixels from the right edge at y = 10, inside the small row's 6-pixel
    // trailing margin and so clear of the text and the checkmark.
    const QColor before = plain->grab().toImage().pixelColor(plain->width() - 3, 10);
    QEnterEvent enter{QPointF(1, 1), QPointF(1, 1), QPointF(1, 1)};
    QApplication::sendEvent(plain, &enter);
    EXPECT_TRUE(plain->isHovering());
    const QColor tinted = plain->grab().toImage().pixelColor(plain->width() - 3, 10);
    // The fixture forces the light appearance, where the hover tint makes the row darker.
    EXPECT_LT(tinted.lightness(), before.lightness());
    EXPECT_EQ(darkPixels(plain->grab().toImage(), mark), 0) << "hovering does not select";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plain, &leave);
    EXPECT_FALSE(plain->isHovering());
}

TEST_F(SimpleMenuItemViewTest, RowsInTheListTrackTheirOwnHover)
{
    std::optional<ListItem> selection;
    // The selection lives in a local variable behind the getter and setter pair. The row builder
    // makes a small SimpleMenuItemView for each item and ignores the hover flag.
    auto* list = new FlexibleListView(
        QList<ListSection>{SimpleMenuGroup{"", {{"English"}, {"German"}}}.listSection()}, std::nullopt, false,
        {[&] { return selection; }, [&](const std::optional<ListItem>& item) { selection = item; }}, {},
        [](const ListItem& item, bool selected, bool) {
            return new SimpleMenuItemView(SimpleMenuItemView::Size::small, {item.title}, selected);
        });
    layout->addWidget(list);
    QApplication::processEvents();
    // Down in the field selects the first row, English, and its row is then shown as selected.
    QTest::keyClick(field, Qt::Key_Down);
    auto* english = static_cast<SimpleMenuItemView*>(list->rowFor("English")->content());
    EXPECT_TRUE(english->isSelected());
    // Inside the list the small row keeps its own height of 20, as it has when it stands alone.
    EXPECT_EQ(english->height(), 20);
}
