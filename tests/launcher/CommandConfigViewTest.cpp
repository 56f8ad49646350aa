/*
 * Tests for the command Config page: which field each parameter gets, what the fields leave in
 * their cells, validation, argument collection, Submit and its scrolling, the Escape and Return
 * keys, and the page's layout and painting. Each test opens a page for a menu through the
 * fixture's open(makeMenu(...)), acts on the widgets found by parameter id, and then reads the
 * cells, the pushed pages in pages and the back count in backs. The helpers at the top look
 * widgets up through view.field and fail or return null when the field has another type. Tests
 * that compare colours first fix the light appearance and clear the override at their end.
 */
#include "support/Eventually.h"
#include "ConfigTestSupport.h"

#include "support/QtPrinters.h"

#include "launcher/TitleToggleStyle.h"
#include "launcher/WrappedCheckBox.h"
#include "launcher/WrappedRadioGroup.h"
#include "launcher/WrappedTextField.h"
#include "llm/Command.h"
#include "ui/AppTheme.h"
#include "ui/RadioGroup.h"
#include "ui/TextFields.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = CommandConfigView::FieldKind;

// Looks the cell up by parameter id. A parameter with no cell gets a shared default ViewModel, so
// a test reads no data instead of reading through a missing entry.
const ViewModel& cell(const CommandConfigView& view, const Param& param)
{
    // Static, so the returned reference stays valid after the function returns.
    static const ViewModel none;
    const auto it = view.vm().items.constFind(param.id);
    return it == view.vm().items.cend() ? none : *it;
}

// Returns null when the parameter's field is not a text field, so callers check the result before
// typing.
QLineEdit* lineEdit(const CommandConfigView& view, const Param& param)
{
    auto* field = qobject_cast<WrappedTextField*>(view.field(param.id));
    return field ? field->textField()->lineEdit() : nullptr;
}

// ASSERT_NE in a void helper returns from the helper only, so the calling test goes on after a
// failure here. The click is 5 pixels in from the item's left edge, half-way down.
void clickRadio(const CommandConfigView& view, const Param& param, int index)
{
    auto* field = qobject_cast<WrappedRadioGroup*>(view.field(param.id));
    ASSERT_NE(field, nullptr);
    QWidget* item = field->radioGroup()->itemView(index);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(5, item->height() / 2));
}

// Clicks the centre of the mark square rather than the title beside it.
void clickCheckBox(const CommandConfigView& view, const Param& param)
{
    auto* field = qobject_cast<WrappedCheckBox*>(view.field(param.id));
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field->toggle(), Qt::LeftButton, {}, field->toggle()->markRect().center());
}

// any_cast on a pointer yields null instead of throwing when the page's data holds another type,
// so a page without a command gives nullptr.
CommandPtr commandOf(const Page& page)
{
    const auto* command = std::any_cast<CommandPtr>(&page.data);
    return command ? *command : nullptr;
}

using CommandConfigViewTest = ConfigPageFixture;

