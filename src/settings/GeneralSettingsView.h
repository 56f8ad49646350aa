#pragma once

#include "settings/AppSettings.h"

#include <QStringList>
#include <QWidget>

class GroupedFormSection;
class QComboBox;
class ShortcutRecorder;
class ToggleSwitch;

// The General tab: start at login, the floating toolbar, the launcher's global shortcut, the
// default model and the default response language. Every change is written to the settings
// store at once; the page redraws from the store whenever the settings change.
class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsView(QWidget* parent = nullptr);

    // The 20 response languages offered, in order.
    static const QStringList& responseLanguages();

    ToggleSwitch* startAtLoginSwitch() const { return m_startAtLogin; }
    ToggleSwitch* floatingToolbarSwitch() const { return m_showsFloatingToolbar; }
    ShortcutRecorder* launcherShortcutRecorder() const { return m_recorder; }
    QComboBox* modelPicker() const { return m_model; }
    QComboBox* languagePicker() const { return m_language; }

    // Reads every control's value from the store again (the model options too).
    void refresh();

private:
    AppSettings settings;
    ToggleSwitch* m_startAtLogin = nullptr;
    ToggleSwitch* m_showsFloatingToolbar = nullptr;
    ShortcutRecorder* m_recorder = nullptr;
    QComboBox* m_model = nullptr;
    QComboBox* m_language = nullptr;
    QList<AIModel> m_modelOptions;
};
