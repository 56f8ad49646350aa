#include "support/Eventually.h"
#include "ContextStripFixture.h"

#include "launcher/ContextChipView.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherView.h"
#include "launcher/SelectedTextView.h"
#include "launcher/WindowPreviewView.h"
#include "support/QtPrinters.h"
#include "ui/PageTabView.h"
#include "ui/SystemSymbol.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The focused control of the page: records every key that reaches it.
class KeySink : public QWidget {
public:
    KeySink() { setFocusPolicy(Qt::StrongFocus); }
    QList<QPair<int, Qt::KeyboardModifiers>> received;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Alt:
        case Qt::Key_Shift:
        case Qt::Key_Control:
            return;
        default:
            received.append({event->key(), event->modifiers()});
        }
    }
};

class LauncherContextViewTest : public ContextStripFixture {
protected:
    void TearDown() override
    {
        host.reset();
        ContextStripFixture::TearDown();
    }

    LauncherContextView& makeStrip(bool show = true)
    {
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        sink = new KeySink;
        layout->addWidget(sink);
        strip = new LauncherContextView(*panelManager,
                                        Binding<ContextItemPtr>{[this] { return chosen; },
                                                                [this](const ContextItemPtr& item) {
                                                                    chosen = item;
                                                                    ++writes;
                                                                }});
        layout->addWidget(strip);
        layout->addStretch();
        host->resize(560, 320);
        if (show)
            showPanel();
        return *strip;
    }
    // Shows the panel and lets what the strip reads in the background (the front field's text)
    // come in.
    void showPanel()
    {
        host->show();
        panelManager->setPresent(true);
        QApplication::processEvents();
        settleAccessibility();
    }
    void hidePanel()
    {
        panelManager->setPresent(false);
        host->hide();
        QApplication::processEvents();
    }

    QStringList chipLabels() const
    {
        QStringList labels;
        for (ContextChipView* chip : strip->chips())
            labels << ContextChipView::label(*chip->item());
        return labels;
    }
    QList<int> selectedChips() const
    {
        QList<int> selected;
        for (ContextChipView* chip : strip->chips()) {
            if (chip->isSelected())
                selected << chip->index();
        }
        return selected;
    }
    // Types the key with the focus on the page's control; true when it reached that control.
    bool passesOn(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::AltModifier)
    {
        const qsizetype before = sink->received.size();
        QTest::keyClick(sink, key, modifiers);
        return sink->received.size() > before;
    }
    // The chosen chip, the Home page's context and the preview agree.
    void expectChosen(int index)
    {
        ASSERT_LT(index, strip->contextItems().size());
        EXPECT_EQ(strip->selectedIndex(), index);
        EXPECT_EQ(selectedChips(), QList<int>{index});
        EXPECT_EQ(chosen, strip->contextItems().at(index));
        EXPECT_EQ(strip->previewArea()->selectionIndex(), index);
    }

    std::unique_ptr<QWidget> host;
    KeySink* sink = nullptr;
    LauncherContextView* strip = nullptr;
    ContextItemPtr chosen;
    int writes = 0;
};