// Which field each parameter gets: by exact type, and for texts by the number of choices.
TEST_F(CommandConfigViewTest, FieldByTypeAndChoices)
{
    // One table row: a trace name, the parameter and the field kind it must get.
    struct Case {
        const char* name;
        Param param;
        Kind kind;
    };
    // Boundaries: up to 100 choices give radio buttons and 101 give the picker. An empty choice
    // list still gives a text field, a bool ignores its choices, and type names match
    // case-sensitively, so "String", "Bool", "int" and "" get no field.
    const std::vector<Case> cases = {
        {"text without choices", makeParam("Topic", "string"), Kind::textField},
        {"empty choice list", makeParam("Topic", "string", false, QStringList()), Kind::textField},
        {"one choice", makeParam("Tone", "string", false, choices(1)), Kind::radioGroup},
        {"100 choices", makeParam("Tone", "string", false, choices(100)), Kind::radioGroup},
        {"101 choices", makeParam("Tone", "string", false, choices(101)), Kind::choicePicker},
        {"bool", makeParam("Formal", "bool"), Kind::checkBox},
        {"bool ignores choices", makeParam("Formal", "bool", false, choices(3)), Kind::checkBox},
        {"capital String", makeParam("Topic", "String"), Kind::none},
        {"capital Bool", makeParam("Formal", "Bool"), Kind::none},
        {"int", makeParam("Count", "int"), Kind::none},
        {"empty type", makeParam("Count", ""), Kind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The static classification and the widget the page actually builds must agree.
        EXPECT_EQ(CommandConfigView::fieldKind(c.param), c.kind);
        CommandConfigView& view = open(makeMenu({c.param}));
        QWidget* field = view.field(c.param.id);
        ASSERT_NE(field, nullptr);
        // The object name is "form_" followed by the parameter's UUID without braces, in upper
        // case.
        EXPECT_EQ(field->objectName(), QStringLiteral("form_") + c.param.id.toString(QUuid::WithoutBraces).toUpper());
        // Each cast succeeds only for its own kind, so at most one widget type matches and
        // Kind::none matches none of them.
        EXPECT_EQ(qobject_cast<WrappedTextField*>(field) != nullptr, c.kind == Kind::textField);
        EXPECT_EQ(qobject_cast<WrappedRadioGroup*>(field) != nullptr, c.kind == Kind::radioGroup);
        EXPECT_EQ(qobject_cast<QComboBox*>(field) != nullptr, c.kind == Kind::choicePicker);
        EXPECT_EQ(qobject_cast<WrappedCheckBox*>(field) != nullptr, c.kind == Kind::checkBox);
        if (c.kind == Kind::none) {
            // Even Kind::none gets a widget, but one of empty size, so only the name shows.
            EXPECT_TRUE(field->size().isEmpty()) << "no field, only the name in the label column";
        }
        ASSERT_NE(view.nameLabel(c.param.id), nullptr);
        EXPECT_EQ(view.nameLabel(c.param.id)->text(), c.param.name);
        // The radio group has exactly one item per choice: every index below the count has an
        // item, and the index equal to the count returns null.
        if (c.kind == Kind::radioGroup) {
            auto* group = qobject_cast<WrappedRadioGroup*>(field)->radioGroup();
            for (int i = 0; i < int(c.param.enums->size()); ++i)
                ASSERT_NE(group->itemView(i), nullptr);
            EXPECT_EQ(group->itemView(int(c.param.enums->size())), nullptr);
        }
    }
}

// What each field leaves in its cell after the user's changes.
TEST_F(CommandConfigViewTest, CellsMirrorTheFields)
{
    // Topic carries the default text Cats, which the field must not show.
    const Param topic = makeParam("Topic", "string", false, std::nullopt, QStringLiteral("Cats"));
    const Param spaces = makeParam("Spaces", "string");
    const Param tone = makeParam("Tone", "string", false, QStringList{"Casual", "Formal", "Friendly"});
    const Param ticked = makeParam("Ticked", "bool");
    const Param toggled = makeParam("Toggled", "bool");
    const Param untouched = makeParam("Untouched", "bool");
    CommandConfigView& view = open(makeMenu({topic, spaces, tone, ticked, toggled, untouched}));

    // Every field starts empty; a default value is never shown.
    for (const Param& p : {topic, spaces, tone, ticked, toggled, untouched}) {
        // A cell's key is the parameter's name, not its id.
        EXPECT_EQ(cell(view, p).key, p.name);
        EXPECT_FALSE(cell(view, p).hasData()) << p.name.toStdString();
    }
    ASSERT_NE(lineEdit(view, topic), nullptr);
    EXPECT_EQ(lineEdit(view, topic)->text(), QString());
    EXPECT_EQ(lineEdit(view, topic)->placeholderText(), QStringLiteral("Enter text here"));

    // Typed and deleted again: no value at all, not an empty text.
    QTest::keyClick(lineEdit(view, topic), Qt::Key_A);
    // A keyClick without Shift types a lower-case letter, so the cell holds "a".
    EXPECT_EQ(cell(view, topic).data, QVariant(QStringLiteral("a")));
    QTest::keyClick(lineEdit(view, topic), Qt::Key_Backspace);
    // Deleting the last character removes the value instead of leaving an empty string.
    EXPECT_FALSE(cell(view, topic).hasData());

    // Spaces are kept as typed.
    QTest::keyClicks(lineEdit(view, spaces), QStringLiteral("  "));
    EXPECT_EQ(cell(view, spaces).data, QVariant(QStringLiteral("  ")));

    // A radio button stores its choice's text; another choice replaces it.
    clickRadio(view, tone, 1);
    // Index 1 of Casual, Formal, Friendly is Formal.
    EXPECT_EQ(cell(view, tone).data, QVariant(QStringLiteral("Formal")));
    clickRadio(view, tone, 2);
    EXPECT_EQ(cell(view, tone).data, QVariant(QStringLiteral("Friendly")));

    // Ticked: true; ticked and cleared: false; never touched: nothing, although it shows off.
    clickCheckBox(view, ticked);
    EXPECT_EQ(cell(view, ticked).data, QVariant(true));
    clickCheckBox(view, toggled);
    clickCheckBox(view, toggled);
    // Two clicks leave false in the cell, which differs from never clicking.
    EXPECT_EQ(cell(view, toggled).data, QVariant(false));
    EXPECT_FALSE(cell(view, untouched).hasData());
    // The untouched box has no cell data and also shows unticked.
    EXPECT_FALSE(qobject_cast<WrappedCheckBox*>(view.field(untouched.id))->isOn());
}

// The check box shows its parameter's name beside the square, to the right of the name column,
// and its mark takes the accent colour when ticked.
TEST_F(CommandConfigViewTest, CheckBoxTitleAndMarkColour)
{
    // Fixed to light so the compared colours do not depend on the system appearance.
    Appearances::overrideForTesting(Appearance::light);
    const Param formal = makeParam("Formal", "bool", true);
    CommandConfigView& view = open(makeMenu({formal}));
    auto* box = qobject_cast<WrappedCheckBox*>(view.field(formal.id));
    ASSERT_NE(box, nullptr);
    TitleToggleStyle* toggle = box->toggle();
    EXPECT_EQ(toggle->text(), QStringLiteral("Formal"));
    // The box's left edge lies beyond the name label's right edge.
    EXPECT_GT(box->mapTo(&view, QPoint()).x(), view.nameLabel(formal.id)->mapTo(&view, QPoint()).x()
                                                    + view.nameLabel(formal.id)->width());
    // Unticked, the mark uses the secondary colour.
    EXPECT_EQ(toggle->markColor(), KitColor::secondary());
    clickCheckBox(view, formal);
    EXPECT_EQ(toggle->markColor(), NamedColor::themeColor());
    // The square is drawn in that colour.
    const QImage image = toggle->grab().toImage();
    // Samples a point 4 logical pixels up and to the left of the square's centre.
    const QPoint centre = toggle->markRect().center() + QPoint(-4, -4);
    // grab() returns device pixels, so logical coordinates are scaled by the ratio. At ratio 2 the
    // logical point (10, 10) reads pixel (20, 20).
    const qreal ratio = image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(int(centre.x() * ratio), int(centre.y() * ratio)).rgb(), NamedColor::themeColor().rgb());
    Appearances::overrideForTesting(std::nullopt);
}

