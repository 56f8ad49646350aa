/*
 * Tests SettingsData, the settings record: its defaults, decoding from JSON text or objects,
 * writing back with toJson, equality and hashing. Decoding rejects wrong shapes by throwing
 * Json::DecodeError and turns null or missing members into defaults. It takes the two switches
 * from user defaults, but only when a general section is present. A stored model name is resolved
 * against the shared model list. The keybindings section is decoded member by member and merged
 * with the defaults of a KeybindingManager.
 */
#include "SettingsFixture.h"

#include "core/Json.h"
#include "settings/SettingsData.h"

#include <QJsonDocument>

namespace {

using Appearances = SettingsData::Appearances;

const QString kLaunchAtLogin = QStringLiteral("kLaunchAtLogin");
const QString kShowsFloatingToolbar = QStringLiteral("kShowsFloatingToolbar");

// The members are name, description, context, keybinding, modifier and id; bindings built here
// differ only by id.
KeyboardShortcutWrapper binding(const QString& id)
{
    return {QStringLiteral("Open"), QStringLiteral("Opens it"), QStringLiteral("Global"), QStringLiteral("o"),
            QStringLiteral("command"), id};
}

class SettingsDataTest : public SettingsFixture {};

// User defaults are set to false first, to show that a default-constructed record does not read
// them.
TEST_F(SettingsDataTest, TheDefaultRecordUsesTheModelListAndIgnoresUserDefaults)
{
    UserDefaults::standard().setBool(kLaunchAtLogin, false);
    UserDefaults::standard().setBool(kShowsFloatingToolbar, false);
    const SettingsData data;
    const AIModel expected = AIModels::shared().defaultModel();
    EXPECT_EQ(data.general.appAppearance, Appearances::system);
    EXPECT_TRUE(data.general.startAtLogin());
    EXPECT_TRUE(data.general.showsFloatingToolbar());
    EXPECT_EQ(data.general.userDefaultModel(), expected);
    EXPECT_EQ(data.general.userDefaultModelName, expected.model);
    EXPECT_EQ(data.general.defaultResponseLanguage, QStringLiteral("English"));
    EXPECT_TRUE(data.commands.keybindings.isEmpty());
}

TEST_F(SettingsDataTest, RejectedFiles)
{
    // Rejected are non-objects, wrongly typed members, appearance values outside the accepted
    // spelling ("Dark" fails while "dark" is read below), and keybindings lacking a string id or
    // having a non-string modifier.
    const char* rejected[] = {
        "",
        "not json",
        "[]",
        "5",
        R"({"general": 5})",
        R"({"general": []})",
        R"({"general": {"appAppearance": "blue"}})",
        R"({"general": {"appAppearance": "Dark"}})",
        R"({"general": {"appAppearance": 1}})",
        R"({"general": {"userDefaultModelName": 3}})",
        R"({"general": {"defaultResponseLanguage": true}})",
        R"({"commands": 5})",
        R"({"commands": {"keybindings": []}})",
        R"({"commands": {"keybindings": {"k": "x"}}})",
        R"({"commands": {"keybindings": {"k": {"name":"n","description":"d","context":"c","keybinding":"k","modifier":"m"}}}})",
        R"({"commands": {"keybindings": {"k": {"name":"n","description":"d","context":"c","keybinding":"k","modifier":"m","id":null}}}})",
        R"({"commands": {"keybindings": {"k": {"name":"n","description":"d","context":"c","keybinding":"k","modifier":7,"id":"i"}}}})",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SettingsData::decode(QByteArray(text)), Json::DecodeError);
    }
}

TEST_F(SettingsDataTest, MirroredSwitchesComeFromUserDefaultsWhenGeneralIsPresent)
{
    // The file's own switch values are never used: startAtLogin stays true in the first two cases
    // although the file says false.
    const QByteArray file = R"({"general": {"startAtLogin": false, "showsFloatingToolbar": true}})";

    // Unset keys count as true, whatever the file says.
    SettingsData data = SettingsData::decode(file);
    EXPECT_TRUE(data.general.startAtLogin());
    EXPECT_TRUE(data.general.showsFloatingToolbar());

    UserDefaults::standard().setBool(kShowsFloatingToolbar, false);
    data = SettingsData::decode(file);
    EXPECT_TRUE(data.general.startAtLogin());
    EXPECT_FALSE(data.general.showsFloatingToolbar());

    UserDefaults::standard().setBool(kLaunchAtLogin, false);
    UserDefaults::standard().setBool(kShowsFloatingToolbar, true);
    data = SettingsData::decode(file);
    EXPECT_FALSE(data.general.startAtLogin());
    EXPECT_TRUE(data.general.showsFloatingToolbar());
}

