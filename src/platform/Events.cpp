/*
 * Builds and describes input events in the program's key model. A US-layout table maps virtual key
 * codes to the characters they type, and the make* functions fill Event records from it, adding
 * numeric-pad and function flags to arrows and keeping click counts only on button events.
 * describeKeyCombination turns a key code plus modifiers into a label such as "Ctrl+Shift+K". A
 * translator installed on the application gives Qt's shortcut texts the same names, and
 * fromQt/toQt convert modifiers in both directions through one shared pair table.
 */
#include "platform/Events.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QTranslator>

namespace platform {

namespace {

// The UTF-16 unit a key types without Shift (lower) and with it (upper); keys that Shift leaves
// unchanged store the same unit twice.
struct KeyText {
    char16_t lower;
    char16_t upper;
};

// US layout: what each key types, without and with Shift.
const QHash<quint16, KeyText>& usLayout()
{
    // Built once, on the first call, by an immediately invoked lambda; C++ makes that
    // function-local static initialisation thread-safe.
    static const QHash<quint16, KeyText> table = [] {
        QHash<quint16, KeyText> t;
        const auto letter = [&t](quint16 code, char ch) {
            // Upper case comes from shifting the letter by the alphabet offset: 'q' - 'a' + 'A'
            // gives 'Q'.
            t.insert(code, {char16_t(ch), char16_t(ch - 'a' + 'A')});
        };
        letter(keycode::a, 'a'); letter(keycode::s, 's'); letter(keycode::d, 'd'); letter(keycode::f, 'f');
        letter(keycode::h, 'h'); letter(keycode::g, 'g'); letter(keycode::z, 'z'); letter(keycode::x, 'x');
        letter(keycode::c, 'c'); letter(keycode::v, 'v'); letter(keycode::b, 'b'); letter(keycode::q, 'q');
        letter(keycode::w, 'w'); letter(keycode::e, 'e'); letter(keycode::r, 'r'); letter(keycode::y, 'y');
        letter(keycode::t, 't'); letter(keycode::o, 'o'); letter(keycode::u, 'u'); letter(keycode::i, 'i');
        letter(keycode::p, 'p'); letter(keycode::l, 'l'); letter(keycode::j, 'j'); letter(keycode::k, 'k');
        letter(keycode::n, 'n'); letter(keycode::m, 'm');
        t.insert(keycode::digit1, {u'1', u'!'}); t.insert(keycode::digit2, {u'2', u'@'});
        t.insert(keycode::digit3, {u'3', u'#'}); t.insert(keycode::digit4, {u'4', u'$'});
        t.insert(keycode::digit5, {u'5', u'%'}); t.insert(keycode::digit6, {u'6', u'^'});
        t.insert(keycode::digit7, {u'7', u'&'}); t.insert(keycode::digit8, {u'8', u'*'});
        t.insert(keycode::digit9, {u'9', u'('}); t.insert(keycode::digit0, {u'0', u')'});
        t.insert(keycode::equal, {u'=', u'+'}); t.insert(keycode::minus, {u'-', u'_'});
        t.insert(keycode::rightBracket, {u']', u'}'}); t.insert(keycode::leftBracket, {u'[', u'{'});
        t.insert(keycode::quote, {u'\'', u'"'}); t.insert(keycode::semicolon, {u';', u':'});
        t.insert(keycode::backslash, {u'\\', u'|'}); t.insert(keycode::comma, {u',', u'<'});
        t.insert(keycode::slash, {u'/', u'?'}); t.insert(keycode::period, {u'.', u'>'});
        t.insert(keycode::grave, {u'`', u'~'}); t.insert(keycode::space, {u' ', u' '});
        t.insert(keycode::returnKey, {u'\r', u'\r'});
        t.insert(keycode::keypadEnter, {u'\x03', u'\x03'});
        // Tab is the one control key here whose shifted unit differs from the unshifted one.
        t.insert(keycode::tab, {u'\t', u'\x19'});
        t.insert(keycode::deleteKey, {u'\x7f', u'\x7f'});
        t.insert(keycode::escape, {u'\x1b', u'\x1b'});
        const auto special = [&t](quint16 code, SpecialKey key) {
            // A special key's "character" is the SpecialKey value itself, with or without Shift,
            // so Event::specialKey recognises the events makeKeyEvent builds for these keys.
            t.insert(code, {char16_t(key), char16_t(key)});
        };
        special(keycode::leftArrow, SpecialKey::leftArrow);
        special(keycode::rightArrow, SpecialKey::rightArrow);
        special(keycode::downArrow, SpecialKey::downArrow);
        special(keycode::upArrow, SpecialKey::upArrow);
        special(keycode::forwardDelete, SpecialKey::deleteForward);
        special(keycode::home, SpecialKey::home);
        special(keycode::end, SpecialKey::end);
        special(keycode::pageUp, SpecialKey::pageUp);
        special(keycode::pageDown, SpecialKey::pageDown);
        return t;
    }();
    return table;
}

const QHash<quint16, QString>& keyNames()
{
    // Display names for keys whose typed text is blank or a control code; describeKeyCombination
    // checks them before any typed text, and the translator below reuses several of them.
    static const QHash<quint16, QString> names = {
        {keycode::space, QStringLiteral("Space")},       {keycode::returnKey, QStringLiteral("Return")},
        {keycode::tab, QStringLiteral("Tab")},           {keycode::escape, QStringLiteral("Esc")},
        {keycode::deleteKey, QStringLiteral("Backspace")}, {keycode::forwardDelete, QStringLiteral("Delete")},
        {keycode::leftArrow, QStringLiteral("Left")},    {keycode::rightArrow, QStringLiteral("Right")},
        {keycode::upArrow, QStringLiteral("Up")},        {keycode::downArrow, QStringLiteral("Down")},
        {keycode::home, QStringLiteral("Home")},         {keycode::end, QStringLiteral("End")},
        {keycode::pageUp, QStringLiteral("Page Up")},    {keycode::pageDown, QStringLiteral("Page Down")},
        {keycode::keypadEnter, QStringLiteral("Enter")},
    };
    return names;
}

} // namespace

bool isMouseEventType(EventType type)
{
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::mouseEntered:
    case EventType::mouseExited:
    case EventType::scrollWheel:
    case EventType::otherMouseDown:
    case EventType::otherMouseUp:
    case EventType::otherMouseDragged:
        return true;
    case EventType::keyDown:
    case EventType::keyUp:
    case EventType::flagsChanged:
        return false;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

std::optional<SpecialKey> Event::specialKey() const
{
    // charactersIgnoringModifiers is preferred, and characters is used only when it is empty; only
    // the first UTF-16 unit is examined.
    const QString& text = charactersIgnoringModifiers.isEmpty() ? characters : charactersIgnoringModifiers;
    if (text.isEmpty())
        return std::nullopt;
    // Any unit may be cast here; the switch keeps just the listed keys, so 'a' matches no case and
    // gives nothing.
    switch (static_cast<SpecialKey>(text.front().unicode())) {
    case SpecialKey::enter:
    case SpecialKey::tab:
    case SpecialKey::newline:
    case SpecialKey::carriageReturn:
    case SpecialKey::backTab:
    case SpecialKey::deleteKey:
    case SpecialKey::upArrow:
    case SpecialKey::downArrow:
    case SpecialKey::leftArrow:
    case SpecialKey::rightArrow:
    case SpecialKey::deleteForward:
    case SpecialKey::home:
    case SpecialKey::end:
    case SpecialKey::pageUp:
    case SpecialKey::pageDown:
        return static_cast<SpecialKey>(text.front().unicode());
    }
    return std::nullopt;
}

QString usLayoutCharacters(quint16 keyCode, bool shift)
{
    // A code missing from the table gives an empty string, which callers test with isEmpty.
    const auto it = usLayout().constFind(keyCode);
    if (it == usLayout().cend())
        return {};
    return QString(QChar(shift ? it->upper : it->lower));
}

Event makeKeyEvent(EventType type, quint16 keyCode, ModifierFlags flags, double timestamp)
{
    Event event;
    event.type = type;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    event.timestamp = timestamp;
    // Every code from leftArrow through upArrow counts as an arrow.
    const bool isArrow = keyCode >= keycode::leftArrow && keyCode <= keycode::upArrow;
    // Arrow keys report themselves as numeric-pad and function keys, as keyboards do.
    if (isArrow)
        event.modifierFlags |= modifier::numericPad | modifier::function;
    // The text always comes from the US table and only Shift changes it: command+C gives "c",
    // shift+C gives "C". Both character fields end up identical.
    event.charactersIgnoringModifiers = usLayoutCharacters(keyCode, flags & modifier::shift);
    event.characters = event.charactersIgnoringModifiers;
    return event;
}

// A modifier change carries only the flags and the modifier's key code, with no characters and no
// location.
Event makeFlagsChangedEvent(ModifierFlags flags, double timestamp, quint16 keyCode)
{
    Event event;
    event.type = EventType::flagsChanged;
    event.modifierFlags = flags;
    event.timestamp = timestamp;
    event.keyCode = keyCode;
    return event;
}

Event makeMouseEvent(EventType type, QPointF location, double timestamp, qint64 clickCount)
{
    Event event;
    event.type = type;
    event.locationInScreen = location;
    event.timestamp = timestamp;
    // Only button presses and releases keep the click count; moves, drags and scrolls get 0
    // whatever was passed.
    const bool isButton = type == EventType::leftMouseDown || type == EventType::leftMouseUp
        || type == EventType::rightMouseDown || type == EventType::rightMouseUp
        || type == EventType::otherMouseDown || type == EventType::otherMouseUp;
    event.clickCount = isButton ? clickCount : 0;
    return event;
}

Event makeScrollEvent(QPointF location, double deltaX, double deltaY, double timestamp)
{
    Event event;
    event.type = EventType::scrollWheel;
    event.locationInScreen = location;
    event.scrollingDeltaX = deltaX;
    event.scrollingDeltaY = deltaY;
    event.timestamp = timestamp;
    return event;
}

QString modifierName(ModifierFlags flag)
{
    // The program's key model keeps the Mac's modifier bits; Linux keyboards and desktops call
    // those keys Ctrl (command), Alt (option) and Super (control).
    switch (flag) {
    case modifier::control: return QStringLiteral("Super");
    case modifier::command: return QStringLiteral("Ctrl");
    case modifier::option: return QStringLiteral("Alt");
    case modifier::shift: return QStringLiteral("Shift");
    default: return {};
    }
}

QString describeKeyCombination(quint16 keyCode, ModifierFlags flags, const QString& typed)
{
    QStringList parts;
    // Modifiers are always listed in this order, whatever the bits: control|command|shift gives
    // "Super+Ctrl+Shift+...".
    for (const ModifierFlags flag : {modifier::control, modifier::command, modifier::option, modifier::shift}) {
        if (flags & flag)
            parts << modifierName(flag);
    }
    const QString typedKey = typed.left(1);
    // Typed text is used only when its first unit is printable and not whitespace, so a control
    // code or a space falls through to the later choices.
    const bool typesVisibleText = !typedKey.isEmpty() && typedKey.front().isPrint() && !typedKey.front().isSpace();
    // The key name is chosen in this order: the named-key table, then the typed character in upper
    // case, then the US-layout character, then "key" followed by the decimal code. Space with
    // typed " " therefore shows "Space".
    if (const auto it = keyNames().constFind(keyCode); it != keyNames().cend())
        parts << *it;
    else if (typesVisibleText)
        parts << typedKey.toUpper();
    else if (const QString text = usLayoutCharacters(keyCode, false); !text.isEmpty())
        parts << text.toUpper();
    else
        parts << QStringLiteral("key %1").arg(keyCode);
    return parts.join(QLatin1Char('+'));
}

namespace {

// The toolkit asks its translators for the key names it writes ("QShortcut" context); this one
// answers with the program's names and leaves everything else untranslated.
class QtKeyNames final : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Claims to be non-empty even though no catalogue is loaded into it, since it answers from the
    // table in translate.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // Any other context, or a null pointer, gives an empty string, which Qt treats as
        // untranslated and so keeps the source text.
        if (!context || !sourceText || qstrcmp(context, "QShortcut") != 0)
            return {};
        // The toolkit's names of its modifiers (each with the flag it stands for, see toQt) and
        // of the keys it abbreviates; the names it shares with the program need no answer.
        static const QHash<QByteArray, QString> names = {
            {"Meta", modifierName(modifier::control)},      {"Ctrl", modifierName(modifier::command)},
            {"Alt", modifierName(modifier::option)},        {"Shift", modifierName(modifier::shift)},
            {"Del", keyNames().value(keycode::forwardDelete)}, {"PgUp", keyNames().value(keycode::pageUp)},
            {"PgDown", keyNames().value(keycode::pageDown)},
        };
        // A source text missing from the table also gives an empty string and stays as Qt wrote
        // it.
        return names.value(QByteArray(sourceText));
    }
};

} // namespace