TEST_F(CommandConfigViewTest, ValidationTable)
{
    // A and B are required, C is optional, and Stray is required but never gets a cell.
    const Param a = makeParam("A", "string", true);
    const Param b = makeParam("B", "bool", true);
    const Param c = makeParam("C", "string");
    const Param stray = makeParam("Stray", "string", true);
    const QList<Param> params{a, b, c, stray};
    // Builds cells for A, B and C only, so Stray never has a cell in any row.
    auto items = [&](QVariant av, QVariant bv, QVariant cv) {
        return QHash<QUuid, ViewModel>{{a.id, {a.name, av}}, {b.id, {b.name, bv}}, {c.id, {c.name, cv}}};
    };
    struct Case {
        const char* name;
        QHash<QUuid, ViewModel> items;
        std::optional<QString> firstInvalid;
    };
    // Outcomes: a single space passes, while an empty cell, an empty string and a required false
    // all fail. Optional C never fails. When A and B both fail, A is reported because it comes
    // first in params. With no cells at all nothing is reported, which shows that parameters
    // without a cell are skipped, Stray included.
    const std::vector<Case> cases = {
        {"all given", items(QStringLiteral("x"), true, QVariant()), std::nullopt},
        {"spaces pass", items(QStringLiteral(" "), true, QVariant()), std::nullopt},
        {"empty cell fails", items(QVariant(), true, QVariant()), QStringLiteral("A")},
        {"empty text fails", items(QString(""), true, QVariant()), QStringLiteral("A")},
        {"false fails", items(QStringLiteral("x"), false, QVariant()), QStringLiteral("B")},
        {"untouched box fails", items(QStringLiteral("x"), QVariant(), QStringLiteral("c")), QStringLiteral("B")},
        {"first in template order", items(QVariant(), false, QVariant()), QStringLiteral("A")},
        {"no cells: nothing to check", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Validation runs over the parameter list and the cells alone, without building a page.
        const CommandConfigView::Validation result = CommandConfigView::validateParams(params, c.items);
        EXPECT_EQ(result.isValid, !c.firstInvalid.has_value());
        ASSERT_EQ(result.firstInvalidParam.has_value(), c.firstInvalid.has_value());
        if (c.firstInvalid) {
            EXPECT_EQ(result.firstInvalidParam->name, *c.firstInvalid);
        }
    }
}

TEST_F(CommandConfigViewTest, CollectArgsTakesTextsAndBooleans)
{
    // The ids are random because collectArgs keys its result by the cell's name.
    const QHash<QUuid, ViewModel> items{
        {QUuid::createUuid(), {QStringLiteral("Topic"), QStringLiteral(" cats ")}},
        {QUuid::createUuid(), {QStringLiteral("Formal"), false}},
        {QUuid::createUuid(), {QStringLiteral("Short"), true}},
        {QUuid::createUuid(), {QStringLiteral("Empty"), QVariant()}},
        {QUuid::createUuid(), {QStringLiteral("Number"), 3}},
    };
    // Only texts and booleans are kept. The empty cell and the integer 3 are dropped, " cats "
    // keeps its spaces, and false is kept.
    const QVariantMap args = CommandConfigView::collectArgs(items);
    EXPECT_EQ(args, (QVariantMap{{QStringLiteral("Topic"), QStringLiteral(" cats ")},
                                 {QStringLiteral("Formal"), false},
                                 {QStringLiteral("Short"), true}}));
    // false stays a Bool rather than becoming text or a number.
    EXPECT_EQ(args.value(QStringLiteral("Formal")).typeId(), QMetaType::Bool);
}

// A failed Submit navigates nowhere and brings the first missing field, in template order, to
// the top of the form; the same failure later scrolls again.
TEST_F(CommandConfigViewTest, FailedSubmitScrollsFirstMissingFieldToTheTop)
{
    // Six optional notes, then the two required fields, then 14 more notes. The form becomes tall
    // enough to scroll, and the required fields start below the top.
    QList<Param> params;
    for (int i = 0; i < 6; ++i)
        params << makeParam(QStringLiteral("Note %1").arg(i), "string");
    const Param first = makeParam("First", "string", true);
    const Param second = makeParam("Second", "bool", true);
    params << first << second;
    for (int i = 6; i < 20; ++i)
        params << makeParam(QStringLiteral("Note %1").arg(i), "string");
    CommandConfigView& view = open(makeMenu(params));
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form must scroll for this test";
    // A field's top in viewport coordinates. 0 means the field sits at the top edge of the visible
    // area.
    auto fieldTop = [&](const Param& p) { return view.field(p.id)->mapTo(view.scrollArea()->viewport(), QPoint()).y(); };

    // Only the optional Note 0 is filled, so First is still missing.
    QTest::keyClicks(lineEdit(view, params[0]), QStringLiteral("filled"));
    view.submitButton()->click();
    EXPECT_TRUE(pages.empty());
    ASSERT_EQ(view.scrollToID(), first.id);
    // Polled with qWaitFor because the field reaches the top only after the click has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fieldTop(first) == 0; }, eventually::patienceMs)) << fieldTop(first);
    EXPECT_EQ(cell(view, params[0]).data, QVariant(QStringLiteral("filled"))) << "values stay";
    // Cleared again after a moment, so the next failure counts as a change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.scrollToID().has_value(); }, eventually::patienceMs));

    // Scrolling back to the top lets the second failure show that Submit scrolls again.
    bar->setValue(0);
    view.submitButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fieldTop(first) == 0; }, eventually::patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.scrollToID().has_value(); }, eventually::patienceMs));

    // The first one given: the next missing one in order.
    QTest::keyClicks(lineEdit(view, first), QStringLiteral(" "));
    bar->setValue(0);
    view.submitButton()->click();
    EXPECT_EQ(view.scrollToID(), second.id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fieldTop(second) == 0; }, eventually::patienceMs));
    EXPECT_TRUE(pages.empty());

    // Ticking makes Second true, which passes, so this Submit pushes exactly one page.
    clickCheckBox(view, second);
    view.submitButton()->click();
    EXPECT_EQ(pages.size(), 1u);
}