TEST_F(SettingsDataTest, WithoutGeneralBothSwitchesAreTrueEvenIfUserDefaultsSayFalse)
{
    UserDefaults::standard().setBool(kLaunchAtLogin, false);
    UserDefaults::standard().setBool(kShowsFloatingToolbar, false);
    // With general absent or null the whole record equals the defaults, user defaults
    // notwithstanding.
    for (const char* text : {"{}", R"({"general": null})"}) {
        SCOPED_TRACE(text);
        const SettingsData data = SettingsData::decode(QByteArray(text));
        EXPECT_TRUE(data.general.startAtLogin());
        EXPECT_TRUE(data.general.showsFloatingToolbar());
        EXPECT_EQ(data, SettingsData());
    }
}

TEST_F(SettingsDataTest, GeneralMembersMissingOrNullTakeTheirDefaults)
{
    // A null member is treated the same as a missing one.
    const QByteArray file =
        R"({"general": {"appAppearance": null, "userDefaultModelName": null, "defaultResponseLanguage": null}})";
    const SettingsData data = SettingsData::decode(file);
    EXPECT_EQ(data, SettingsData());
    EXPECT_EQ(SettingsData::decode(R"({"general": {}})"), SettingsData());
    EXPECT_EQ(SettingsData::decode(R"({"general": {"appAppearance": "dark"}})").general.appAppearance, Appearances::dark);
    EXPECT_EQ(SettingsData::decode(R"({"general": {"defaultResponseLanguage": "French"}})").general.defaultResponseLanguage,
              QStringLiteral("French"));
}

TEST_F(SettingsDataTest, TheStoredModelNameResolvesAgainstTheModelMemberOnly)
{
    const AIModel defaultModel = AIModels::shared().defaultModel();
    ASSERT_GE(AIModels::shared().models().size(), 2);
    const AIModel other = AIModels::shared().models().last();
    ASSERT_NE(other, defaultModel);
    // The display name must differ from the model key, or the second case would prove nothing.
    ASSERT_NE(other.name, other.model);

    struct Case {
        QString stored;
        AIModel resolved;
    };
    // Only an exact match on the model member resolves; anything else falls back to the default
    // model.
    const QList<Case> cases{
        {other.model, other},
        {other.name, defaultModel},                 // the display name is not the key
        {other.model.toUpper(), defaultModel},      // case-sensitive
        {QStringLiteral("retired-model"), defaultModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QJsonObject file{{"general", QJsonObject{{"userDefaultModelName", c.stored}}}};
        const SettingsData data = SettingsData::fromJson(file);
        EXPECT_EQ(data.general.userDefaultModel(), c.resolved);
        // The name stays as read and is written back unchanged.
        EXPECT_EQ(data.general.userDefaultModelName, c.stored);
        EXPECT_EQ(data.toJson()["general"].toObject()["userDefaultModelName"].toString(), c.stored);
    }
}

TEST_F(SettingsDataTest, EmptySectionsAcceptAnythingAndAreWrittenAsEmptyObjects)
{
    // The four empty sections accept any value, and an unknown key leaves the record equal to the
    // defaults.
    const SettingsData data =
        SettingsData::decode(R"({"modes": 5, "account": [1], "permissions": null, "about": "x", "unknown": 1})");
    EXPECT_EQ(data, SettingsData());
    const QJsonObject written = data.toJson();
    for (const char* key : {"modes", "account", "permissions", "about"})
        EXPECT_EQ(written.value(QLatin1String(key)), QJsonValue(QJsonObject{})) << key;
}

TEST_F(SettingsDataTest, KeybindingsAreReadWithTheirSixMembersAndExtraMembersIgnored)
{
    const QByteArray file = R"({"commands": {"keybindings": {"open": {"name":"Open","description":"Opens it",
        "context":"Global","keybinding":"o","modifier":"command","id":"open-id","extra":true}}}})";
    const SettingsData data = SettingsData::decode(file);
    ASSERT_EQ(data.commands.keybindings.size(), 1);
    EXPECT_EQ(data.commands.keybindings.value(QStringLiteral("open")), binding(QStringLiteral("open-id")));

    // These are empty because the shared manager has no default shortcuts to merge in.
    for (const char* text : {R"({"commands": {}})", R"({"commands": null})", R"({"commands": {"keybindings": null}})", "{}"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(SettingsData::decode(QByteArray(text)).commands.keybindings.isEmpty());
    }
}

