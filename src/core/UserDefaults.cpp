/*
 * A typed key-value store over an INI-format QSettings file, with one lazily created standard
 * instance. Reads go through object(), which turns an absent key into no value before the typed
 * getters convert it. Every writer calls sync() right after its change, so the file on disk
 * follows each write. resetStandardForTesting replaces the standard object itself, so references
 * taken from an earlier standard() dangle afterwards.
 */
#include "core/UserDefaults.h"

#include "core/Constants.h"

#include <QDir>
#include <QStandardPaths>

namespace {
std::unique_ptr<UserDefaults>& standardInstance()
{
    // Never destroyed with the static objects at exit, while others may still call it.
    static auto* instance = new std::unique_ptr<UserDefaults>;
    return *instance;
}
} // namespace

UserDefaults& UserDefaults::standard()
{
    auto& instance = standardInstance();
    // Created on first use; the heap-held holder outlives static destruction, so late callers
    // still reach it.
    if (!instance)
        instance = std::make_unique<UserDefaults>(defaultFilePath());
    return *instance;
}

void UserDefaults::resetStandardForTesting(const QString& filePath)
{
    standardInstance() = std::make_unique<UserDefaults>(filePath.isEmpty() ? defaultFilePath() : filePath);
}

QString UserDefaults::defaultFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // For example, a base of /home/u/.config and an identifier app.id give
    // /home/u/.config/app.id.conf.
    return QDir(base).filePath(appBundleIdentifier() + QStringLiteral(".conf"));
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

std::optional<QVariant> UserDefaults::object(const QString& key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key);
}

bool UserDefaults::hasObject(const QString& key) const
{
    return m_settings->contains(key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    return boolOrDefault(key, false);
}

bool UserDefaults::boolOrDefault(const QString& key, bool defaultValue) const
{
    const auto value = object(key);
    if (!value)
        return defaultValue;
    // INI files hand booleans back as the strings "true"/"false"; numbers count as
    // true when non-zero, like any other boolean reading of a stored object.
    if (value->typeId() == QMetaType::QString) {
        // Trimmed and lower-cased first, so " Yes " and "TRUE" both count as true.
        const QString text = value->toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        bool isNumber = false;
        // Other text must parse as a number: "0" or "0.0" is false, "2" is true, and text such as
        // "no" or "on" is false.
        const double number = text.toDouble(&isNumber);
        return isNumber && number != 0.0;
    }
    return value->toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto value = object(key);
    // Only QString-typed objects count; an object of any other type gives no value.
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // QVariant's conversion, so the text "42" read back from the INI file gives 42, while text
    // that is no integer gives no value.
    const qint64 number = value->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void UserDefaults::setBool(const QString& key, bool value)
{
    setValue(key, value);
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    setValue(key, value);
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    // Written to the file at once rather than left to QSettings' later write.
    m_settings->sync();
}

void UserDefaults::removeObject(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

void UserDefaults::clear()
{
    m_settings->clear();
    m_settings->sync();
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}
