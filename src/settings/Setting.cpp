#include "settings/Setting.h"

#include "core/Constants.h"
#include "core/Json.h"
#include "core/Log.h"
#include "data/AIModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {
Setting*& sharedInstance()
{
    // Never released: the store lives until the process ends.
    static Setting* instance = nullptr;
    return instance;
}
} // namespace

Setting& Setting::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = new Setting();
    return *instance;
}

void Setting::resetSharedForTesting(const QString& directory, std::chrono::milliseconds throttleInterval)
{
    auto& instance = sharedInstance();
    delete instance;
    instance = nullptr;
    instance = new Setting(directory, throttleInterval);
}

Setting::Setting(const QString& directory, std::chrono::milliseconds throttleInterval, QObject* parent)
    : QObject(parent)
    , m_directory(directory.isEmpty() ? applicationSupportDirectory() : directory)
    , m_interval(throttleInterval)
{
    m_monotonic.start();
    m_throttleTimer.setSingleShot(true);
    m_throttleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_throttleTimer, &QTimer::timeout, this, &Setting::letThrough);
    // The throttle may still hold the newest change when the program quits.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Setting::flush);

    m_preferences = load();
    // The autosave starts with the current value, so every launch writes settings.json.
    feedAutosave(m_preferences);
    // A new model list (a sign-in, the hourly refresh) may describe the chosen model anew,
    // or no longer hold it: the default model is taken again by its stored name.
    connect(&AIModels::shared(), &AIModels::modelsChanged, this, &Setting::resolveUserDefaultModel);
}

void Setting::resolveUserDefaultModel()
{
    SettingsData::GeneralSettings general = m_preferences.general;
    general.resolveUserDefaultModel(AIModels::shared().models());
    if (general.userDefaultModel() != m_preferences.general.userDefaultModel())
        setGeneral(general);
}

Setting::~Setting() = default;

QString Setting::settingsFilePath() const
{
    return QDir(m_directory).filePath(QStringLiteral("settings.json"));
}

void Setting::setPreferences(const SettingsData& preferences)
{
    write(preferences);
}

void Setting::setGeneral(const SettingsData::GeneralSettings& general)
{
    SettingsData updated = m_preferences;
    updated.general = general;
    write(updated);
}

void Setting::write(const SettingsData& preferences)
{
    Q_EMIT preferencesWillChange();
    m_preferences = preferences;
    Q_EMIT preferencesChanged(m_preferences);
    feedAutosave(m_preferences);
}

SettingsData Setting::load()
{
    const QString path = settingsFilePath();
    if (!QFile::exists(path)) {
        // Parents included: a fresh home may lack the data folder itself.
        QDir().mkpath(m_directory);
        return SettingsData();
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        keepAside(path, "could not be read");
        return SettingsData();
    }
    const QByteArray bytes = file.readAll();
    file.close();

    try {
        return SettingsData::decode(bytes);
    } catch (const Json::DecodeError&) {
        // The reason is not logged: it may quote what the user wrote in the file.
        keepAside(path, "could not be decoded");
        return SettingsData();
    }
}

void Setting::keepAside(const QString& path, const char* reason)
{
    const QString badPath = path + QStringLiteral(".bad");
    QFile::remove(badPath);
    if (QFile::rename(path, badPath))
        QLOG_WARNING(QStringLiteral("settings.json %1; kept it as settings.json.bad and using the default settings")
                         .arg(QLatin1String(reason)));
    else
        QLOG_WARNING(QStringLiteral("settings.json %1 and could not be kept aside; using the default settings")
                         .arg(QLatin1String(reason)));
}

bool Setting::save(const SettingsData& preferences, QString* error)
{
    const QString reason =
        Json::writePrettyAtomically(settingsFilePath(), QJsonDocument(preferences.toJson()));
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

void Setting::autosave(const SettingsData& preferences)
{
    save(preferences); // a failed save is dropped; the next change tries again
}

void Setting::flush()
{
    m_throttleTimer.stop();
    m_dueAt.reset();
    if (!m_held)
        return;
    const SettingsData value = std::move(*m_held);
    m_held.reset();
    m_letThroughAt = now();
    if (m_autosaveObserver)
        m_autosaveObserver(value);
    autosave(value);
}

void Setting::setAutosaveObserverForTesting(std::function<void(const SettingsData&)> observer)
{
    m_autosaveObserver = std::move(observer);
}

void Setting::setClockForTesting(Clock clock)
{
    m_clock = std::move(clock);
}

void Setting::clockMovedForTesting()
{
    if (m_dueAt && now() >= *m_dueAt) {
        m_dueAt.reset();
        letThrough();
    }
}

void Setting::scheduleLetThrough(std::chrono::milliseconds delay)
{
    if (m_clock && delay.count() > 0)
        m_dueAt = now() + delay.count();
    else
        m_throttleTimer.start(delay);
}

void Setting::feedAutosave(const SettingsData& preferences)
{
    m_held = preferences;
    if (letThroughScheduled())
        return; // already due; the newest value goes out then

    std::chrono::milliseconds delay{0};
    if (m_letThroughAt) {
        const auto elapsed = std::chrono::milliseconds(now() - *m_letThroughAt);
        if (elapsed < m_interval)
            delay = m_interval - elapsed;
    }
    scheduleLetThrough(delay);
}

void Setting::letThrough()
{
    if (!m_held)
        return;
    if (m_letThroughAt) {
        const auto elapsed = std::chrono::milliseconds(now() - *m_letThroughAt);
        if (elapsed < m_interval) { // a timer that fired early must not shorten the interval
            scheduleLetThrough(m_interval - elapsed);
            return;
        }
    }
    flush();
}