TEST(ContextChipLabelTest, LabelAndSymbolPerKindOfItem)
{
    const struct {
        ContextType type;
        std::optional<QString> image;
        std::optional<QString> appName;
        QString label;
        QString symbol;
    } cases[] = {
        {ContextType::none, QStringLiteral("laptopcomputer.slash"), std::nullopt, QStringLiteral("None"),
         QStringLiteral("laptopcomputer.slash")},
        {ContextType::selectedText, QStringLiteral("selection.pin.in.out"), std::nullopt,
         QStringLiteral("Selected Text"), QStringLiteral("selection.pin.in.out")},
        {ContextType::clipboard, QStringLiteral("list.clipboard"), QStringLiteral("Ignored"),
         QStringLiteral("Clipboard"), QStringLiteral("list.clipboard")},
        {ContextType::webpage, std::nullopt, std::nullopt, QStringLiteral("Webpage"),
         QStringLiteral("questionmark.app")},
        {ContextType::window, std::nullopt, QStringLiteral("Text Editor"), QStringLiteral("Text Editor"),
         QStringLiteral("questionmark.app")},
        {ContextType::window, std::nullopt, std::nullopt, QStringLiteral("Window"), QStringLiteral("questionmark.app")},
        {ContextType::window, std::nullopt, QString(), QStringLiteral("Window"), QStringLiteral("questionmark.app")},
    };
    for (const auto& c : cases) {
        const ContextItem item(c.type, c.image, QImage(), std::nullopt, QStringLiteral("text"), c.appName);
        EXPECT_EQ(ContextChipView::label(item), c.label);
        EXPECT_EQ(ContextChipView::symbolName(item), c.symbol);
        // Every symbol a chip can ask for is drawable.
        EXPECT_FALSE(SystemSymbol::pixmap(c.symbol, QSize(12, 12), Qt::black).isNull()) << c.symbol.toStdString();
    }
}

TEST_F(LauncherContextViewTest, ShowsTheManagersItemsAndChoosesTheLastActivatedKind)
{
    frontField(QStringLiteral("milk and eggs"));
    copy(QStringLiteral("copied words"));
    select(QStringLiteral("selected words"));
    makeStrip();

    EXPECT_EQ(chipLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Selected Text"),
                                         QStringLiteral("Clipboard"), QStringLiteral("Notes")}));
    EXPECT_FALSE(strip->chips().at(3)->item()->nsImage().isNull()); // the application's icon
    expectChosen(1);
    EXPECT_EQ(writes, 1);
    auto* card = qobject_cast<SelectedTextView*>(strip->preview());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->item(), strip->contextItems().at(1));

    // Chips sit in one row, left to right in list order, all of the strip's height.
    for (int i = 1; i < strip->chips().size(); ++i)
        EXPECT_EQ(strip->chips().at(i)->x(), strip->chips().at(i - 1)->geometry().right() + 1);
    EXPECT_EQ(strip->chips().first()->x(), 0);
}

TEST_F(LauncherContextViewTest, WithoutAnyContextNoneIsChosenAndThereIsNoPreview)
{
    makeStrip();
    EXPECT_EQ(chipLabels(), QStringList{QStringLiteral("None")});
    expectChosen(0);
    EXPECT_EQ(chosen, ContextItem::none());
    EXPECT_EQ(strip->preview(), nullptr);
    ASSERT_NE(strip->previewArea()->currentPage(), nullptr);
    EXPECT_EQ(strip->previewArea()->currentPage()->height(), 0);
}

TEST_F(LauncherContextViewTest, ChosenChipIsPressedIn)
{
    copy(QStringLiteral("copied"));
    makeStrip();
    ContextChipView* on = strip->chips().at(1);
    ContextChipView* off = strip->chips().at(0);
    ASSERT_TRUE(on->isSelected());
    ASSERT_FALSE(off->isSelected());
    const QImage shot = host->grab().toImage();
    // Below the label, in the middle of the plate.
    auto at = [&](ContextChipView* chip) {
        return shot.pixelColor(chip->mapTo(host.get(), QPoint(chip->width() / 2, chip->height() - 3)));
    };
    const QColor background = host->palette().color(QPalette::Window);
    EXPECT_EQ(at(off), background);
    EXPECT_NE(at(on), background);
    EXPECT_LT(qGray(at(on).rgb()), qGray(background.rgb())); // a light grey wash
}

TEST_F(LauncherContextViewTest, ClickingAChipChoosesIt)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    makeStrip();
    expectChosen(1);
    QTest::mouseClick(strip->chips().at(2), Qt::LeftButton, {}, strip->chips().at(2)->rect().center());
    expectChosen(2);
    EXPECT_NE(strip->preview(), nullptr);
    QTest::mouseClick(strip->chips().at(0), Qt::LeftButton, {}, strip->chips().at(0)->rect().center());
    expectChosen(0);
    EXPECT_EQ(strip->preview(), nullptr);
}

