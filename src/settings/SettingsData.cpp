/*
 * Converts the preferences record to and from the JSON of settings.json, builds the default
 * record, and makes the general section's setters reach beyond the record. Decoding starts from
 * the default record, then replaces each section the file supplies: the general section takes its
 * two switches from user defaults and resolves its model against the shared model list, and the
 * commands section is filled up from the default keybinding table. The start-at-login and
 * floating-toolbar setters write user defaults and then raise signals on the shared Setting store,
 * whichever copy of the record they run on. The hashes combine the same members that equality
 * compares.
 */
#include "settings/SettingsData.h"

#include "core/Json.h"
#include "data/AIModels.h"
#include "settings/Setting.h"
#include "core/UserDefaults.h"

namespace {
// The same user-defaults key that LaunchAtLoginHelper reads and writes.
const QString kLaunchAtLogin = QStringLiteral("kLaunchAtLogin");
const QString kShowsFloatingToolbar = QStringLiteral("kShowsFloatingToolbar");
const QString englishLanguage = QStringLiteral("English");

// Wraps Json::asObject; `context` names the section or binding when the value is not an object.
QJsonObject expectObject(const QJsonValue& value, const QString& context)
{
    return Json::asObject(value, context);
}
} // namespace

// ---- Appearances ----------------------------------------------------------------------

QString SettingsData::rawValue(Appearances appearance)
{
    switch (appearance) {
    case Appearances::system: return QStringLiteral("system");
    case Appearances::light: return QStringLiteral("light");
    case Appearances::dark: return QStringLiteral("dark");
    }
    // Reached only by an enum value outside the three cases, for example one cast from an int; it
    // reads as "system".
    return QStringLiteral("system");
}

std::optional<SettingsData::Appearances> SettingsData::appearanceFromRawValue(const QString& raw)
{
    // Comparison is exact, so "Dark" or " dark" gives no value.
    for (Appearances appearance : {Appearances::system, Appearances::light, Appearances::dark}) {
        if (rawValue(appearance) == raw)
            return appearance;
    }
    return std::nullopt;
}

// ---- GeneralSettings ------------------------------------------------------------------

SettingsData::GeneralSettings::GeneralSettings(Appearances appAppearance, bool startAtLogin,
                                               bool showsFloatingToolbar, AIModel userDefaultModel,
                                               QString userDefaultModelName, QString defaultResponseLanguage)
    : appAppearance(appAppearance)
    , userDefaultModelName(std::move(userDefaultModelName))
    , defaultResponseLanguage(std::move(defaultResponseLanguage))
    , m_startAtLogin(startAtLogin)
    , m_showsFloatingToolbar(showsFloatingToolbar)
    , m_userDefaultModel(std::move(userDefaultModel))
{
}

SettingsData::GeneralSettings SettingsData::GeneralSettings::defaults()
{
    const AIModel model = AIModels::shared().defaultModel();
    // The name is the default model's own `model`, so a fresh record saves the same name it
    // resolves to.
    return GeneralSettings(Appearances::system, true, true, model, model.model, englishLanguage);
}

