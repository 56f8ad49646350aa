// The menu record: its JSON form, its identity and the two checks that send an entry
// through the configuration page.
#include "core/Json.h"
#include "data/LauncherMenu.h"

#include <gtest/gtest.h>

namespace {

// Builds a menu object holding the same eleven keys that EveryRequiredKeyIsRequired lists, and
// none of the optional ones. Tests use it both as decoder input and as the exact JSON that toJson
// must give back.
QJsonObject menuObject()
{
    return Json::parseObject(R"({"id": "C3FC520E-734F-5762-B642-B9C06338AD0B", "seq": 1, "title": "Translate",
        "group": "Language", "group_seq": 3, "group_available_on_data_types": ["text"], "template_id": "translate",
        "icon": "globe", "icon_type": "symbol", "icon_bg": "Cyan", "available_on_data_types": ["text", "code"]})");
}

// Gives a template with id "t" and one "string" parameter per pair, in the given order, with the
// name and required flag taken from the pair. An empty list gives a template with no parameters,
// which the table test relies on.
PromptTemplate templateWith(const QList<std::pair<const char*, bool>>& params)
{
    PromptTemplate t;
    t.id = QStringLiteral("t");
    for (const auto& [name, required] : params)
        t.params.append(Param{.name = QString::fromUtf8(name), .type = QStringLiteral("string"), .required = required});
    return t;
}

TEST(LauncherMenuCodec, OptionalKeysAbsentOrNullDecodeAbsentAndAreNotWritten)
{
    // Two inputs must give the same result: the bare object, and one that adds explicit nulls for
    // the three optional keys plus a "template" object. Both decode with every optional unset and
    // encode back to menuObject(). So null counts as absent, the "template" key is not read, and
    // unset optionals are not written.
    QJsonObject withNulls = menuObject();
    withNulls.insert(QStringLiteral("is_menu_param_required"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("sub_menu_param_name"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("sub_menus"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("template"), QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}});
    for (const QJsonObject& object : {menuObject(), withNulls}) {
        const LauncherMenu menu = LauncherMenu::fromJson(object);
        // A single check over the OR of all four optionals: a failure here means at least one was
        // set, but the message does not say which.
        EXPECT_FALSE(menu.isMenuParamRequired || menu.subMenuParamName || menu.subMenus || menu.promptTemplate);
        EXPECT_EQ(menu.toJson(), menuObject());
    }
}

TEST(LauncherMenuCodec, RoundTripKeepsEveryField)
{
    QJsonObject full = menuObject();
    full.insert(QStringLiteral("is_menu_param_required"), true);
    full.insert(QStringLiteral("sub_menu_param_name"), QStringLiteral("Language"));
    full.insert(QStringLiteral("sub_menus"), QJsonArray{QStringLiteral("English"), QStringLiteral("French")});
    LauncherMenu menu = LauncherMenu::fromJson(full);
    // The template is set by hand because decoding leaves promptTemplate empty. toJson still
    // equals `full`, so the template never appears in the JSON form.
    menu.promptTemplate = templateWith({{"Language", true}});
    EXPECT_EQ(menu.toJson(), full);
    EXPECT_EQ(menu.seq, 1);
    EXPECT_EQ(menu.groupSeq, 3);
    EXPECT_EQ(menu.subMenus, (QStringList{QStringLiteral("English"), QStringLiteral("French")}));
}

TEST(LauncherMenuCodec, EveryRequiredKeyIsRequired)
{
    // Each key that menuObject holds is tried twice: once removed and once set to null. Both must
    // throw Json::DecodeError, so for required keys a null counts as missing.
    for (const char* key : {"id", "seq", "title", "group", "group_seq", "group_available_on_data_types", "template_id",
                            "icon", "icon_type", "icon_bg", "available_on_data_types"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = menuObject();
        missing.remove(QLatin1String(key));
        EXPECT_THROW(LauncherMenu::fromJson(missing), Json::DecodeError);
        QJsonObject null = menuObject();
        null.insert(QLatin1String(key), QJsonValue::Null);
        EXPECT_THROW(LauncherMenu::fromJson(null), Json::DecodeError);
    }
}

// Equality looks at the id alone. Changing only the title keeps a and b equal, and changing only
// the id makes them differ.
TEST(LauncherMenuIdentity, EqualByIdOnlyAndAlwaysARowUuid)
{
    LauncherMenu a = LauncherMenu::fromJson(menuObject());
    LauncherMenu b = a;
    b.title = QStringLiteral("Other");
    EXPECT_EQ(a, b);
    b.id = QStringLiteral("1E0B5F56-0000-4000-8000-000000000000");
    b.title = a.title;
    EXPECT_NE(a, b);
    // Canonically equivalent spellings are the same text.
    LauncherMenu composed = a;
    composed.id = QStringLiteral("caf\u00e9");
    LauncherMenu decomposed = a;
    decomposed.id = QStringLiteral("cafe\u0301");
    EXPECT_EQ(composed, decomposed);

    // An id that is a UUID string maps to that UUID. An id that is not, such as "translate-menu",
    // still gets a non-null uuid that is the same on every call and differs from the one derived
    // from composed's id.
    EXPECT_EQ(a.uuid(), QUuid::fromString(QLatin1String("C3FC520E-734F-5762-B642-B9C06338AD0B")));
    LauncherMenu named = a;
    named.id = QStringLiteral("translate-menu");
    EXPECT_FALSE(named.uuid().isNull());
    EXPECT_EQ(named.uuid(), named.uuid());
    EXPECT_NE(named.uuid(), composed.uuid());
}

TEST(LauncherMenuParams, ConfigurableAndRequiredTable)
{
    // Each row gives the expected answers of the two checks. A parameter whose name equals
    // subMenuParamName, compared case-sensitively, does not make the menu configurable: "Language"
    // against "language" still counts. For hasRequiredParams that parameter still counts: "only
    // parameter is the sub-menu's" is not configurable but is required.
    const struct {
        const char* name;
        std::optional<PromptTemplate> promptTemplate;
        std::optional<QString> subMenuParamName;
        bool configurable;
        bool required;
    } cases[] = {
        {"no template", std::nullopt, QStringLiteral("Language"), false, false},
        {"template without parameters", templateWith({}), QStringLiteral("Language"), false, false},
        {"only parameter is the sub-menu's", templateWith({{"Language", true}}), QStringLiteral("Language"), false, true},
        {"sub-menu name in another case", templateWith({{"Language", false}}), QStringLiteral("language"), true, false},
        {"single parameter, no sub-menu", templateWith({{"Language", false}}), std::nullopt, true, false},
        {"two parameters, one the sub-menu's", templateWith({{"Language", false}, {"Tone", false}}),
         QStringLiteral("Language"), true, false},
        {"one required among several", templateWith({{"A", false}, {"B", true}, {"C", false}}), std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly decoded menu and overwrites both fields, so nothing
        // carries over from the previous row.
        LauncherMenu menu = LauncherMenu::fromJson(menuObject());
        menu.promptTemplate = c.promptTemplate;
        menu.subMenuParamName = c.subMenuParamName;
        EXPECT_EQ(menu.hasConfigurableParams(), c.configurable);
        EXPECT_EQ(menu.hasRequiredParams(), c.required);
    }
}

} // namespace