TEST_F(LauncherContextViewTest, AltDigitChoosesAChipAndOtherDigitsPassOn)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    makeStrip();
    ASSERT_EQ(strip->contextItems().size(), 3);
    expectChosen(1);

    EXPECT_FALSE(passesOn(Qt::Key_3));
    expectChosen(2);
    EXPECT_FALSE(passesOn(Qt::Key_1));
    expectChosen(0);
    const int writesBefore = writes;

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* what;
    } passing[] = {
        {Qt::Key_4, Qt::AltModifier, "past the last chip"},
        {Qt::Key_0, Qt::AltModifier, "zero"},
        {Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, "a keypad digit"},
        {Qt::Key_2, Qt::NoModifier, "a digit without Alt"},
        {Qt::Key_2, Qt::ControlModifier, "a digit with Ctrl"},
        {Qt::Key_A, Qt::AltModifier, "another key"},
    };
    for (const auto& c : passing) {
        EXPECT_TRUE(passesOn(c.key, c.modifiers)) << c.what;
        expectChosen(0);
    }
    EXPECT_EQ(writes, writesBefore);
    // Alt with other modifiers still counts.
    EXPECT_FALSE(passesOn(Qt::Key_2, Qt::AltModifier | Qt::ControlModifier));
    expectChosen(1);
}

// Alt+digit goes by the key's place in the main row (its X key code), not by what it types:
// the French layout types & é " ' ( there, and Shift gives the digits or, on a US layout,
// ! @ #. Key presses as the desktop delivers them, with their native scan codes.
TEST_F(LauncherContextViewTest, AltDigitGoesByTheKeysPlaceOnAnyLayout)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    makeStrip();
    ASSERT_EQ(strip->contextItems().size(), 3);
    struct Case {
        const char* what;
        Qt::Key key;
        const char* text;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        std::optional<int> chosen; // none: the key passes on
    };
    const Case cases[] = {
        {"French: the second key types é", Qt::Key_Eacute, "\u00e9", 11, Qt::AltModifier, 1},
        {"French: the third key types \"", Qt::Key_QuoteDbl, "\"", 12, Qt::AltModifier, 2},
        {"French with Shift: the first key types 1", Qt::Key_1, "1", 10, Qt::AltModifier | Qt::ShiftModifier, 0},
        {"US with Shift: the second key types @", Qt::Key_At, "@", 11, Qt::AltModifier | Qt::ShiftModifier, 1},
        {"French: the fifth key, past the last chip", Qt::Key_ParenLeft, "(", 14, Qt::AltModifier, std::nullopt},
        {"French: the tenth key types à (0)", Qt::Key_Agrave, "\u00e0", 19, Qt::AltModifier, std::nullopt},
        {"the keypad's 2", Qt::Key_2, "2", 88, Qt::AltModifier | Qt::KeypadModifier, std::nullopt},
        {"French: é without Alt is typing", Qt::Key_Eacute, "\u00e9", 11, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strip->setSelectedIndex(0);
        QApplication::processEvents();
        const qsizetype before = sink->received.size();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0, QString::fromUtf8(c.text));
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.scanCode, 0, 0, QString::fromUtf8(c.text));
        QApplication::sendEvent(sink, &press);
        QApplication::sendEvent(sink, &release);
        QApplication::processEvents();
        EXPECT_EQ(sink->received.size() > before, !c.chosen.has_value());
        expectChosen(c.chosen.value_or(0));
    }
}

