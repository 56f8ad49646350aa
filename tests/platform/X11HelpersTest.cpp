// The display-free parts of the X11 backend: the key and modifier tables, the AT-SPI role
// names and the quoting of the autostart entry's Exec line.
#ifdef QUORBEL_HAVE_X11

#include "core/Constants.h"
#include "platform/Accessibility.h"
#include "platform/Events.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11LoginItems.h"
#include "platform/x11/XKeys.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

// Last: the X headers define macros (None, Bool, Status ...) that clash with Qt and GoogleTest.
#include <atspi/atspi.h>
#include <X11/X.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace platform;
using platform::x11::X11Accessibility;
using platform::x11::X11LoginItems;

namespace {

// Turns one of the program's Latin-1 role-name constants into a QString, so each table row below
// compares QString with QString.
QString role(const char* name) { return QString::fromLatin1(name); }

// ---- keys ---------------------------------------------------------------------------------

TEST(X11Keys, VirtualKeysNameTheKeysymTheirUsKeyTypes)
{
    // A virtual key and the keysym it must give, held as unsigned long, the width the X headers
    // give keysyms.
    struct Case {
        quint16 virtualKey;
        unsigned long keysym;
    };
    const Case cases[] = {
        {keycode::a, XK_a},
        {keycode::c, XK_c},
        {keycode::v, XK_v},
        {keycode::x, XK_x},
        {keycode::z, XK_z},
        // The digit codes do not follow the digits' order.
        {keycode::digit5, XK_5},
        {keycode::digit6, XK_6},
        {keycode::digit0, XK_0},
        {keycode::quote, XK_apostrophe},
        {keycode::grave, XK_grave},
        {keycode::space, XK_space},
        {keycode::returnKey, XK_Return},
        {keycode::tab, XK_Tab},
        {keycode::escape, XK_Escape},
        {keycode::deleteKey, XK_BackSpace},
        {keycode::forwardDelete, XK_Delete},
        {keycode::home, XK_Home},
        {keycode::end, XK_End},
        {keycode::pageUp, XK_Prior},
        {keycode::pageDown, XK_Next},
        {keycode::keypadEnter, XK_KP_Enter},
        {keycode::leftArrow, XK_Left},
        {keycode::rightArrow, XK_Right},
        {keycode::downArrow, XK_Down},
        {keycode::upArrow, XK_Up},
        {122, XK_F1},
        {111, XK_F12},
        // Ctrl plays command, Super plays control, Alt plays option.
        {keycode::command, XK_Control_L},
        {keycode::control, XK_Super_L},
        {keycode::rightControl, XK_Super_R},
        {keycode::option, XK_Alt_L},
        {keycode::rightOption, XK_Alt_R},
        {keycode::shift, XK_Shift_L},
        {keycode::rightShift, XK_Shift_R},
        {keycode::capsLock, XK_Caps_Lock},
    };
    // Each row is checked on its own, and the failure message names the virtual key, so one bad
    // entry does not hide the others.
    for (const Case& c : cases)
        EXPECT_EQ(x11::keysymForVirtualKey(c.virtualKey), c.keysym) << "virtual key " << c.virtualKey;
}

// A virtual key with no X counterpart must give 0, the value the table uses for no keysym.
TEST(X11Keys, KeysXCannotNameHaveNoKeysym)
{
    // x11::unknownKeyCode is also the value the key map gives for a key it cannot place (see the
    // keypad key below), so it must not turn back into a keysym.
    for (const quint16 virtualKey : {keycode::function, quint16(52), quint16(127), quint16(255), x11::unknownKeyCode})
        EXPECT_EQ(x11::keysymForVirtualKey(virtualKey), 0ul) << "virtual key " << virtualKey;
}

// The keyboard map is built by looking up each key's lower-cased keysym in the same table,
// so every keysym in it must be lower case and name one virtual key only.
TEST(X11Keys, KeysymTableCanBeReadBackwards)
{
    // Keeps the first virtual key seen for each keysym; a second one shows up as a failed emplace.
    std::map<unsigned long, quint16> virtualByKeysym;
    // The loop variable is unsigned, not quint16: a quint16 is always below 0x10000, so it would
    // wrap and loop for ever. Every one of the 65536 codes is visited, so a table entry cannot
    // escape the check.
    for (unsigned virtualKey = 0; virtualKey < 0x10000; ++virtualKey) {
        const unsigned long keysym = x11::keysymForVirtualKey(quint16(virtualKey));
        // Codes without a keysym are skipped; otherwise the keys of the previous test would all
        // collide at 0.
        if (keysym == 0)
            continue;
        KeySym lower = 0, upper = 0;
        // XConvertCase sets lower and upper to the keysym itself when it has no case, so only a
        // keysym that is the upper form of a letter (XK_A, say) fails here.
        XConvertCase(keysym, &lower, &upper);
        EXPECT_EQ(lower, keysym) << "virtual key " << virtualKey << " names an upper-case keysym";
        // On a duplicate, `it` points at the entry already there, which the message below names
        // next to the new virtual key.
        const auto [it, inserted] = virtualByKeysym.emplace(keysym, quint16(virtualKey));
        EXPECT_TRUE(inserted) << "keysym " << keysym << " names virtual keys " << it->second << " and "
                              << virtualKey;
    }
    // The 26 letters, 10 digits, 11 punctuation keys, 12 function keys and the rest.
    EXPECT_GE(virtualByKeysym.size(), 80u);
}

// The main row as a French and a US keyboard describe it (evdev key codes 10 … 21, their
// XKB names and keysyms), then the letters the French layout moves.
std::vector<x11::KeyMap::Key> mainRow(bool french)
{
    // XKB key names in column order. Index i of every array below belongs to X key code 10 + i.
    const char* names[] = {"AE01", "AE02", "AE03", "AE04", "AE05", "AE06",
                           "AE07", "AE08", "AE09", "AE10", "AE11", "AE12"};
    // On the French layout the plain level of this row types symbols and letters; the digits are
    // on the shifted level.
    const unsigned long frenchPlain[] = {XK_ampersand, XK_eacute, XK_quotedbl, XK_apostrophe,
                                         XK_parenleft, XK_minus, XK_egrave, XK_underscore,
                                         XK_ccedilla, XK_agrave, XK_parenright, XK_equal};
    // The US layout types the digits on the plain level, so the two layouts share the keys but not
    // the characters.
    const unsigned long usPlain[] = {XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9, XK_0, XK_minus, XK_equal};
    const unsigned long frenchShifted[] = {XK_1, XK_2, XK_3, XK_4, XK_5, XK_6,
                                           XK_7, XK_8, XK_9, XK_0, XK_degree, XK_plus};
    // US shifted symbols, listed so the text of the shifted level can be checked too: key 11
    // (AE02) types @ here.
    const unsigned long usShifted[] = {XK_exclam, XK_at, XK_numbersign, XK_dollar, XK_percent, XK_asciicircum,
                                       XK_ampersand, XK_asterisk, XK_parenleft, XK_parenright, XK_underscore,
                                       XK_plus};
    std::vector<x11::KeyMap::Key> keys;
    // Each key is code, XKB name, plain keysym, shifted keysym. The text checks below read the
    // third field as the unshifted level and the fourth as the shifted one.
    for (unsigned int i = 0; i < 12; ++i) {
        keys.push_back({10 + i, QByteArray(names[i]), french ? frenchPlain[i] : usPlain[i],
                        french ? frenchShifted[i] : usShifted[i]});
    }
    // AD01 types a on the French layout, q on the US one; the keypad's 1 is no digit key.
    const auto sym = [french](unsigned long onFrench, unsigned long onUs) { return french ? onFrench : onUs; };
    // AD01 and AC01 swap their letters between the two layouts, so a map that went by position for
    // letters would fail one layout.
    keys.push_back({24, QByteArray("AD01"), sym(XK_a, XK_q), sym(XK_A, XK_Q)});
    keys.push_back({38, QByteArray("AC01"), sym(XK_q, XK_a), sym(XK_Q, XK_A)});
    // Its plain keysym is not a digit and it is not one of AE01 to AE10, so it is expected to get
    // no virtual key even though Shift makes it type 1.
    keys.push_back({87, QByteArray("KP1"), XK_KP_End, XK_KP_1});
    return keys;
}

// Digit keys must be found by where they sit, since on the French layout they type é, & and so on,
// not digits.
TEST(X11Keys, DigitRowGoesByPositionOnEveryLayout)
{
    // In the order of AE01 to AE10, with 0 after 9, so digits[i] belongs to X key code 10 + i.
    const quint16 digits[] = {keycode::digit1, keycode::digit2, keycode::digit3, keycode::digit4, keycode::digit5,
                              keycode::digit6, keycode::digit7, keycode::digit8, keycode::digit9, keycode::digit0};
    // The same checks run on both layouts; the expectations differ only where a line picks by
    // `french`.
    for (const bool french : {false, true}) {
        SCOPED_TRACE(french ? "French layout" : "US layout");
        const std::vector<x11::KeyMap::Key> row = mainRow(french);
        x11::KeyMap map;
        // The map is built from a QList made from the vector's range; each case builds a fresh
        // map, so nothing carries over between layouts.
        map.build(QList<x11::KeyMap::Key>(row.begin(), row.end()));
        // Only the first ten keys are digits. Both directions are checked: code 11 must give
        // digit2 on both layouts, and digit2 must give back 11, although on the French layout that
        // key types é.
        for (unsigned int i = 0; i < 10; ++i) {
            EXPECT_EQ(map.virtualKey(10 + i), digits[i]) << "X key code " << 10 + i;
            EXPECT_EQ(map.xKeyCode(digits[i]), 10 + i);
        }
        // Past the digits, and for letters, the layout's characters still name the keys.
        EXPECT_EQ(map.virtualKey(21), keycode::equal);
        // Letters follow the character: on the French layout code 24 types a, so it is the a key
        // there, and q on the US layout.
        EXPECT_EQ(map.virtualKey(24), french ? keycode::a : keycode::q);
        EXPECT_EQ(map.virtualKey(38), french ? keycode::q : keycode::a);
        // The keypad key is left unplaced rather than taken for the digit it types with Shift.
        EXPECT_EQ(map.virtualKey(87), x11::unknownKeyCode);
        // What the keys type is the layout's own.
        EXPECT_EQ(map.text(11, false), french ? QStringLiteral("\u00e9") : QStringLiteral("2"));
        EXPECT_EQ(map.text(11, true), french ? QStringLiteral("2") : QStringLiteral("@"));
    }
}

// keysymText turns a keysym into the text it types; the last rows give the keysyms that must give
// an empty string.
TEST(X11Keys, KeysymTextIsTheCharacterTyped)
{
    struct Case {
        unsigned long keysym;
        QString text;
    };
    const Case cases[] = {
        {XK_a, QStringLiteral("a")},
        {XK_A, QStringLiteral("A")},
        {XK_space, QStringLiteral(" ")},
        {XK_asciitilde, QStringLiteral("~")},
        {XK_nobreakspace, QStringLiteral("\u00a0")},
        {XK_eacute, QStringLiteral("é")},
        {XK_ydiaeresis, QStringLiteral("ÿ")},
        // Keysyms from 0x01000000 carry a Unicode code point, also beyond the 16-bit plane.
        {0x01000430, QStringLiteral("а")},
        {0x0100263A, QStringLiteral("☺")},
        {0x0101F600, QStringLiteral("😀")},
        // Legacy named keysyms that common layouts produce.
        {0x20ac, QStringLiteral("€")},   // EuroSign
        {0x6c1, QStringLiteral("а")},    // Cyrillic_a
        {0x7e1, QStringLiteral("α")},    // Greek_alpha
        // Keys that type nothing printable.
        {0, QString()},
        {0x1f, QString()},
        {0x7f, QString()},
        {0x9f, QString()},
        {XK_Return, QString()},
        {XK_BackSpace, QString()},
        {XK_Tab, QString()},
        {XK_Escape, QString()},
        {XK_KP_Enter, QString()},
        {XK_F1, QString()},
        {XK_Shift_L, QString()},
        {XK_Control_L, QString()},
        {XK_Left, QString()},
        {0x01110000, QString()}, // past the last code point
    };
    // The keysym is printed in hex so a failing row can be matched to the table.
    for (const Case& c : cases)
        EXPECT_EQ(x11::keysymText(c.keysym), c.text) << "keysym 0x" << std::hex << c.keysym;
}

// The program's modifier flags map onto X masks with the same swap as the keys: command goes to
// Control, control to Mod4, option to Mod1.
TEST(X11Keys, ModifierFlagsMapToTheXModifierMasks)
{
    struct Case {
        ModifierFlags flags;
        unsigned int mask;
    };
    // Combined flags must give the OR of their masks. capsLock | option gives only Mod1Mask,
    // because Caps Lock is dropped, not carried over as Lock.
    const Case cases[] = {
        {0, 0},
        {modifier::command, ControlMask},
        {modifier::control, Mod4Mask},
        {modifier::option, Mod1Mask},
        {modifier::shift, ShiftMask},
        {modifier::command | modifier::shift, ControlMask | ShiftMask},
        {modifier::control | modifier::option, Mod4Mask | Mod1Mask},
        {modifier::command | modifier::control | modifier::option | modifier::shift,
         ControlMask | Mod4Mask | Mod1Mask | ShiftMask},
        // Caps Lock, the keypad and fn bits and the device-dependent low bits select no key.
        {modifier::capsLock, 0},
        {modifier::numericPad | modifier::function | modifier::help, 0},
        {modifier::capsLock | modifier::option, Mod1Mask},
        {modifier::command | 0x0001 | 0x0100, ControlMask},
    };
    // Flags are printed in hex so a failing combination can be read bit by bit.
    for (const Case& c : cases)
        EXPECT_EQ(x11::xModifierMask(c.flags), c.mask) << "flags 0x" << std::hex << c.flags;
}

// ---- accessibility roles ------------------------------------------------------------------

TEST(X11AccessibilityRoles, AtspiRolesGetTheNamesTheProgramLooksFor)
{
    // An AT-SPI role number, whether the object is multi-line, and the name the program must see
    // for it.
    struct Case {
        int atspiRole;
        bool multiLine;
        QString name;
    };
    // The same role can need two rows when the multi-line state changes the name, and two rows
    // where it must not.
    const Case cases[] = {
        {ATSPI_ROLE_APPLICATION, false, role(ax::applicationRole)},
        {ATSPI_ROLE_FRAME, false, role(ax::windowRole)},
        {ATSPI_ROLE_DIALOG, false, role(ax::windowRole)},
        {ATSPI_ROLE_ALERT, false, role(ax::windowRole)},
        {ATSPI_ROLE_FRAME, true, role(ax::windowRole)},
        // Plain text objects are fields or areas by their multi-line state ...
        {ATSPI_ROLE_TEXT, false, role(ax::textFieldRole)},
        {ATSPI_ROLE_TEXT, true, role(ax::textAreaRole)},
        {ATSPI_ROLE_PARAGRAPH, false, role(ax::textFieldRole)},
        {ATSPI_ROLE_PARAGRAPH, true, role(ax::textAreaRole)},
        // ... entries are always single-line, documents always multi-line.
        {ATSPI_ROLE_ENTRY, false, role(ax::textFieldRole)},
        {ATSPI_ROLE_ENTRY, true, role(ax::textFieldRole)},
        {ATSPI_ROLE_PASSWORD_TEXT, true, role(ax::textFieldRole)},
        {ATSPI_ROLE_SPIN_BUTTON, false, role(ax::textFieldRole)},
        {ATSPI_ROLE_DOCUMENT_TEXT, false, role(ax::textAreaRole)},
        {ATSPI_ROLE_EDITBAR, false, role(ax::textAreaRole)},
        {ATSPI_ROLE_PUSH_BUTTON, false, QStringLiteral("AXButton")},
        {ATSPI_ROLE_CHECK_BOX, false, QStringLiteral("AXCheckBox")},
        {ATSPI_ROLE_LABEL, true, QStringLiteral("AXStaticText")},
        {ATSPI_ROLE_MENU_ITEM, false, QStringLiteral("AXMenuItem")},
        {ATSPI_ROLE_DOCUMENT_WEB, false, QStringLiteral("AXWebArea")},
        {ATSPI_ROLE_TERMINAL, false, QStringLiteral("AXGroup")},
        // Roles with no counterpart, and roles newer than the headers we were built with.
        {ATSPI_ROLE_INVALID, false, QStringLiteral("AXUnknown")},
        {ATSPI_ROLE_UNKNOWN, true, QStringLiteral("AXUnknown")},
        {ATSPI_ROLE_REDUNDANT_OBJECT, false, QStringLiteral("AXUnknown")},
        {ATSPI_ROLE_LAST_DEFINED, false, QStringLiteral("AXUnknown")},
        {ATSPI_ROLE_LAST_DEFINED + 1, false, QStringLiteral("AXUnknown")},
    };
    // roleName is static, so it is tested with no accessibility bus. The last row passes a number
    // past ATSPI_ROLE_LAST_DEFINED, which must still give AXUnknown.
    for (const Case& c : cases)
        EXPECT_EQ(X11Accessibility::roleName(c.atspiRole, c.multiLine), c.name)
            << "role " << c.atspiRole << (c.multiLine ? " multi-line" : "");
}

// ---- browsers that lag behind the input ---------------------------------------------------

TEST(X11BrowserAnswers, AnAnswerFromBeforeTheInputIsStale)
{
    using Answer = X11Accessibility::BrowserAnswer;
    // Two different object paths; only their being different matters to the cases.
    const QString paragraph = QStringLiteral("/org/a11y/atspi/accessible/26");
    const QString other = QStringLiteral("/org/a11y/atspi/accessible/34");
    // Fields are object path, selection start, selection end and the input serial the answer was
    // read after; -1, -1 is no selection and equal ends are a caret.
    const Answer word{paragraph, 6, 11, 4};      // a word selected, read after input 4
    const Answer noSelection{paragraph, -1, -1, 7};
    // `last` is the answer recorded before for the browser (nullopt: none yet), `answer` the new
    // one, `selectsWord` whether the input just made is one that selects.
    struct Case {
        const char* what;
        std::optional<Answer> last;
        Answer answer;
        bool selectsWord;
        bool stale;
    };
    // Worked example: last is the word 6 to 11 read after input 4. The same range read after input
    // 7 is stale, since the browser has not caught up with input 7. Read twice after input 7, it
    // is not stale.
    const Case cases[] = {
        {"first read of the browser", std::nullopt, Answer{paragraph, 6, 11, 7}, false, false},
        {"the same answer as before the input", word, Answer{paragraph, 6, 11, 7}, false, true},
        {"the same answer read twice after one input", Answer{paragraph, 6, 11, 7}, Answer{paragraph, 6, 11, 7},
         false, false},
        {"another selection", word, Answer{other, 5, 12, 7}, false, false},
        {"the caret moved", word, Answer{paragraph, 3, 3, 7}, false, false},
        {"a click took the selection away", word, noSelection, false, false},
        // An input that selects (a double click, Shift let go after arrow keys): the browser
        // before it has no selection, or only a caret, an answer no read has seen before.
        {"double click, between the two clicks", word, noSelection, true, true},
        {"double click, caret between the two clicks", word, Answer{other, 4, 4, 7}, true, true},
        {"double click, first read of the browser, no selection", std::nullopt, noSelection, true, true},
        {"double click, the word selected", word, Answer{other, 5, 12, 7}, true, false},
        {"double click, the same word as before", word, Answer{paragraph, 6, 11, 7}, true, true},
        // Shift let go after arrow keys: the Shift release changes nothing shown, so the
        // keys' own reads may have recorded the caret under the same input serial.
        {"Shift let go, the caret the arrow keys' reads saw", Answer{paragraph, 0, 0, 7}, Answer{paragraph, 0, 0, 7},
         true, true},
        {"Shift let go, the first arrow's selection", Answer{paragraph, 0, 0, 7}, Answer{paragraph, 0, 1, 7}, true,
         false},
    };
    // isStale is static and compares only what it is given, so each row stands alone.
    for (const Case& c : cases)
        EXPECT_EQ(X11Accessibility::isStale(c.last, c.answer, c.selectsWord), c.stale) << c.what;
}

// What an input leaves behind decides whether a browser's answer without a selection is stale:
// only Shift let go after arrow keys, a double click's release and a drag's release leave a
// selection.
TEST(X11BrowserAnswers, ShiftLetGoAfterArrowKeysLeavesASelection)
{
    using Meaning = X11Accessibility::InputMeaning;
    // A flags-changed event carries the modifiers held after the change, so Shift let go is one
    // with no flags.
    const Event shiftDown = makeFlagsChangedEvent(modifier::shift);
    const Event shiftUp = makeFlagsChangedEvent(0);
    // command is the program's name for Ctrl, as in the modifier table above.
    const Event shiftAndCtrl = makeFlagsChangedEvent(modifier::shift | modifier::command);
    // Arrow and letter keys are pressed with Shift held unless a row passes other flags.
    const auto key = [](quint16 code, ModifierFlags flags = modifier::shift) {
        return makeKeyEvent(EventType::keyDown, code, flags);
    };
    // A left-button release with a click count: 2 is a double click's release, 3 a triple click's.
    const auto release = [](qint64 clicks) {
        return makeMouseEvent(EventType::leftMouseUp, QPointF(10, 10), 0, clicks);
    };
    const Event press = makeMouseEvent(EventType::leftMouseDown, QPointF(10, 10), 0);
    const Event drag = makeMouseEvent(EventType::leftMouseDragged, QPointF(40, 30), 0);
    // The braces of `last` give changesContent, then selects, the two fields checked at the end of
    // the loop.
    struct Case {
        const char* what;
        std::vector<Event> events;
        Meaning last; // the meaning of the last event
    };
    // Only the meaning of the last event is checked; the events before it matter through what
    // InputMeanings remembers. In press, drag, release, press, release, the second press starts
    // again, so the last release selects nothing.
    const Case cases[] = {
        {"Shift, Right, Shift let go", {shiftDown, key(keycode::rightArrow), shiftUp}, {false, true}},
        {"Shift, Left, Up and Down, Shift let go",
         {shiftDown, key(keycode::leftArrow), key(keycode::upArrow), key(keycode::downArrow), shiftUp},
         {false, true}},
        {"Shift and Ctrl, Right by words, Ctrl let go first, then Shift",
         {shiftDown, shiftAndCtrl, key(keycode::rightArrow, modifier::shift | modifier::command), shiftDown, shiftUp},
         {false, true}},
        {"the arrow key itself", {shiftDown, key(keycode::rightArrow)}, {true, false}},
        {"Ctrl let go while Shift is still held",
         {shiftDown, shiftAndCtrl, key(keycode::rightArrow, modifier::shift | modifier::command), shiftDown},
         {false, false}},
        {"Shift pressed and let go alone", {shiftDown, shiftUp}, {false, false}},
        {"an arrow before Shift", {key(keycode::rightArrow, 0), shiftDown, shiftUp}, {false, false}},
        {"Shift with a letter", {shiftDown, key(keycode::a), shiftUp}, {false, false}},
        {"Shift again after a selection, alone",
         {shiftDown, key(keycode::rightArrow), shiftUp, shiftDown, shiftUp},
         {false, false}},
        {"an arrow after Shift was let go", {shiftDown, shiftUp, key(keycode::rightArrow, 0)}, {true, false}},
        {"a double click's release", {release(2)}, {true, true}},
        {"a click's release", {release(1)}, {true, false}},
        {"a triple click's release", {release(3)}, {true, false}},
        {"a drag's release", {press, drag, drag, release(1)}, {true, true}},
        {"a click after a drag", {press, drag, release(1), press, release(1)}, {true, false}},
        {"a second release after a drag's", {press, drag, release(1), release(1)}, {true, false}},
        {"a double click's release while Shift is held after an arrow",
         {shiftDown, key(keycode::rightArrow), release(2)},
         {true, true}},
    };
    for (const Case& c : cases) {
        // A fresh InputMeanings for each case, so no history leaks from one sequence into the
        // next.
        X11Accessibility::InputMeanings meanings;
        Meaning meaning;
        // Events are fed in order and each answer overwrites the one before, leaving the last
        // event's meaning.
        for (const Event& event : c.events)
            meaning = meanings.of(event);
        EXPECT_EQ(meaning.changesContent, c.last.changesContent) << c.what;
        EXPECT_EQ(meaning.selects, c.last.selects) << c.what;
    }
}

// ---- autostart entry ----------------------------------------------------------------------

// Program paths with every character the desktop entry format treats specially.
const std::vector<QString>& awkwardPaths()
{
    // Built once and shared by the Exec round-trip test and the autostart file test.
    static const std::vector<QString> paths = {
        QStringLiteral("/usr/bin/quorbel"),
        QStringLiteral("/opt/My Apps/Quorbel"),
        QStringLiteral(" /opt/leading and trailing spaces "),
        QStringLiteral("/opt/say \"hi\"/quorbel"),
        QStringLiteral("/opt/it's/quorbel"),
        QStringLiteral("/opt/back\\slash"),
        QStringLiteral("/opt/two\\\\backslashes"),
        QStringLiteral("/opt/trailing\\"),
        QStringLiteral("/opt/\\\"/escaped quote"),
        QStringLiteral("/opt/not\\san escape\\n\\t\\r"),
        QStringLiteral("/opt/$HOME/${PATH}/quorbel"),
        QStringLiteral("/opt/`id`/quorbel"),
        QStringLiteral("/opt/100%/quorbel"),
        QStringLiteral("/opt/%U %f %%/quorbel"),
        QStringLiteral("/opt/%"),
        QStringLiteral("/opt/new\nline\ttab\rreturn"),
        QStringLiteral("/opt/a;b&c|d<e>f#g=h*i?j~k(l)"),
        QStringLiteral("/opt/Ünïcødé/クオーベル 😀"),
    };
    return paths;
}

TEST(X11AutostartExec, ExecRoundTripsEveryProgramPath)
{
    for (const QString& path : awkwardPaths()) {
        // execFor writes the whole Exec value for the path; programOfExec must read the same path
        // back out of it.
        const QString exec = X11LoginItems::execFor(path);
        EXPECT_EQ(X11LoginItems::programOfExec(exec), path) << "Exec=" << exec.toStdString();
        // The entry is line-based, and the program is one quoted argument.
        EXPECT_FALSE(exec.contains(QLatin1Char('\n')) || exec.contains(QLatin1Char('\r'))) << exec.toStdString();
        // Quotes at both ends show the path was written as one quoted argument, so its spaces
        // cannot split it.
        EXPECT_TRUE(exec.startsWith(QLatin1Char('"')) && exec.endsWith(QLatin1Char('"'))) << exec.toStdString();
        // A single % would start a field code the launcher expands.
        EXPECT_FALSE(QString(exec).remove(QStringLiteral("%%")).contains(QLatin1Char('%'))) << exec.toStdString();
        // Program arguments after the quoted path are not part of it.
        EXPECT_EQ(X11LoginItems::programOfExec(exec + QStringLiteral(" --hidden %U")), path);
    }
}

// What launchers read: string escapes undone first, then the argument quoting, then %%.
TEST(X11AutostartExec, ExecIsWrittenByTheDesktopEntryRules)
{
    // Raw strings, so each row shows the Exec text as written in the file. A quote in the path
    // becomes \" for the argument quoting, then \\" once the string escape doubles that backslash.
    // A backslash becomes \\, then \\\\.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/opt/My Apps/q"), QStringLiteral(R"("/opt/My Apps/q")")},
        {QStringLiteral("/opt/a\"b"), QStringLiteral(R"("/opt/a\\"b")")},
        // A literal backslash inside quotes takes four.
        {QStringLiteral("/opt/a\\b"), QStringLiteral(R"("/opt/a\\\\b")")},
        {QStringLiteral("/opt/$x`y`"), QStringLiteral(R"("/opt/\\$x\\`y\\`")")},
        {QStringLiteral("/opt/100%"), QStringLiteral(R"("/opt/100%%")")},
        {QStringLiteral("/opt/a\nb\tc"), QStringLiteral(R"("/opt/a\nb\tc")")},
        {QStringLiteral("/opt/it's"), QStringLiteral(R"("/opt/it's")")},
    };
    // Only writing is checked here; reading these back is covered by the round-trip test.
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(X11LoginItems::execFor(path), exec) << path.toStdString();
}

// Entries written by hand or rewritten by a desktop's startup settings.
TEST(X11AutostartExec, ProgramIsReadFromOtherWritersExecLines)
{
    // Exec lines as others write them: unquoted, with field codes and arguments after the program,
    // or with quoting escapes whose backslash lacks its string escape. An empty Exec gives an
    // empty program.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/usr/bin/quorbel"), QStringLiteral("/usr/bin/quorbel")},
        {QStringLiteral("/usr/bin/quorbel %U --hidden"), QStringLiteral("/usr/bin/quorbel")},
        {QStringLiteral(R"("/opt/My Apps/q" --hidden)"), QStringLiteral("/opt/My Apps/q")},
        {QStringLiteral(R"("/opt/100%%/q")"), QStringLiteral("/opt/100%/q")},
        {QStringLiteral(R"("/opt/a\\\\b")"), QStringLiteral("/opt/a\\b")},
        // Quoting escapes written without the string escape of their backslash, as many
        // writers do: the backslash must still reach the argument quoting.
        {QStringLiteral(R"("/opt/my \"app\"/run" --flag)"), QStringLiteral("/opt/my \"app\"/run")},
        {QStringLiteral(R"("/opt/\$HOME/\`q\`")"), QStringLiteral("/opt/$HOME/`q`")},
        {QStringLiteral(R"("/opt/a\sb")"), QStringLiteral("/opt/a b")},
        {QString(), QString()},
    };
    // Each row is read on its own; the reader keeps no state between calls.
    for (const auto& [exec, program] : cases)
        EXPECT_EQ(X11LoginItems::programOfExec(exec), program) << "Exec=" << exec.toStdString();
}

// Each test starts and ends with no file at entryPath, so no case sees an entry left by another.
class X11AutostartEntry : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(X11LoginItems::entryPath()); }
    void TearDown() override { QFile::remove(X11LoginItems::entryPath()); }

    // The autostart folder may not exist yet, so it is made first. QSaveFile puts the text in
    // place only on commit. A failed ASSERT here returns from this helper only, not from the
    // calling test.
    static void writeEntry(const QByteArray& text)
    {
        const QString path = X11LoginItems::entryPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }

    // Built with no folders given, so it works on the entry at entryPath.
    X11LoginItems items;
};

// The entry is named after the application's identifier inside the user's configuration folder's
// autostart directory.
TEST_F(X11AutostartEntry, EntryIsTheAutostartFileOfTheApplication)
{
    EXPECT_EQ(X11LoginItems::entryPath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                              + QStringLiteral("/autostart/") + appBundleIdentifier()
                                              + QStringLiteral(".desktop"));
}

// A full cycle per path: add, find, refuse a second add, match only the exact path (one character
// more or less is another program), refuse to remove an unknown program, then remove, which
// deletes the file.
TEST_F(X11AutostartEntry, EveryProgramPathSurvivesTheFile)
{
    for (const QString& path : awkwardPaths()) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(items.add(path));
        EXPECT_TRUE(QFile::exists(X11LoginItems::entryPath()));
        EXPECT_TRUE(items.contains(path));
        EXPECT_FALSE(items.add(path)) << "added twice";
        EXPECT_FALSE(items.contains(path + QStringLiteral("x")));
        EXPECT_FALSE(items.contains(path.chopped(1)));
        EXPECT_FALSE(items.remove(QStringLiteral("/usr/bin/other")));
        EXPECT_TRUE(items.remove(path));
        EXPECT_FALSE(QFile::exists(X11LoginItems::entryPath()));
        EXPECT_FALSE(items.contains(path));
    }
}

// Only the Exec of the [Desktop Entry] group counts, and Hidden=true switches the entry off;
// Hidden=false leaves it on.
TEST_F(X11AutostartEntry, HiddenEntriesAndOtherGroupsDoNotCount)
{
    const QString program = QStringLiteral("/opt/q/quorbel");
    struct Case {
        const char* entry;
        bool contained;
    };
    // The second row also shows that arguments after the quoted program still match it.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/opt/q/quorbel\n", true},
        {"[Desktop Entry]\nExec=\"/opt/q/quorbel\" --hidden\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=/opt/q/quorbel\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=/opt/q/quorbel\n", false},
        {"[Desktop Entry]\nType=Application\n", false},
    };
    // Each case overwrites the same file, so only its own text is read.
    for (const Case& c : cases) {
        writeEntry(c.entry);
        EXPECT_EQ(items.contains(program), c.contained) << c.entry;
    }
}

// The desktop's autostart folders as the session reads them: the user's folder, then the
// system's (XDG_CONFIG_DIRS, most important first), one entry per file name.
class X11AutostartFolders : public ::testing::Test {
protected:
    // All folders live under one temporary directory; a system folder is never the real one.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders.user = root.filePath(QStringLiteral("home/autostart"));
        folders.system = {root.filePath(QStringLiteral("etc1/autostart")), root.filePath(QStringLiteral("etc2/autostart"))};
        // A real program, reachable through a link and by a bare name on the search path.
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
        // An empty file with owner execute permission is enough to stand for the program on disk.
        program = root.filePath(QStringLiteral("bin/quorbel-autostart-test"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The link makes an Exec through a symlink name the same program.
        link = root.filePath(QStringLiteral("link-to-program"));
        ASSERT_TRUE(QFile::link(program, link));
        // The program's folder is put first on PATH so a bare name resolves to it; TearDown
        // restores the saved PATH.
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(root.filePath(QStringLiteral("bin"))) + ":" + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // 'u' is the user folder, '1' the first system folder, and any other letter the second.
    QString folder(char which) const
    {
        return which == 'u' ? folders.user : folders.system.at(which == '1' ? 0 : 1);
    }
    // %P: the program's path, %L: a link to it, %N: its bare name.
    QString expand(const char* text) const
    {
        // The placeholders are replaced with this run's real paths, so the case texts do not
        // depend on where the temporary directory is.
        QString result = QString::fromUtf8(text);
        result.replace(QStringLiteral("%P"), program);
        result.replace(QStringLiteral("%L"), link);
        result.replace(QStringLiteral("%N"), QFileInfo(program).fileName());
        return result;
    }
    // Every entry file of every folder with its content, to see what changed.
    std::map<QString, QByteArray> snapshot(const QStringList& list) const
    {
        // Keyed by full path, so a file added, removed or changed in any folder changes the map.
        std::map<QString, QByteArray> files;
        for (const QString& dir : list) {
            for (const QString& name : QDir(dir).entryList(QDir::Files)) {
                QFile file(QDir(dir).filePath(name));
                // A file that cannot be opened is left out of the snapshot.
                if (file.open(QIODevice::ReadOnly))
                    files[QDir(dir).filePath(name)] = file.readAll();
            }
        }
        return files;
    }

    QTemporaryDir root;
    X11LoginItems::Folders folders;
    QString program;
    QString link;
    QByteArray savedPath;
};

// For each case: whether the program starts at login, then switching off, then on again, checking
// after each step what the user folder holds and that the system folders are unchanged.
TEST_F(X11AutostartFolders, EntriesOfTheProgramAreFoundWhereverTheyAreAndSwitchingOffStopsThem)
{
    struct File {
        // The folder a file goes into, read by folder().
        char folder; // 'u' user, '1' first system folder, '2' second
        const char* name;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        // Whether the program starts at login with these files, as contains() must report.
        bool starts;
        // The user folder after switching off: file name and whether the entry is enabled
        // (neither Hidden nor X-GNOME-Autostart-enabled=false).
        std::map<QString, bool> userAfterOff;
    };
    // The program's own entry file name, the one add() writes.
    const char* own = "app.quorbel.Quorbel.desktop";
    // Worked example: "a system entry" writes q.desktop in the first system folder. Switching off
    // cannot edit it, so it must leave a disabled q.desktop in the user folder, which shadows the
    // system file of the same name.
    const Case cases[] = {
        {"the program's own entry", {{'u', own, "[Desktop Entry]\nType=Application\nExec=\"%P\"\n"}}, true, {}},
        {"the user's entry under another name", {{'u', "q.desktop", "[Desktop Entry]\nExec=%P --hidden %U\n"}}, true, {}},
        {"spaces around the equals sign", {{'u', "q.desktop", "[Desktop Entry]\nExec = %P\n"}}, true, {}},
        {"through a link to the program", {{'u', "q.desktop", "[Desktop Entry]\nExec=%L\n"}}, true, {}},
        {"a bare name on the search path", {{'u', "q.desktop", "[Desktop Entry]\nExec=%N\n"}}, true, {}},
        {"Hidden=true", {{'u', "q.desktop", "[Desktop Entry]\nExec=%P\nHidden=true\n"}}, false,
         {{"q.desktop", false}}},
        {"X-GNOME-Autostart-enabled=false",
         {{'u', "q.desktop", "[Desktop Entry]\nExec=%P\nX-GNOME-Autostart-enabled=false\n"}}, false,
         {{"q.desktop", false}}},
        {"Exec of another group", {{'u', "q.desktop", "[Desktop Entry]\nType=Application\n[Desktop Action a]\nExec=%P\n"}},
         false, {{"q.desktop", true}}},
        {"another program", {{'u', "o.desktop", "[Desktop Entry]\nExec=/usr/bin/other %P\n"}}, false,
         {{"o.desktop", true}}},
        {"a program whose path starts with the program's", {{'u', "o.desktop", "[Desktop Entry]\nExec=%P2\n"}}, false,
         {{"o.desktop", true}}},
        {"a system entry", {{'1', "q.desktop", "[Desktop Entry]\nExec=%P\n"}}, true, {{"q.desktop", false}}},
        {"a system entry in the second folder", {{'2', "q.desktop", "[Desktop Entry]\nExec=%N\n"}}, true,
         {{"q.desktop", false}}},
        {"a system entry the user hid",
         {{'1', "q.desktop", "[Desktop Entry]\nExec=%P\n"}, {'u', "q.desktop", "[Desktop Entry]\nHidden=true\n"}}, false,
         {{"q.desktop", false}}},
        {"a system entry the user replaced by another program",
         {{'1', "q.desktop", "[Desktop Entry]\nExec=%P\n"}, {'u', "q.desktop", "[Desktop Entry]\nExec=/usr/bin/other\n"}},
         false, {{"q.desktop", true}}},
        {"a user entry of the program over a system one of the same name",
         {{'1', "q.desktop", "[Desktop Entry]\nExec=%P\n"}, {'u', "q.desktop", "[Desktop Entry]\nExec=%P --user\n"}},
         true, {{"q.desktop", false}}},
        {"the first system folder hides the second's",
         {{'1', "q.desktop", "[Desktop Entry]\nExec=%P\nHidden=true\n"}, {'2', "q.desktop", "[Desktop Entry]\nExec=%P\n"}},
         false, {}},
        {"the first system folder's entry wins",
         {{'1', "q.desktop", "[Desktop Entry]\nExec=%P\n"}, {'2', "q.desktop", "[Desktop Entry]\nExec=%P\nHidden=true\n"}},
         true, {{"q.desktop", false}}},
        {"entries everywhere",
         {{'u', own, "[Desktop Entry]\nExec=%P\n"}, {'u', "mine.desktop", "[Desktop Entry]\nExec=%L\n"},
          {'u', "o.desktop", "[Desktop Entry]\nExec=/usr/bin/other\n"}, {'1', "pkg.desktop", "[Desktop Entry]\nExec=%N\n"},
          {'2', "pkg.desktop", "[Desktop Entry]\nExec=%P\n"}, {'2', "vendor.desktop", "[Desktop Entry]\nExec=%P -x\n"}},
         true, {{"o.desktop", true}, {"pkg.desktop", false}, {"vendor.desktop", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // removeRecursively also succeeds on a folder that is missing, so the first case starts
        // from nothing as well.
        for (const QString& dir : QStringList{folders.user} + folders.system)
            ASSERT_TRUE(QDir(dir).removeRecursively());
        // Each file is closed at the end of its iteration, so its text is on disk before
        // X11LoginItems reads it.
        for (const File& f : c.files) {
            ASSERT_TRUE(QDir().mkpath(folder(f.folder)));
            QFile file(QDir(folder(f.folder)).filePath(QString::fromLatin1(f.name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(expand(f.text).toUtf8());
        }
        // Built after the files are written, on this case's folders.
        X11LoginItems items(folders);
        EXPECT_EQ(items.contains(program), c.starts);
        // Taken before switching off, so any change to a system file shows in the comparisons
        // below.
        const auto system = snapshot(folders.system);

        // Off: nothing of the program starts any more; system files are never touched.
        EXPECT_EQ(items.remove(program), c.starts);
        EXPECT_FALSE(items.contains(program));
        // An entry that cannot be read counts as not starting, the same as a disabled one.
        std::map<QString, bool> user;
        for (const QString& name : QDir(folders.user).entryList(QDir::Files)) {
            const auto entry = X11LoginItems::readEntry(QDir(folders.user).filePath(name));
            user[name] = entry && entry->startsAtLogin();
        }
        // Entries of other programs stay enabled, and the program's own name under the user folder
        // is not expected to remain.
        EXPECT_EQ(user, c.userAfterOff);
        EXPECT_EQ(snapshot(folders.system), system);

        // On again: the program's own entry, once.
        EXPECT_TRUE(items.add(program));
        EXPECT_TRUE(items.contains(program));
        EXPECT_FALSE(items.add(program));
        // The entry written must start at login and name the program when read back through
        // programOfExec.
        const auto written = X11LoginItems::readEntry(items.ownEntryPath());
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->startsAtLogin());
        EXPECT_EQ(X11LoginItems::programOfExec(written->exec), program);
        // A second switch-off must also leave the system folders untouched.
        EXPECT_TRUE(items.remove(program));
        EXPECT_FALSE(items.contains(program));
        EXPECT_EQ(snapshot(folders.system), system);
    }
}

// What the session folders are: the user's configuration folder and XDG_CONFIG_DIRS.
TEST(X11AutostartDefaults, FoldersFollowTheXdgVariables)
{
    // Saved so the variable can be put back after the test.
    const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
    // Two folders, to show that their order is kept and autostart is appended to each.
    qputenv("XDG_CONFIG_DIRS", "/opt/one/xdg:/opt/two/xdg");
    const X11LoginItems::Folders folders = X11LoginItems::defaultFolders();
    EXPECT_EQ(folders.user, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                + QStringLiteral("/autostart"));
    // The system list follows XDG_CONFIG_DIRS in its order, most important first.
    EXPECT_EQ(folders.system, (QStringList{QStringLiteral("/opt/one/xdg/autostart"), QStringLiteral("/opt/two/xdg/autostart")}));
    // qgetenv gives an empty value both for an unset variable and for an empty one, so an empty
    // saved value is put back as unset.
    qputenv("XDG_CONFIG_DIRS", dirs);
    if (dirs.isEmpty())
        qunsetenv("XDG_CONFIG_DIRS");
}

} // namespace

#endif // QUORBEL_HAVE_X11