SettingsData::GeneralSettings SettingsData::GeneralSettings::fromJson(const QJsonValue& value)
{
    const QJsonObject object = expectObject(value, QStringLiteral("general"));

    // A missing "appAppearance" means "system"; only a present but unknown string is an error.
    Appearances appearance = Appearances::system;
    if (const auto raw = Json::optionalString(object, QStringLiteral("appAppearance"))) {
        const auto parsed = appearanceFromRawValue(*raw);
        // For example "sepia" throws here; Setting::load then keeps the file aside as
        // settings.json.bad and uses the default record.
        if (!parsed)
            throw Json::DecodeError(QStringLiteral("Cannot initialize Appearances from invalid String value for key \"appAppearance\""));
        appearance = *parsed;
    }

    // The two switches live in user defaults; the copies in the file are never read.
    const auto& defaults = UserDefaults::standard();
    // The default of true makes an unset key read as on, which is the fresh-installation state
    // that LaunchAtLoginHelper::reconcileAtLaunch acts on.
    const bool startAtLogin = defaults.boolOrDefault(kLaunchAtLogin, true);
    const bool showsFloatingToolbar = defaults.boolOrDefault(kShowsFloatingToolbar, true);

    const AIModels& models = AIModels::shared();
    // A missing name falls back to the list's current default model's name, which is then saved
    // from now on.
    const QString modelName = Json::optionalString(object, QStringLiteral("userDefaultModelName"))
                                  .value_or(models.defaultModel().model);

    const QString language = Json::optionalString(object, QStringLiteral("defaultResponseLanguage"))
                                 .value_or(englishLanguage);

    // An unknown model name stays as read, so the next save writes it back unchanged.
    GeneralSettings general(appearance, startAtLogin, showsFloatingToolbar, models.defaultModel(), modelName,
                            language);
    // Picks the model by name. If the list lacks that name, the list's default model is used, but
    // `modelName` stays as read.
    general.resolveUserDefaultModel(models.models());
    return general;
}

QJsonObject SettingsData::GeneralSettings::toJson() const
{
    // Both switches are written even though fromJson ignores them; user defaults remain the source
    // when the file is read.
    return QJsonObject{
        {QStringLiteral("appAppearance"), rawValue(appAppearance)},
        {QStringLiteral("startAtLogin"), m_startAtLogin},
        {QStringLiteral("showsFloatingToolbar"), m_showsFloatingToolbar},
        {QStringLiteral("userDefaultModelName"), userDefaultModelName},
        {QStringLiteral("defaultResponseLanguage"), defaultResponseLanguage},
    };
}

void SettingsData::GeneralSettings::setStartAtLogin(bool value)
{
    // The field and the user default are set before the signal, so a handler that reads
    // "kLaunchAtLogin" already sees the new value.
    m_startAtLogin = value;
    UserDefaults::standard().setBool(kLaunchAtLogin, value);
    // Goes through Setting::shared(), which creates the store if none exists, even when this
    // record is a copy not held by the store.
    Q_EMIT Setting::shared().startAtLoginAssigned(value);
}

void SettingsData::GeneralSettings::setShowsFloatingToolbar(bool value)
{
    m_showsFloatingToolbar = value;
    UserDefaults::standard().setBool(kShowsFloatingToolbar, value);
    Q_EMIT Setting::shared().showsFloatingToolbarAssigned(value);
}

void SettingsData::GeneralSettings::setUserDefaultModel(const AIModel& model)
{
    m_userDefaultModel = model;
    // Keeping the name in step means resolveUserDefaultModel later finds this same model again.
    userDefaultModelName = model.model;
}

void SettingsData::GeneralSettings::resolveUserDefaultModel(const QList<AIModel>& models)
{
    for (const AIModel& candidate : models) {
        // The first model with the stored name wins; models later in the list with the same name
        // are never chosen.
        if (candidate.model == userDefaultModelName) {
            m_userDefaultModel = candidate;
            return;
        }
    }
    // No match keeps userDefaultModelName unchanged. For example, a stored "x" against a list
    // without "x" gives the list's default model, and the file still says "x".
    m_userDefaultModel = AIModels::defaultModel(models);
}

// ---- CommandsSettings -----------------------------------------------------------------

SettingsData::CommandsSettings SettingsData::CommandsSettings::fromJson(const QJsonValue& value,
                                                                        const KeybindingManager& manager)
{
    const QJsonObject object = expectObject(value, QStringLiteral("commands"));
    CommandsSettings result;
    if (const auto bindings = Json::optionalObject(object, QStringLiteral("keybindings"))) {
        // Each binding must be an object; its key is passed as the context, so a bad entry is
        // rejected by name.
        for (auto it = bindings->constBegin(); it != bindings->constEnd(); ++it)
            result.keybindings.insert(it.key(), KeyboardShortcutWrapper::fromJson(expectObject(it.value(), it.key())));
    }
    // Runs after the file's bindings are in, so a binding the user changed is never overwritten by
    // its default.
    result.mergeDefaultKeybindings(manager);
    return result;
}