// A required parameter of a type the form has no field for can never be given.
TEST_F(CommandConfigViewTest, RequiredParameterWithoutFieldNeverPasses)
{
    const Param topic = makeParam("Topic", "string", true);
    // A required int has no field, so no input can give it a value.
    const Param count = makeParam("Count", "int", true);
    CommandConfigView& view = open(makeMenu({topic, count}));
    QTest::keyClicks(lineEdit(view, topic), QStringLiteral("cats"));
    view.submitButton()->click();
    EXPECT_TRUE(pages.empty());
    // The scroll target is the fieldless parameter itself.
    EXPECT_EQ(view.scrollToID(), count.id);
}

// Submit runs the menu's command with exactly the entered values and nothing of the home
// page's choices; every Submit makes a new command on a new Result page.
TEST_F(CommandConfigViewTest, SubmitBuildsTheCommandAndPushesAResultPage)
{
    // Tone is the sub-menu's parameter and stays unset. Language and Style carry defaults that
    // must not reach the arguments.
    const Param tone = makeParam("Tone", "string", false, QStringList{"Casual", "Formal"});
    const Param language = makeParam("Language", "string", false, std::nullopt, QStringLiteral("__Language__"));
    const Param audience = makeParam("Audience", "string", true);
    const Param shortAnswer = makeParam("Short", "bool");
    const Param emoji = makeParam("Emoji", "bool");
    const Param style = makeParam("Style", "string", false, std::nullopt, QStringLiteral("plain"));
    LauncherMenu menu = makeMenu({tone, language, audience, shortAnswer, emoji, style}, QStringLiteral("Rewrite"));
    // The sub-menu settings on the menu show what the command keeps: its sub-menu parameter name
    // but not its sub-menu list.
    menu.subMenuParamName = QStringLiteral("Tone");
    menu.subMenus = QStringList{"Casual", "Formal"};
    CommandConfigView& view = open(menu);

    QTest::keyClicks(lineEdit(view, audience), QStringLiteral("children"));
    QTest::keyClicks(lineEdit(view, language), QStringLiteral("German"));
    clickCheckBox(view, shortAnswer);
    // Clicked twice, Emoji ends as false and is still sent.
    clickCheckBox(view, emoji);
    clickCheckBox(view, emoji);
    view.submitButton()->click();

    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].id, Page::ID::Result);
    EXPECT_FALSE(pages[0].flag.has_value());
    const CommandPtr command = commandOf(pages[0]);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->name, QStringLiteral("Rewrite"));
    // The prompt template id is expected to be "rewrite".
    EXPECT_EQ(command->promptTemplate.id, QStringLiteral("rewrite"));
    EXPECT_FALSE(command->data.has_value());
    EXPECT_FALSE(command->customInstruction.has_value());
    EXPECT_EQ(command->subMenuParamName, std::optional<QString>(QStringLiteral("Tone")));
    EXPECT_FALSE(command->subMenus.has_value());
    EXPECT_FALSE(command->selectedSubmenu.has_value());
    EXPECT_FALSE(command->chosenLanguage.has_value());
    EXPECT_FALSE(command->chosenModel.has_value());
    // The sub-menu's parameter left empty is absent; the emptied box is false.
    EXPECT_EQ(command->args, (QVariantMap{{QStringLiteral("Audience"), QStringLiteral("children")},
                                          {QStringLiteral("Language"), QStringLiteral("German")},
                                          {QStringLiteral("Short"), true},
                                          {QStringLiteral("Emoji"), false}}));
    // The command's language comes out as the value typed into Language.
    EXPECT_EQ(command->language(), std::optional<QString>(QStringLiteral("German")));

    // Submitted again: a new command on a new page; the first command is unchanged.
    clickRadio(view, tone, 1);
    view.submitButton()->click();
    ASSERT_EQ(pages.size(), 2u);
    // Each Submit makes a new page and a new command.
    EXPECT_NE(pages[1].uuid, pages[0].uuid);
    const CommandPtr again = commandOf(pages[1]);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->uuid, command->uuid);
    EXPECT_EQ(again->args.value(QStringLiteral("Tone")), QVariant(QStringLiteral("Formal")));
    // The first command's arguments do not gain Tone afterwards.
    EXPECT_FALSE(command->args.contains(QStringLiteral("Tone")));
}