TEST_F(SettingsDataTest, MergeAddsMissingDefaultsAndNeverReplacesABinding)
{
    // Defaults for "a" and "b"; the record already holds its own "a".
    const KeybindingManager manager({{QStringLiteral("a"), binding(QStringLiteral("default-a"))},
                                     {QStringLiteral("b"), binding(QStringLiteral("default-b"))}});
    SettingsData::CommandsSettings commands;
    commands.keybindings.insert(QStringLiteral("a"), binding(QStringLiteral("user-a")));
    commands.mergeDefaultKeybindings(manager);
    EXPECT_EQ(commands.keybindings.value(QStringLiteral("a")).id, QStringLiteral("user-a"));
    EXPECT_EQ(commands.keybindings.value(QStringLiteral("b")).id, QStringLiteral("default-b"));
    EXPECT_EQ(commands.keybindings.size(), 2);

    // Reading a section merges too.
    const auto read = SettingsData::CommandsSettings::fromJson(QJsonObject{}, manager);
    EXPECT_EQ(read.keybindings.keys(), (QStringList{"a", "b"}));

    // The shared manager in these tests has only a fallback and no shortcuts, which is why decoded
    // records elsewhere come out with no bindings.
    const KeyboardShortcutWrapper& fallback = KeybindingManager::shared().fallbackShortcut;
    EXPECT_EQ(fallback, (KeyboardShortcutWrapper{"?", "Test", "Fallback", "?", "shift", "fallback"}));
    EXPECT_TRUE(KeybindingManager::shared().keyboardShortcuts.isEmpty());
}

TEST_F(SettingsDataTest, TheDefaultRecordIsWrittenWithAllSixMembers)
{
    const SettingsData data;
    const QJsonObject written = data.toJson();
    // QJsonObject lists its keys sorted, hence the alphabetical order.
    EXPECT_EQ(written.keys(), (QStringList{"about", "account", "commands", "general", "modes", "permissions"}));
    // Commands is written with its keybindings member even when the map is empty.
    EXPECT_EQ(written.value("commands"), QJsonValue(QJsonObject{{"keybindings", QJsonObject{}}}));
    const QJsonObject general{
        {"appAppearance", "system"},
        {"startAtLogin", true},
        {"showsFloatingToolbar", true},
        {"userDefaultModelName", AIModels::shared().defaultModel().model},
        {"defaultResponseLanguage", "English"},
    };
    EXPECT_EQ(written.value("general"), QJsonValue(general));
}

TEST_F(SettingsDataTest, WrittenRecordsReadBackEqual)
{
    // Decoding reads startAtLogin from user defaults, so it is set to false to match what is
    // written; showsFloatingToolbar is true, the default for an unset key.
    UserDefaults::standard().setBool(kLaunchAtLogin, false); // the reader takes the switch from here
    SettingsData data;
    data.general = SettingsData::GeneralSettings(Appearances::light, false, true, modelNamed("gpt-4o"),
                                                 QStringLiteral("gpt-4o"), QStringLiteral("German"));
    data.commands.keybindings.insert(QStringLiteral("k"), binding(QStringLiteral("id")));
    const QByteArray bytes = QJsonDocument(data.toJson()).toJson();
    EXPECT_EQ(SettingsData::decode(bytes), data);
}

TEST_F(SettingsDataTest, EqualityCoversEveryGeneralFieldAndTheBindings)
{
    const SettingsData base;
    EXPECT_EQ(base, SettingsData());
    EXPECT_EQ(qHash(base), qHash(SettingsData()));

    // Each entry is a copy of the default record with exactly one change applied.
    auto changed = [&](auto mutate) {
        SettingsData copy = base;
        mutate(copy);
        return copy;
    };
    const AIModel other = modelNamed("gpt-4o");
    const QList<SettingsData> different{
        changed([](SettingsData& d) { d.general.appAppearance = Appearances::dark; }),
        changed([](SettingsData& d) { d.general.defaultResponseLanguage = QStringLiteral("German"); }),
        changed([](SettingsData& d) { d.general.userDefaultModelName = QStringLiteral("x"); }),
        // Only the resolved model differs; the stored name is the same.
        changed([&](SettingsData& d) {
            const auto& g = d.general;
            // The model differs but the stored name does not, so equality must compare the
            // resolved model as well.
            d.general = SettingsData::GeneralSettings(g.appAppearance, g.startAtLogin(), g.showsFloatingToolbar(), other,
                                                      g.userDefaultModelName, g.defaultResponseLanguage);
        }),
        changed([&](SettingsData& d) {
            const auto& g = d.general;
            d.general = SettingsData::GeneralSettings(g.appAppearance, false, g.showsFloatingToolbar(),
                                                      g.userDefaultModel(), g.userDefaultModelName,
                                                      g.defaultResponseLanguage);
        }),
        changed([](SettingsData& d) { d.commands.keybindings.insert(QStringLiteral("k"), binding(QStringLiteral("i"))); }),
    };
    // Every single-field change must make the record unequal to the defaults.
    for (qsizetype i = 0; i < different.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(different[i], base);
    }
}

} // namespace