TEST_F(LauncherContextViewTest, AltArrowsStepAndWrap)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    makeStrip();
    expectChosen(1);
    EXPECT_FALSE(passesOn(Qt::Key_Right));
    expectChosen(2);
    EXPECT_FALSE(passesOn(Qt::Key_Right)); // last → first
    expectChosen(0);
    EXPECT_FALSE(passesOn(Qt::Key_Left)); // first → last
    expectChosen(2);
    EXPECT_FALSE(passesOn(Qt::Key_Left));
    expectChosen(1);

    EXPECT_TRUE(passesOn(Qt::Key_Right, Qt::NoModifier));
    EXPECT_TRUE(passesOn(Qt::Key_Left, Qt::ShiftModifier));
    expectChosen(1);
}

TEST_F(LauncherContextViewTest, HoldingAltShowsNumberBadges)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    makeStrip();
    auto badges = [this] {
        QStringList shown;
        for (ContextChipView* chip : strip->chips()) {
            if (chip->isBadgeShown())
                shown << chip->badgeText();
        }
        return shown;
    };
    EXPECT_TRUE(badges().isEmpty());
    QTest::keyPress(sink, Qt::Key_Alt);
    EXPECT_TRUE(strip->isOptionKeyPressed());
    EXPECT_EQ(badges(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The badge sits over the chip's trailing end, 8 points in.
    ContextChipView* chip = strip->chips().at(1);
    EXPECT_EQ(chip->badgeRect(), QRectF(chip->width() - 24, (chip->height() - 16) / 2.0, 16, 16));

    QTest::keyRelease(sink, Qt::Key_Alt);
    EXPECT_FALSE(strip->isOptionKeyPressed());
    EXPECT_TRUE(badges().isEmpty());

    // A key that carries Alt tells the same, even when the Alt press itself went elsewhere.
    QTest::keyPress(sink, Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(badges().size(), 3);
    QTest::keyRelease(sink, Qt::Key_Z, Qt::NoModifier);
    EXPECT_TRUE(badges().isEmpty());

    // Badges go when the panel does, even without a release of Alt.
    QTest::keyPress(sink, Qt::Key_Alt);
    hidePanel();
    EXPECT_FALSE(strip->isOptionKeyPressed());
    EXPECT_TRUE(badges().isEmpty());
}

TEST_F(LauncherContextViewTest, KeysWorkOnlyWhileTheStripIsOnTheHomePageOfAShownPanel)
{
    copy(QStringLiteral("copied"));
    makeStrip(false);
    EXPECT_FALSE(strip->isViewEventMonitorInstalled());
    EXPECT_TRUE(strip->contextItems().isEmpty()); // nothing read before it is shown
    showPanel();
    EXPECT_TRUE(strip->isViewEventMonitorInstalled());
    expectChosen(1);

    // Another page on top: the keys are the page's.
    panelManager->naviState().navigate(Page(Page::ID::Config));
    QApplication::processEvents();
    EXPECT_FALSE(strip->isViewEventMonitorInstalled());
    EXPECT_TRUE(passesOn(Qt::Key_1));
    expectChosen(1);
    panelManager->naviState().popToRoot();
    QApplication::processEvents();
    EXPECT_TRUE(strip->isViewEventMonitorInstalled());
    EXPECT_FALSE(passesOn(Qt::Key_1));
    expectChosen(0);

    // The panel gone: other windows of the program keep their keys.
    hidePanel();
    EXPECT_FALSE(strip->isViewEventMonitorInstalled());
    QWidget other;
    auto* otherSink = new KeySink;
    (new QVBoxLayout(&other))->addWidget(otherSink);
    other.show();
    QTest::keyClick(otherSink, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(otherSink->received.size(), 1);

    // The strip hidden inside a shown panel (the page switched away) takes no keys either.
    showPanel();
    EXPECT_TRUE(strip->isViewEventMonitorInstalled());
    strip->hide();
    EXPECT_FALSE(strip->isViewEventMonitorInstalled());
    strip->show();
    EXPECT_TRUE(strip->isViewEventMonitorInstalled());
}

TEST_F(LauncherContextViewTest, EachShowingOfThePanelTakesOneNewSnapshot)
{
    select(QStringLiteral("selected"));
    makeStrip();
    EXPECT_EQ(chipLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Selected Text")}));
    // One read of the manager: each new item is sent for classification once.
    EXPECT_EQ(requests.size(), 1);
    EXPECT_FALSE(passesOn(Qt::Key_1));
    expectChosen(0);

    // New context while the panel is open is not shown yet.
    copy(QStringLiteral("copied later"));
    QApplication::processEvents();
    EXPECT_EQ(strip->contextItems().size(), 2);

    hidePanel();
    EXPECT_EQ(strip->contextItems().size(), 2); // hiding reads nothing
    showPanel();
    EXPECT_EQ(chipLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Selected Text"),
                                         QStringLiteral("Clipboard")}));
    // The choice follows the last activated kind again, not the previous pick.
    expectChosen(2);
    EXPECT_EQ(requests.size(), 2 + 1); // the pending selection again, and the clipboard

    // Returning from another page is no new showing.
    panelManager->naviState().navigate(Page(Page::ID::Result));
    QApplication::processEvents();
    strip->hide();
    strip->show();
    panelManager->naviState().popToRoot();
    QApplication::processEvents();
    EXPECT_EQ(requests.size(), 3);
    expectChosen(2);
}

// The front field's text is read in the background when the panel is shown: the strip does not
// wait for the field's application, and takes the window item in when the answer comes. Until
// the user chooses, the choice follows the kind touched last, as at the showing.
struct WindowArrivalCase {
    const char* name;
    bool userChoosesFirst;
    int chosenAfter;
};

void PrintTo(const WindowArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowItemArrives : public LauncherContextViewTest, public testing::WithParamInterface<WindowArrivalCase> {};

TEST_P(WindowItemArrives, WhenTheFieldIsRead)
{
    const WindowArrivalCase& c = GetParam();
    select(QStringLiteral("selected"));
    frontField(QStringLiteral(" "));
    ASSERT_TRUE(windowMonitor->focusedWidget());
    const platform::Element field = *windowMonitor->focusedWidget();
    // The user types in the field and clicks in it, which drops the selection; the application
    // is slow to answer meanwhile.
    desktop->accessibility().setApplicationHangs(1500, true);
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral("typed")));
    select(QStringLiteral(" "));

    makeStrip();
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);
    ASSERT_EQ(strip->contextItems().size(), 2);
    expectChosen(0);
    if (c.userChoosesFirst) {
        EXPECT_FALSE(passesOn(Qt::Key_2));
    }
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(strip->contextItems().size(), 2);

    desktop->accessibility().setApplicationHangs(1500, false);
    settleAccessibility();
    ASSERT_EQ(strip->contextItems().size(), 3);
    const ContextItemPtr window = strip->contextItems().at(2);
    EXPECT_EQ(window->type(), ContextType::window);
    EXPECT_EQ(window->content(), QStringLiteral("typed"));
    EXPECT_EQ(chipLabels().size(), 3);
    expectChosen(c.chosenAfter);
    // The new item is sent for classification like those of the showing.
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const Request& request) { return request.text == QStringLiteral("typed"); }));
    EXPECT_EQ(desktop->accessibility().callsWhileHung(), 0);

    // Gone again by a later read while the panel is shown: the strip lets it go.
    desktop->accessibility().setAttribute(field, QStringLiteral("AXValue"), platform::Value(QStringLiteral("")));
    contextManager->contextItems();
    settleAccessibility();
    ASSERT_EQ(strip->contextItems().size(), 2);
    expectChosen(strip->selectedIndex());
}