// Escape leaves the page whatever has the focus and builds nothing; Return means nothing.
TEST_F(CommandConfigViewTest, EscapeGoesBackAndReturnDoesNothing)
{
    const Param topic = makeParam("Topic", "string", false);
    CommandConfigView& view = open(makeMenu({topic}));
    // The key monitor is in place once the page is open.
    ASSERT_TRUE(view.hasEventMonitor());
    QLineEdit* edit = lineEdit(view, topic);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("cats"));

    // Return injected through the local monitors comes back non-null, which means it passed
    // through unswallowed.
    const platform::Event returnKey = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::returnKey);
    const std::optional<platform::Event> passed = desktop->eventMonitors().injectLocalEvent(returnKey);
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->keyCode, platform::keycode::returnKey);
    QTest::keyClick(edit, Qt::Key_Return);
    // Queued work is run before checking that nothing navigated.
    drainMainThread();
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(backs, 0);

    const platform::Event esc = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::escape);
    // A nullopt result means the monitor swallowed Escape.
    EXPECT_EQ(desktop->eventMonitors().injectLocalEvent(esc), std::nullopt);
    drainMainThread();
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(pages.empty());

    // Without a back action the key is still swallowed.
    page.reset();
    open(makeMenu({topic}), false);
    EXPECT_EQ(desktop->eventMonitors().injectLocalEvent(esc), std::nullopt);
    drainMainThread();
    // Escape is swallowed again, but with no back action backs stays at 1.
    EXPECT_EQ(backs, 1);
}

