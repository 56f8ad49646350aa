/*
 * Checks how the current platform is installed and chosen, login items, and how key events and key
 * combinations are described. current() installs the fake platform on first use when none is
 * installed, and install() replaces the platform that is installed.
 */
#include "support/FakeDesktop.h"

#include <QCoreApplication>

using namespace platform;

TEST(PlatformInstall, FakeIsInstalledOnFirstUseAndCanBeReplaced)
{
    // Clearing the installed platform makes the next current() call install the fake one.
    install(nullptr);
    Platform& first = current();
    EXPECT_EQ(first.name(), QStringLiteral("fake"));
    // Later calls return the same instance rather than a new one.
    EXPECT_EQ(&current(), &first);

    auto replacement = std::make_unique<fake::FakePlatform>();
    fake::FakePlatform* raw = replacement.get();
    // install takes ownership of the replacement, and current() then returns it.
    install(std::move(replacement));
    EXPECT_EQ(&current(), raw);
    // Leaves no platform installed when the test ends.
    install(nullptr);
}

TEST(PlatformInstall, DefaultExplainsThatTheDesktopIsSimulated)
{
    QString warning;
    // createDefault returns a fake platform and writes into warning why the real desktop is not
    // used.
    const std::unique_ptr<Platform> chosen = createDefault(&warning);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name(), QStringLiteral("fake"));
    EXPECT_TRUE(warning.contains(QStringLiteral("not available")));
    // A null warning pointer is accepted.
    EXPECT_TRUE(createDefault(nullptr)); // the warning is optional
}

TEST_F(PlatformFake, LoginItemsAddOnceAndRemoveEveryCopy)
{
    LoginItems& items = current().loginItems();
    const QString path = QCoreApplication::applicationFilePath();
    EXPECT_FALSE(items.isEnabled());
    EXPECT_TRUE(items.add(path));
    // add returns false when the path is already listed and leaves the list unchanged.
    EXPECT_FALSE(items.add(path)); // an existing item is not doubled
    EXPECT_TRUE(items.isEnabled());

    // Duplicate entries are set directly. remove drops every copy of the path, keeps the other
    // paths, and returns false once no copy is left.
    desktop->loginItems().setItems({QStringLiteral("/usr/bin/other"), path, path});
    EXPECT_TRUE(items.remove(path));
    EXPECT_EQ(desktop->loginItems().items(), QStringList{QStringLiteral("/usr/bin/other")});
    EXPECT_FALSE(items.remove(path));

    // While login items are unavailable, add fails, contains reports false even for a listed path,
    // and the stored list stays as it was.
    desktop->loginItems().setAvailable(false);
    EXPECT_FALSE(items.add(path));
    EXPECT_FALSE(items.contains(QStringLiteral("/usr/bin/other")));
    EXPECT_EQ(desktop->loginItems().items(), QStringList{QStringLiteral("/usr/bin/other")});
}

TEST(PlatformKeyEvent, KeysCarryTheCharactersAKeyboardWouldType)
{
    struct Case {
        quint16 key;
        ModifierFlags flags;
        QString characters;
        std::optional<SpecialKey> special;
    };
    // Shift changes the characters (a becomes A), while Command and Option do not. Escape has
    // characters but no special key.
    const Case cases[] = {
        {keycode::a, modifier::command, QStringLiteral("a"), std::nullopt},
        {keycode::a, modifier::shift, QStringLiteral("A"), std::nullopt},
        {keycode::comma, modifier::command | modifier::option, QStringLiteral(","), std::nullopt},
        {keycode::tab, 0, QStringLiteral("\t"), SpecialKey::tab},
        {keycode::returnKey, modifier::command, QStringLiteral("\r"), SpecialKey::carriageReturn},
        {keycode::keypadEnter, 0, QString(QChar(0x03)), SpecialKey::enter},
        {keycode::upArrow, 0, QString(QChar(0xF700)), SpecialKey::upArrow},
        {keycode::rightArrow, modifier::shift, QString(QChar(0xF703)), SpecialKey::rightArrow},
        {keycode::escape, 0, QString(QChar(0x1b)), std::nullopt},
    };
    for (const Case& c : cases) {
        const Event event = makeKeyEvent(EventType::keyDown, c.key, c.flags);
        EXPECT_EQ(event.charactersIgnoringModifiers, c.characters) << c.key;
        EXPECT_EQ(event.specialKey(), c.special) << c.key;
        // Only device-independent bits are compared, and numericPad and function are dropped as
        // well, so just the modifiers given to makeKeyEvent are checked.
        EXPECT_EQ(event.modifierFlags & modifier::deviceIndependentMask & ~(modifier::numericPad | modifier::function),
                  c.flags) << c.key;
    }
    // With all four modifiers set, the names appear in a fixed order and end with the key.
    EXPECT_EQ(describeKeyCombination(keycode::r, modifier::command | modifier::shift | modifier::option | modifier::control),
              QStringLiteral("Super+Ctrl+Alt+Shift+R"));
}
