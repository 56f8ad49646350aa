/*
 * Drives a RadioGroup with mouse clicks, keys and resizing. The fixture's optional `selected`
 * field is the group's binding: the getter reads it and the setter writes it, so tests both
 * observe and change the selection through it. `make` must run first in each test. It builds the
 * group with spacings 40 and 10, puts it in a shown window and waits until the window is exposed.
 * `button` and `marks` read the item views back, and `marks` stops at the first index where
 * `itemView` returns null.
 */
#include "support/Eventually.h"
#include "UiTestSupport.h"
#include "ui/RadioButton.h"
#include "ui/RadioGroup.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

class RadioGroupTest : public LightAppearance {
protected:
    void make(QStringList choices)
    {
        // The binding lambdas capture `this`. The fixture holds both `selected` and `window`, and
        // the group is laid out in `window`, so the field stays alive as long as the group.
        group = RadioGroup::make(
            choices, {[this] { return selected; }, [this](const std::optional<int>& index) { selected = index; }}, 40,
            10, [](const QString& text, int, bool isSelected) { return new RadioButton(isSelected, text); });
        layout = new QVBoxLayout(&window);
        layout->addWidget(group);
        window.resize(400, 200);
        window.show();
        // Waiting for exposure means clicks and sampled pixels reach a window that is actually on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, eventually::patienceMs));
        QApplication::processEvents();
    }
    RadioButton* button(int index) const { return static_cast<RadioButton*>(group->itemView(index)); }
    QList<bool> marks() const
    {
        QList<bool> result;
        for (int i = 0; group->itemView(i); ++i)
            result << button(i)->isSelected();
        return result;
    }

    QWidget window;
    QVBoxLayout* layout = nullptr;
    RadioGroup* group = nullptr;
    std::optional<int> selected;
};

TEST_F(RadioGroupTest, AClickSelectsAndAClickNeverClears)
{
    make({"Formal", "Casual", "Friendly", "Concise"});
    EXPECT_EQ(marks(), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(button(0)->markColor(), KitColor::secondary());

    // The click lands 4 px from the left at mid height, which is on the mark side of the button.
    QTest::mouseClick(button(2), Qt::LeftButton, {}, QPoint(4, button(2)->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(marks(), (QList<bool>{false, false, true, false}));
    EXPECT_EQ(button(2)->markColor(), NamedColor::themeColor());
    // The mark is drawn in the accent colour.
    const QRect mark = button(2)->markRect();
    EXPECT_TRUE(near(sample(button(2), mark.center()), NamedColor::themeColor(), 40));

    // A click on the label (not the mark) counts too; clicking the selected choice keeps it.
    QLabel* label = static_cast<QLabel*>(button(1)->label());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(selected, 1);
    // Clicking the choice that is already selected leaves it selected; nothing clears it.
    QTest::mouseClick(button(1), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(selected, 1);
}

TEST_F(RadioGroupTest, KeysMoveAndSelectLikeARadioGroup)
{
    make({"A", "B", "C"});
    group->setFocus();
    EXPECT_EQ(group->focusIndex(), 0);
    // With no selection, focus starts on the first choice and Space selects it. Right and Down
    // then each move and select: 0 → 1 → 2.
    QTest::keyClick(group, Qt::Key_Space);
    EXPECT_EQ(selected, 0);
    QTest::keyClick(group, Qt::Key_Right);
    QTest::keyClick(group, Qt::Key_Down);
    EXPECT_EQ(selected, 2);
    QTest::keyClick(group, Qt::Key_Right);
    EXPECT_EQ(selected, 2) << "the end holds";
    QTest::keyClick(group, Qt::Key_Up);
    EXPECT_EQ(selected, 1);
    QTest::keyClick(group, Qt::Key_Left);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(marks(), (QList<bool>{true, false, false}));

    // Tabbing back in lands on the selected choice.
    selected = 2;
    group->reload();
    // Focus is moved away first, so that the tab focus that follows counts as entering the group.
    window.setFocus();
    group->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(group->focusIndex(), 2);
}

TEST_F(RadioGroupTest, ChoicesWrapWithTheGivenSpacings)
{
    make({"One", "Two", "Three", "Four", "Five", "Six", "Seven"});
    // The stretch keeps the group at the height its layout asks for, so the height checks below
    // are meaningful.
    layout->addStretch();
    // 220 is too narrow for seven choices spaced 40 apart, so at least one choice wraps.
    window.resize(220, 300);
    QApplication::processEvents();
    const QRect first = group->itemView(0)->geometry();
    const QRect second = group->itemView(1)->geometry();
    // `right()` is inclusive, hence the −1: for example, a right edge of 59 and a next left edge
    // of 100 leave a gap of 40.
    EXPECT_EQ(second.left() - first.right() - 1, 40);
    // The next row starts 10 below the first.
    QWidget* wrapped = nullptr;
    for (int i = 1; group->itemView(i); ++i)
        if (group->itemView(i)->y() > first.y()) {
            wrapped = group->itemView(i);
            break;
        }
    ASSERT_TRUE(wrapped);
    // The same inclusive-edge rule gives the vertical gap between the first row and the wrapped
    // one.
    EXPECT_EQ(wrapped->y() - first.bottom() - 1, 10);
    EXPECT_EQ(wrapped->x(), first.x());
    // The group is as tall as its rows at its width: the last row shows in full.
    QWidget* last = group->itemView(6);
    EXPECT_EQ(group->height(), group->heightForWidth(group->width()));
    EXPECT_GE(group->height(), last->geometry().bottom() + 1);
}

TEST_F(RadioGroupTest, AnOutOfRangeSelectionShowsNothingAndEmptyDataShowsAnEmptyArea)
{
    // The index 9 is set before `make`, so the group reads a selection beyond its two choices when
    // it is built.
    selected = 9;
    make({"A", "B"});
    EXPECT_EQ(marks(), (QList<bool>{false, false}));
    // This form of the constructor takes a count, here 0, and a builder that gets only the index
    // and the selected state.
    RadioGroup empty(0, Binding<std::optional<int>>::stored(std::nullopt), 40, 10,
                     [](int, bool) { return new QWidget; });
    EXPECT_EQ(empty.itemView(0), nullptr);
    EXPECT_EQ(empty.heightForWidth(300), 0);
}
