#pragma once

#include "data/AIModel.h"
#include "settings/KeybindingManager.h"
#include "settings/KeyboardShortcutWrapper.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <optional>

// The user's preferences: the record stored in settings.json. A plain value; the settings
// store (Setting) holds the current one.
struct SettingsData {
    enum class Appearances { system, light, dark };
    // "system", "light" or "dark".
    static QString rawValue(Appearances appearance);
    // Exactly one of the three strings (case-sensitive), else no value.
    static std::optional<Appearances> appearanceFromRawValue(const QString& raw);

    class GeneralSettings {
    public:
        // Memberwise; runs none of the setters below.
        GeneralSettings(Appearances appAppearance, bool startAtLogin, bool showsFloatingToolbar,
                        AIModel userDefaultModel, QString userDefaultModelName,
                        QString defaultResponseLanguage);

        // The default section: appearance "system", both switches on, the model list's
        // default model, "English". User defaults are not consulted.
        static GeneralSettings defaults();
        // Reads the section from settings.json. The two mirrored switches come from user
        // defaults ("kLaunchAtLogin", "kShowsFloatingToolbar"; true when unset), never from
        // the file. Throws Json::DecodeError when the section is rejected.
        static GeneralSettings fromJson(const QJsonValue& value);
        QJsonObject toJson() const;

        Appearances appAppearance = Appearances::system;
        // The `model` member of the default model, kept even when the list has no such model.
        QString userDefaultModelName;
        QString defaultResponseLanguage;

        bool startAtLogin() const { return m_startAtLogin; }
        bool showsFloatingToolbar() const { return m_showsFloatingToolbar; }
        const AIModel& userDefaultModel() const { return m_userDefaultModel; }

        // These setters act beyond the record, on every assignment (also of the same value),
        // after the new value is stored:
        // writes "kLaunchAtLogin", then announces the value through the shared store's
        // startAtLoginAssigned (the program adds or removes the login item there).
        void setStartAtLogin(bool value);
        // writes "kShowsFloatingToolbar", then announces the value through the shared store's
        // showsFloatingToolbarAssigned (the program pauses (false) or resumes (true) the toolbar).
        void setShowsFloatingToolbar(bool value);
        // also sets userDefaultModelName to the model's `model`.
        void setUserDefaultModel(const AIModel& model);
        // Takes the default model anew from `models` by the stored name: the first model of
        // that name, else the list's default model. The stored name is kept either way.
        void resolveUserDefaultModel(const QList<AIModel>& models);

        bool operator==(const GeneralSettings&) const = default;

    private:
        bool m_startAtLogin = true;
        bool m_showsFloatingToolbar = true;
        AIModel m_userDefaultModel;
    };

    // Sections without preferences yet: written as {}, their content never read.
    struct ModelsSettings {
        bool operator==(const ModelsSettings&) const = default;
    };
    struct AccountSettings {
        bool operator==(const AccountSettings&) const = default;
    };
    struct PermissionsSettings {
        bool operator==(const PermissionsSettings&) const = default;
    };
    struct AboutSettings {
        bool operator==(const AboutSettings&) const = default;
    };

    struct CommandsSettings {
        QMap<QString, KeyboardShortcutWrapper> keybindings;

        // Throws Json::DecodeError when the section is rejected. Missing bindings are then
        // filled from the default table.
        static CommandsSettings fromJson(const QJsonValue& value,
                                         const KeybindingManager& manager = KeybindingManager::shared());
        QJsonObject toJson() const;
        // Adds every default binding the map lacks; bindings already present are kept.
        void mergeDefaultKeybindings(const KeybindingManager& manager = KeybindingManager::shared());

        bool operator==(const CommandsSettings&) const = default;
    };

    // The default record. Reads the model list afresh on every call.
    SettingsData();

    // Reads the root value of settings.json; throws Json::DecodeError when the file is rejected.
    static SettingsData fromJson(const QJsonValue& root);
    // Parses and reads the bytes of settings.json; throws Json::DecodeError (also when the
    // bytes are empty or not JSON).
    static SettingsData decode(const QByteArray& bytes);
    QJsonObject toJson() const;

    GeneralSettings general;
    ModelsSettings modes;
    AccountSettings account;
    CommandsSettings commands;
    PermissionsSettings permissions;
    AboutSettings about;

    bool operator==(const SettingsData&) const = default;
};

size_t qHash(const SettingsData::GeneralSettings& general, size_t seed = 0) noexcept;
size_t qHash(const SettingsData& data, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(SettingsData)