// The monitor is there only while the page is on screen.
TEST_F(CommandConfigViewTest, KeyMonitorFollowsThePageOnScreen)
{
    CommandConfigView& view = open(makeMenu({makeParam("Topic", "string")}));
    const platform::Event esc = platform::makeKeyEvent(platform::EventType::keyDown, platform::keycode::escape);
    // Hiding the page removes its monitor, so Escape passes through.
    view.hide();
    EXPECT_FALSE(view.hasEventMonitor());
    EXPECT_TRUE(desktop->eventMonitors().injectLocalEvent(esc).has_value());
    view.show();
    EXPECT_TRUE(view.hasEventMonitor());
    EXPECT_EQ(desktop->eventMonitors().injectLocalEvent(esc), std::nullopt);
    // Destroying the page lets Escape pass through again.
    page.reset();
    EXPECT_TRUE(desktop->eventMonitors().injectLocalEvent(esc).has_value()) << "removed with the page";
}

// More than 100 choices: the pop-up picker, whose choice is the parameter's value.
TEST_F(CommandConfigViewTest, PickerChoiceIsStoredAndSatisfiesARequiredParameter)
{
    // 150 choices, more than 100, so the field is the combo-box picker.
    const QStringList list = choices(150);
    const Param city = makeParam("City", "string", true, list);
    CommandConfigView& view = open(makeMenu({city}));
    auto* picker = qobject_cast<QComboBox*>(view.field(city.id));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->count(), 150);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Choice 1"));
    EXPECT_EQ(picker->itemText(149), QStringLiteral("Choice 150"));
    // With no choice shown the picker has index -1 and an empty text, so the required City fails
    // on Submit.
    EXPECT_EQ(picker->currentIndex(), -1) << "no choice shown at first";
    EXPECT_EQ(picker->currentText(), QString());

    view.submitButton()->click();
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(view.scrollToID(), city.id);

    // Chosen the way the pop-up chooses: by the user's pick in the list.
    picker->showPopup();
    QAbstractItemView* popup = picker->view();
    // Row 41 holds "Choice 42" because the choices are numbered from 1.
    popup->setCurrentIndex(picker->model()->index(41, 0));
    // Return in the pop-up commits the highlighted row and closes the pop-up.
    QTest::keyClick(popup, Qt::Key_Return);
    drainMainThread();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Choice 42"));
    EXPECT_EQ(cell(view, city).data, QVariant(QStringLiteral("Choice 42")));

    view.submitButton()->click();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(commandOf(pages[0])->args, (QVariantMap{{QStringLiteral("City"), QStringLiteral("Choice 42")}}));
}