QJsonObject SettingsData::CommandsSettings::toJson() const
{
    QJsonObject bindings;
    for (auto it = keybindings.constBegin(); it != keybindings.constEnd(); ++it)
        bindings.insert(it.key(), it.value().toJson());
    return QJsonObject{{QStringLiteral("keybindings"), bindings}};
}

void SettingsData::CommandsSettings::mergeDefaultKeybindings(const KeybindingManager& manager)
{
    for (auto it = manager.keyboardShortcuts.constBegin(); it != manager.keyboardShortcuts.constEnd(); ++it) {
        // Keys already present are left as they are; only absent ones get the manager's binding.
        if (keybindings.contains(it.key()))
            continue;
        keybindings.insert(it.key(), manager.keyboardShortcuts.value(it.key(), manager.fallbackShortcut));
    }
}

// ---- SettingsData ---------------------------------------------------------------------

SettingsData::SettingsData()
    : general(GeneralSettings::defaults())
    , commands{KeybindingManager::shared().keyboardShortcuts}
{
}

SettingsData SettingsData::fromJson(const QJsonValue& root)
{
    // Start from the defaults, so the model list and the default bindings are consulted
    // even when the file supplies every member.
    SettingsData result;
    const QJsonObject object = expectObject(root, QStringLiteral("settings"));

    const QJsonValue general = object.value(QStringLiteral("general"));
    // A missing or null "general" gives the default section rather than an error.
    if (!general.isUndefined() && !general.isNull())
        result.general = GeneralSettings::fromJson(general);
    else
        result.general = GeneralSettings::defaults();

    // "modes", "account", "permissions" and "about" carry nothing: any content is accepted.

    const QJsonValue commands = object.value(QStringLiteral("commands"));
    if (!commands.isUndefined() && !commands.isNull())
        result.commands = CommandsSettings::fromJson(commands);
    else
        result.commands.keybindings = KeybindingManager::shared().keyboardShortcuts;

    return result;
}

SettingsData SettingsData::decode(const QByteArray& bytes)
{
    // The bytes must parse as a JSON object before any section is read.
    return fromJson(Json::parseObject(bytes));
}

QJsonObject SettingsData::toJson() const
{
    // Every section is always written. The four empty ones appear as {} under their keys,
    // ModelsSettings under "modes".
    return QJsonObject{
        {QStringLiteral("general"), general.toJson()},
        {QStringLiteral("modes"), QJsonObject{}},
        {QStringLiteral("account"), QJsonObject{}},
        {QStringLiteral("commands"), commands.toJson()},
        {QStringLiteral("permissions"), QJsonObject{}},
        {QStringLiteral("about"), QJsonObject{}},
    };
}

size_t qHash(const SettingsData::GeneralSettings& general, size_t seed) noexcept
{
    // The appearance is hashed through its raw string, and the switches through their getters.
    return qHashMulti(seed, SettingsData::rawValue(general.appAppearance), general.startAtLogin(),
                      general.showsFloatingToolbar(), general.userDefaultModel(), general.userDefaultModelName,
                      general.defaultResponseLanguage);
}

size_t qHash(const SettingsData& data, size_t seed) noexcept
{
    // General is hashed first, then each binding is chained onto that result in key order.
    size_t hash = qHash(data.general, seed);
    // QMap iterates in key order, so equal maps hash equally whatever order they were built in.
    for (auto it = data.commands.keybindings.constBegin(); it != data.commands.keybindings.constEnd(); ++it)
        hash = qHashMulti(hash, it.key(), it.value());
    return hash;
}