INSTANTIATE_TEST_SUITE_P(LauncherContextViewTest, WindowItemArrives,
                         testing::Values(WindowArrivalCase{"NotChosenYet", false, 2},
                                         WindowArrivalCase{"ChosenByTheUser", true, 1}),
                         [](const testing::TestParamInfo<WindowArrivalCase>& info) {
                             return std::string(info.param.name);
                         });

// The hot key pressed right after the keys that select: the panel comes up before the
// selection's read has answered (or before the browser has shown the whole selection). The
// selection that comes in while the panel is shown is the one it was called for: its chip
// comes in, or takes the place of the older one, and is chosen unless the user chose already.
struct SelectionArrivalCase {
    const char* name;
    const char* before;  // the selection known at the showing ("": none)
    bool userChoosesFirst;
    int chosenAfter;
};

void PrintTo(const SelectionArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionArrives : public LauncherContextViewTest,
                         public testing::WithParamInterface<SelectionArrivalCase> {};

TEST_P(SelectionArrives, WhileThePanelIsShown)
{
    const SelectionArrivalCase& c = GetParam();
    frontField(QStringLiteral("india juliet kilo lima"));
    if (*c.before)
        select(QString::fromLatin1(c.before));
    makeStrip();
    const int windowAt = *c.before ? 2 : 1;
    ASSERT_EQ(strip->contextItems().size(), windowAt + 1);
    ASSERT_EQ(strip->contextItems().at(windowAt)->type(), ContextType::window);
    if (c.userChoosesFirst) {
        EXPECT_FALSE(passesOn(Qt::Key_1)); // "None"
    }
    const int writesBefore = writes;

    select(QStringLiteral("india"));
    QApplication::processEvents();
    EXPECT_EQ(chipLabels(), (QStringList{QStringLiteral("None"), QStringLiteral("Selected Text"),
                                         QStringLiteral("Notes")}));
    const ContextItemPtr selected = strip->contextItems().at(1);
    EXPECT_EQ(selected->type(), ContextType::selectedText);
    EXPECT_EQ(selected->content(), QStringLiteral("india"));
    expectChosen(c.chosenAfter);
    EXPECT_EQ(writes > writesBefore, !c.userChoosesFirst);
    // Sent for classification like the items of the showing.
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const Request& request) { return request.text == QStringLiteral("india"); }));

    // Hidden, the strip keeps its snapshot until the next showing.
    hidePanel();
    select(QStringLiteral("juliet"));
    QApplication::processEvents();
    EXPECT_EQ(strip->contextItems().at(1)->content(), QStringLiteral("india"));
}