// Header, names and the Submit button as the page shows them.
TEST_F(CommandConfigViewTest, LayoutAndTexts)
{
    Appearances::overrideForTesting(Appearance::light);
    const Param topic = makeParam("Topic", "string", true);
    const Param extra = makeParam("Extra", "string", false);
    CommandConfigView& view = open(makeMenu({topic, extra}, QStringLiteral("Write an <b>email</b>")));
    EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Write an <b>email</b>"));
    // Plain-text format shows the <b> tags literally instead of as bold.
    EXPECT_EQ(view.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.backButton()->toolTip(), QStringLiteral("Back"));
    EXPECT_EQ(view.submitButton()->text(), QStringLiteral("Submit"));
    EXPECT_EQ(view.submitButton()->size(), QSize(200, 36));
    // Header row 44 high under a 10-point inset; the form starts below it, 8 in from the sides.
    const QPoint backAt = view.backButton()->mapTo(&view, QPoint());
    EXPECT_GE(backAt.y(), 10);
    EXPECT_LE(backAt.y() + view.backButton()->height(), 54);
    // The scroll area starts at 54, below the header, 8 in from the left. Its width of 584 leaves
    // 8 on each side of a 600-wide page.
    EXPECT_EQ(view.scrollArea()->geometry(), QRect(8, 54, 584, 546));

    ASSERT_NE(view.requiredMarker(topic.id), nullptr);
    EXPECT_EQ(view.requiredMarker(topic.id)->text(), QStringLiteral("*"));
    // Only required parameters get a red asterisk. Name labels use the secondary colour.
    EXPECT_EQ(view.requiredMarker(topic.id)->palette().color(QPalette::WindowText), KitColor::red());
    EXPECT_EQ(view.requiredMarker(extra.id), nullptr);
    EXPECT_EQ(view.nameLabel(topic.id)->palette().color(QPalette::WindowText), KitColor::secondary());
    // Names on the left, fields in one column to their right, Submit under the fields.
    const int fieldLeft = view.field(topic.id)->mapTo(&view, QPoint()).x();
    EXPECT_EQ(view.field(extra.id)->mapTo(&view, QPoint()).x(), fieldLeft);
    EXPECT_EQ(view.submitButton()->mapTo(&view, QPoint()).x(), fieldLeft);
    EXPECT_GT(view.submitButton()->mapTo(&view, QPoint()).y(), view.field(extra.id)->mapTo(&view, QPoint()).y());
    // Name labels begin 8 for the scroll area's inset plus 16 inside the form.
    EXPECT_EQ(view.nameLabel(topic.id)->mapTo(&view, QPoint()).x(), 8 + 16);

    view.backButton()->click();
    EXPECT_EQ(backs, 1);
    Appearances::overrideForTesting(std::nullopt);
}

// The fields sit on the page's material: no plate of their own behind radio buttons or rows.
TEST_F(CommandConfigViewTest, FormShowsThePageMaterialBehindTheFields)
{
    Appearances::overrideForTesting(Appearance::light);
    const Param tone = makeParam("Tone", "string", false, QStringList{"A", "B"});
    CommandConfigView& view = open(makeMenu({tone}));
    const QImage image = view.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    auto at = [&](QPoint p) { return image.pixelColor(int(p.x() * ratio), int(p.y() * ratio)); };
    QWidget* field = view.field(tone.id);
    // A point 4 pixels in from the radio group's right edge, half-way down, beside the choices.
    const QPoint besideChoices = field->mapTo(&view, QPoint(field->width() - 4, field->height() / 2));
    // The page's own material is sampled near the bottom, at x 300 and y 590, where no field lies.
    const QColor material = at(QPoint(300, 590));
    EXPECT_EQ(at(besideChoices), material);
    // The header at y 30 shows the same material.
    EXPECT_EQ(at(QPoint(300, 30)), material) << "header";
    Appearances::overrideForTesting(std::nullopt);
}

} // namespace
