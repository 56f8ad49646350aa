/*
 * Builds the General settings page from GroupedFormSection rows and keeps it in step with the
 * store: user actions call setters on an AppSettings member, or LaunchAtLoginHelper for start at
 * login, and refresh() rewrites every control from the stored values whenever preferences or the
 * model list change. The model picker's entries are a snapshot of AIModels taken in refresh() and
 * kept in m_modelOptions, so a picked index maps back to the same model.
 */
#include "settings/GeneralSettingsView.h"

#include "context/ShortcutManager.h"
#include "data/AIModels.h"
#include "settings/GroupedFormSection.h"
#include "settings/LaunchAtLoginHelper.h"
#include "settings/Setting.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The language picker's indexes are positions in this list both ways: activated writes the name at
// the index, and refresh() selects the stored name's index.
const QStringList& GeneralSettingsView::responseLanguages()
{
    static const QStringList languages = {
        QStringLiteral("Arabic"),     QStringLiteral("Bengali"),  QStringLiteral("Chinese (Hong Kong)"),
        QStringLiteral("Chinese (Simplified)"), QStringLiteral("Chinese (Taiwan)"), QStringLiteral("English"),
        QStringLiteral("French"),     QStringLiteral("German"),   QStringLiteral("Hindi"),
        QStringLiteral("Indonesian"), QStringLiteral("Italian"),  QStringLiteral("Japanese"),
        QStringLiteral("Korean"),     QStringLiteral("Portuguese"), QStringLiteral("Russian"),
        QStringLiteral("Spanish"),    QStringLiteral("Swahili"),  QStringLiteral("Thai"),
        QStringLiteral("Turkish"),    QStringLiteral("Vietnamese"),
    };
    return languages;
}

GeneralSettingsView::GeneralSettingsView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(16);

    auto* general = new GroupedFormSection(QStringLiteral("General"), this);
    m_startAtLogin = new ToggleSwitch;
    general->addRow(QStringLiteral("Start at login"), m_startAtLogin);
    m_showsFloatingToolbar = new ToggleSwitch;
    general->addRow(QStringLiteral("Show toolbar for selected text"), m_showsFloatingToolbar);
    layout->addWidget(general);

    auto* shortcuts = new GroupedFormSection(QStringLiteral("Shortcuts"), this);
    m_recorder = new ShortcutRecorder(GlobalShortcutName::openLauncher, [](const std::optional<GlobalShortcut>& shortcut) {
        ShortcutManager::shared().setOpenLauncherShortcut(shortcut);
    });
    shortcuts->addRow(QStringLiteral("Launcher shortcut"), m_recorder, m_recorder->messageLabel());
    layout->addWidget(shortcuts);

    auto* models = new GroupedFormSection(QStringLiteral("Default model setting"), this);
    m_model = new QComboBox;
    m_model->setMinimumWidth(200);
    models->addRow(QStringLiteral("Default model"), m_model);
    m_language = new QComboBox;
    m_language->setMinimumWidth(200);
    m_language->addItems(responseLanguages());
    models->addRow(QStringLiteral("Default response language"), m_language);
    layout->addWidget(models);
    layout->addStretch(1);

    // Every write goes through the field's setter, even when the value is unchanged.
    connect(m_startAtLogin, &ToggleSwitch::clicked, this, [](bool checked) {
        // Start at login goes through the helper, which stores the choice and writes the desktop's
        // real state back when the two differ.
        LaunchAtLoginHelper::setStartAtLogin(checked);
    });
    connect(m_showsFloatingToolbar, &ToggleSwitch::clicked, this,
            [this](bool checked) { settings.setShowsFloatingToolbar(checked); });
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        // The options as they were when the page was drawn.
        if (index >= 0 && index < m_modelOptions.size())
            settings.setUserDefaultModel(m_modelOptions.at(index));
    });
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { settings.setDefaultResponseLanguage(responseLanguages().value(index)); });

    connect(&Setting::shared(), &Setting::preferencesChanged, this, &GeneralSettingsView::refresh);
    // A new model list brings new options; the store takes the chosen model from it again
    // by its stored name (and the page redraws from that write too).
    connect(&AIModels::shared(), &AIModels::modelsChanged, this, &GeneralSettingsView::refresh);
    refresh();
}

void GeneralSettingsView::refresh()
{
    const SettingsData::GeneralSettings general = settings.value();
    {
        // Blockers keep these programmatic updates from emitting the controls' own signals while
        // the store is read back.
        const QSignalBlocker block(m_startAtLogin);
        m_startAtLogin->setChecked(general.startAtLogin());
    }
    {
        const QSignalBlocker block(m_showsFloatingToolbar);
        m_showsFloatingToolbar->setChecked(general.showsFloatingToolbar());
    }
    {
        const QSignalBlocker block(m_model);
        m_model->clear();
        int selected = -1;
        // The snapshot is replaced on each refresh, so an activated index refers to the list now
        // shown.
        m_modelOptions = AIModels::shared().models();
        const QList<AIModel>& list = m_modelOptions;
        for (qsizetype i = 0; i < list.size(); ++i) {
            m_model->addItem(list[i].name, list[i].id());
            // Only a model equal in every field counts as the chosen one.
            if (list[i] == general.userDefaultModel())
                selected = int(i);
        }
        // With no equal model, selected stays -1 and the picker shows no choice.
        m_model->setCurrentIndex(selected);
    }
    {
        const QSignalBlocker block(m_language);
        // indexOf gives -1 for a language not in the list, which leaves the picker empty; a stored
        // "Dutch", for example, selects nothing.
        m_language->setCurrentIndex(int(responseLanguages().indexOf(general.defaultResponseLanguage)));
    }
}