INSTANTIATE_TEST_SUITE_P(LauncherContextViewTest, SelectionArrives,
                         testing::Values(SelectionArrivalCase{"NoneBefore", "", false, 1},
                                         SelectionArrivalCase{"AnOlderOneBefore", "older", false, 1},
                                         SelectionArrivalCase{"ChosenByTheUser", "older", true, 0}),
                         [](const testing::TestParamInfo<SelectionArrivalCase>& info) {
                             return std::string(info.param.name);
                         });

// Text another application copied before the strip's first load: the clipboard is made at that
// load and its owner answers a moment later, once the panel is up. The text is the clipboard's
// at the showing, so its chip comes in and, as the kind touched last, is chosen unless the user
// chose already. An owner that never answers leaves the strip as it was; an answer that comes
// while the panel is hidden waits for the next showing.
struct ClipboardArrivalCase {
    const char* name;
    const char* selected; // the selection known at the showing ("": none)
    bool userChoosesFirst;
    bool answered; // else the read ends without text, as for an owner that stays silent
    bool hiddenBeforeTheAnswer;
    QStringList chipsAfter;
    int chosenAfter;
};

void PrintTo(const ClipboardArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClipboardTextArrives : public LauncherContextViewTest,
                             public testing::WithParamInterface<ClipboardArrivalCase> {};

TEST_P(ClipboardTextArrives, AfterTheFirstShowing)
{
    const ClipboardArrivalCase& c = GetParam();
    if (*c.selected)
        select(QString::fromLatin1(c.selected));
    desktop->pasteboard().setString(QStringLiteral("  copied before the start \n"));
    desktop->pasteboard().setHoldsAnswers(true);
    makeContextManager();
    makeStrip();
    ASSERT_EQ(desktop->pasteboard().heldReadCount(), 1);
    EXPECT_EQ(desktop->pasteboard().readsWhileHeld(), 0) << "the showing waited for the clipboard's owner";
    const QStringList before = chipLabels();
    EXPECT_FALSE(before.contains(QStringLiteral("Clipboard")));
    expectChosen(0);
    if (c.userChoosesFirst) {
        EXPECT_FALSE(passesOn(Qt::Key_1)); // "None"
    }
    if (c.hiddenBeforeTheAnswer)
        hidePanel();
    const qsizetype requestsBefore = requests.size();

    if (c.answered)
        desktop->pasteboard().answerHeldRead(0);
    else
        desktop->pasteboard().silenceHeldRead(0);
    QApplication::processEvents();
    if (c.hiddenBeforeTheAnswer) {
        EXPECT_EQ(chipLabels(), before) << "hidden, the strip keeps its snapshot";
        showPanel();
    }
    EXPECT_EQ(chipLabels(), c.chipsAfter);
    expectChosen(c.chosenAfter);
    const qsizetype at = c.chipsAfter.indexOf(QStringLiteral("Clipboard"));
    if (at >= 0) {
        EXPECT_EQ(strip->contextItems().at(at)->content(), QStringLiteral("copied before the start"));
        // Sent for classification like the items of the showing.
        EXPECT_TRUE(std::any_of(requests.cbegin() + requestsBefore, requests.cend(), [](const Request& request) {
            return request.text == QStringLiteral("copied before the start");
        }));
    }

    // Later copies wait for the next showing, as any new context does.
    if (!c.hiddenBeforeTheAnswer) {
        desktop->pasteboard().setHoldsAnswers(false);
        copy(QStringLiteral("copied while shown"));
        QApplication::processEvents();
        EXPECT_EQ(chipLabels(), c.chipsAfter);
        for (const ContextItemPtr& item : strip->contextItems())
            EXPECT_NE(item->content(), QStringLiteral("copied while shown"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LauncherContextViewTest, ClipboardTextArrives,
    testing::Values(
        ClipboardArrivalCase{"NothingElse", "", false, true, false, {"None", "Clipboard"}, 1},
        ClipboardArrivalCase{"BehindASelection", "selected", false, true, false,
                             {"None", "Selected Text", "Clipboard"}, 2},
        ClipboardArrivalCase{"ChosenByTheUser", "", true, true, false, {"None", "Clipboard"}, 0},
        ClipboardArrivalCase{"SilentOwner", "", false, false, false, {"None"}, 0},
        ClipboardArrivalCase{"HiddenBeforeTheAnswer", "", false, true, true, {"None", "Clipboard"}, 1}),
    [](const testing::TestParamInfo<ClipboardArrivalCase>& info) { return std::string(info.param.name); });

TEST_F(LauncherContextViewTest, ChoiceStaysInRangeWhenTheListShrinks)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    frontField(QStringLiteral("field text"));
    makeStrip();
    ASSERT_EQ(strip->contextItems().size(), 4);
    EXPECT_FALSE(passesOn(Qt::Key_4));
    expectChosen(3);
    ASSERT_NE(qobject_cast<WindowPreviewView*>(strip->preview()), nullptr);

    // The field is gone by the next showing: three items, a valid choice.
    hidePanel();
    DesktopScript::focusControl(*desktop, DesktopScript::App{1500, {}}, QStringLiteral("AXButton"), std::nullopt);
    settleAccessibility();
    showPanel();
    ASSERT_EQ(strip->contextItems().size(), 3);
    ASSERT_GE(strip->selectedIndex(), 0);
    ASSERT_LT(strip->selectedIndex(), 3);
    expectChosen(strip->selectedIndex());
    EXPECT_FALSE(passesOn(Qt::Key_Left));
    EXPECT_FALSE(passesOn(Qt::Key_Left));
    EXPECT_FALSE(passesOn(Qt::Key_Left));
    expectChosen(strip->selectedIndex());
    EXPECT_TRUE(passesOn(Qt::Key_4));

    // An index past the end chooses the first item.
    strip->setSelectedIndex(7);
    expectChosen(0);
}

TEST_F(LauncherContextViewTest, PreviewFollowsTheChosenItemsAnalysis)
{
    copy(QStringLiteral("copied"));
    select(QStringLiteral("selected"));
    makeStrip();
    auto* card = qobject_cast<ContextPreviewCard*>(strip->preview());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->item()->isAnalyzing());
    EXPECT_NE(card->rainbowBorder(), nullptr);

    // A failed classification ends the border too.
    requests.takeFirst().completion({std::nullopt, QStringLiteral("The request timed out.")});
    QApplication::processEvents();
    EXPECT_FALSE(card->item()->isAnalyzing());
    EXPECT_EQ(card->rainbowBorder(), nullptr);

    EXPECT_FALSE(passesOn(Qt::Key_3));
    card = qobject_cast<ContextPreviewCard*>(strip->preview());
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->rainbowBorder(), nullptr);
    answerAll();
    EXPECT_EQ(card->rainbowBorder(), nullptr);
    EXPECT_EQ(card->item()->analysisResult(), (ContextDataAnalysisResult{ContextDataType::text, false}));
}

// On the launcher itself, the glowing border of a card being analysed draws past the card's
// edge: the outer half of its line and its glow, on every side, where the page had room for
// them; once the analysis is over, those pixels are the page's again.
TEST_F(LauncherContextViewTest, TheGlowReachesPastTheCardsEdgeOnTheLauncher)
{
    select(QStringLiteral("The committee met on Tuesday\nto review the proposal."));
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.resetForTesting();
    launcher.show();
    FloatingPanel* panel = launcher.floatingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, eventually::patienceMs));
    QApplication::processEvents();
    auto* card = qobject_cast<ContextPreviewCard*>(launcher.view()->launcherView()->contextView()->preview());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->item()->isAnalyzing());
    ASSERT_NE(card->rainbowBorder(), nullptr);
    QApplication::processEvents();
    const QRect edge(card->mapTo(panel, QPoint(0, 0)), card->size());
    const QImage glowing = panel->grab().toImage();

    answerAll();
    ASSERT_EQ(card->rainbowBorder(), nullptr);
    QApplication::processEvents();
    ASSERT_EQ(QRect(card->mapTo(panel, QPoint(0, 0)), card->size()), edge) << "the card stays where it was";
    const QImage plain = panel->grab().toImage();

    const auto difference = [&](QPoint at) {
        const QColor a = glowing.pixelColor(at);
        const QColor b = plain.pixelColor(at);
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    const QPoint centre = edge.center();
    const struct {
        const char* side;
        QPoint outward;
        QPoint start;
    } sides[] = {
        {"left", {-1, 0}, {edge.left(), centre.y()}},
        {"right", {1, 0}, {edge.right(), centre.y()}},
        {"top", {0, -1}, {centre.x(), edge.top()}},
        {"bottom", {0, 1}, {centre.x(), edge.bottom()}},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.side);
        // The pixel just outside holds the outer half of the line; the glow goes further.
        EXPECT_GT(difference(side.start + side.outward), 6);
        int glow = 0;
        for (int distance = 2; distance <= 4; ++distance)
            glow += difference(side.start + distance * side.outward);
        EXPECT_GT(glow, 3);
        // Well away from the card the page is untouched.
        EXPECT_EQ(difference(side.start + 11 * side.outward), 0);
    }
    launcher.resetForTesting();
    QApplication::processEvents();
}

} // namespace
