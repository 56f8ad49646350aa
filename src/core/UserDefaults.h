#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// The standard user-defaults store: small typed preferences kept outside settings.json,
// under the exact key names the rest of the program uses ("kAppEnv", "ZQ_hasLaunched", ...).
// Backed by an INI file in the user's config folder named after the bundle identifier.
class UserDefaults {
public:
    static UserDefaults& standard();
    // Points the standard store at another file (tests), or back at the default when empty.
    static void resetStandardForTesting(const QString& filePath = {});

    explicit UserDefaults(const QString& filePath);

    // The stored object, or no value when the key holds nothing.
    std::optional<QVariant> object(const QString& key) const;
    bool hasObject(const QString& key) const;
    // The boolean reading of the key; false when it holds nothing.
    bool boolValue(const QString& key) const;
    // `defaultValue` when the key holds no object at all, else the boolean reading.
    bool boolOrDefault(const QString& key, bool defaultValue) const;
    // The string stored under the key, or no value when absent or not a string.
    std::optional<QString> string(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setValue(const QString& key, const QVariant& value);
    void removeObject(const QString& key);
    // Removes every key of this store.
    void clear();

    QString filePath() const;
    static QString defaultFilePath();

private:
    std::unique_ptr<QSettings> m_settings;
};
