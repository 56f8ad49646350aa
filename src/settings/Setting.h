#pragma once

#include "settings/SettingsData.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

// The process-wide settings store: holds the current record and keeps settings.json in
// step with it, writing at most once per throttle interval (2 s) and always the newest value.
class Setting : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultThrottleInterval{2000};

    // Created on first use and kept for the life of the process.
    static Setting& shared();
    // Replaces the shared store with a new one (tests): `directory` empty means the
    // Application Support folder. The old store is dropped without writing what it held.
    static void resetSharedForTesting(const QString& directory = {},
                                      std::chrono::milliseconds throttleInterval = defaultThrottleInterval);

    // Loads settings.json from `directory` (empty: the Application Support folder). The
    // loaded record is written back at the next turn of the event loop.
    explicit Setting(const QString& directory = {},
                     std::chrono::milliseconds throttleInterval = defaultThrottleInterval,
                     QObject* parent = nullptr);
    ~Setting() override;

    // The whole current record, a copy.
    SettingsData preferences() const { return m_preferences; }
    // Every write, even of an equal value, notifies observers once and feeds the autosave once.
    void setPreferences(const SettingsData& preferences);
    // Writes one section through its path; one write of `preferences`.
    void setGeneral(const SettingsData::GeneralSettings& general);

    // Reads settings.json: the decoded record, or the default record when the file is
    // missing, unreadable or rejected. A file that cannot be used is kept aside as
    // settings.json.bad (with a warning) so the first save never wipes it silently.
    SettingsData load();
    // Writes the record pretty-printed and atomically. False with the reason on failure.
    bool save(const SettingsData& preferences, QString* error = nullptr);
    // save(), dropping any failure: the next write of `preferences` tries again.
    void autosave(const SettingsData& preferences);
    // Writes a change still held by the throttle now, so quitting never loses it.
    void flush();

    QString settingsDirectory() const { return m_directory; }
    QString settingsFilePath() const;

    // Takes the default model again from the model list by its stored name (after the list
    // changed); writes the general section when that gives another model.
    void resolveUserDefaultModel();

    // Called with every value the throttle lets through, before it is saved (tests).
    void setAutosaveObserverForTesting(std::function<void(const SettingsData&)> observer);

    // The throttle's time in milliseconds (any origin, never going back). By default the
    // monotonic clock and a timer. A test sets a clock of its own right after construction
    // (before the first value is let through) and so drives time itself: a value due later
    // is then held until the test moves its clock and calls clockMovedForTesting(), which
    // lets it through once its time has come. A value due at once still goes out at the next
    // turn of the event loop.
    using Clock = std::function<qint64()>;
    void setClockForTesting(Clock clock);
    void clockMovedForTesting();

Q_SIGNALS:
    // Before each write of `preferences`.
    void preferencesWillChange();
    // After each write of `preferences`, with the new record.
    void preferencesChanged(const SettingsData& preferences);
    // A general setting's setter ran (on every assignment, also of the same value), after the
    // record's copy holds the value and before the section is written back. The program acts
    // on them: the login item and the toolbar's pause.
    void startAtLoginAssigned(bool value);
    void showsFloatingToolbarAssigned(bool value);

private:
    void write(const SettingsData& preferences);
    // Latest-value throttle: a value after a quiet interval goes out at the next turn of the
    // event loop; later ones wait until the interval has passed since the last one let
    // through, the newest replacing any held one.
    void feedAutosave(const SettingsData& preferences);
    void letThrough();
    // Runs letThrough() after `delay`: the timer, or the test's clock for a later time.
    void scheduleLetThrough(std::chrono::milliseconds delay);
    bool letThroughScheduled() const { return m_throttleTimer.isActive() || m_dueAt.has_value(); }
    qint64 now() const { return m_clock ? m_clock() : m_monotonic.elapsed(); }
    void keepAside(const QString& path, const char* reason);

    QString m_directory;
    std::chrono::milliseconds m_interval;
    SettingsData m_preferences;
    std::optional<SettingsData> m_held;
    QTimer m_throttleTimer;
    QElapsedTimer m_monotonic;
    Clock m_clock;                        // a test's, in place of m_monotonic and the timer
    std::optional<qint64> m_dueAt;        // by m_clock: when a held value goes out
    std::optional<qint64> m_letThroughAt; // none until the first value is let through
    std::function<void(const SettingsData&)> m_autosaveObserver;
};