void installQtKeyNames()
{
    auto* application = QCoreApplication::instance();
    // Does nothing without an application, or when a QtKeyNames is already its direct child, so
    // repeated calls install one translator; the application owns it as its parent.
    if (!application || application->findChild<QtKeyNames*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    QCoreApplication::installTranslator(new QtKeyNames(application));
}

namespace {
// One table serves both directions, so command pairs with Qt's Control and control with Meta. The
// function flag has no pair: toQt drops it, and an arrow event's numericPad|function becomes
// KeypadModifier alone.
constexpr std::pair<ModifierFlags, Qt::KeyboardModifier> qtModifierPairs[] = {
    {modifier::command, Qt::ControlModifier}, {modifier::control, Qt::MetaModifier},
    {modifier::option, Qt::AltModifier},      {modifier::shift, Qt::ShiftModifier},
    {modifier::numericPad, Qt::KeypadModifier},
};
} // namespace

ModifierFlags modifier::fromQt(Qt::KeyboardModifiers modifiers)
{
    ModifierFlags flags = 0;
    // Bits with no pair in the table are dropped; an empty input gives 0.
    for (const auto& [flag, qt] : qtModifierPairs) {
        if (modifiers & qt)
            flags |= flag;
    }
    return flags;
}

Qt::KeyboardModifiers modifier::toQt(ModifierFlags flags)
{
    Qt::KeyboardModifiers modifiers;
    // Flags with no pair in the table are dropped here as well.
    for (const auto& [flag, qt] : qtModifierPairs) {
        if (flags & flag)
            modifiers |= qt;
    }
    return modifiers;
}

} // namespace platform
