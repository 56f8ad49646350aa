/*
 * Builds the Quick Start page as a centred column: icon, title, subtitle, a fixed gap, a two-row
 * form, and a Continue button that advances the shared page model. The login switch mirrors the
 * stored preference and is re-read on every preferences change; a click writes through the
 * launch-at-login helper. The recorder hands each recorded or cleared shortcut straight to the
 * shortcut manager.
 */
#include "onboarding/PreSettingView.h"

#include "context/ShortcutManager.h"
#include "onboarding/PageModel.h"
#include "onboarding/SettingRow.h"
#include "onboarding/WelcomeElements.h"
#include "settings/AppSettings.h"
#include "settings/GroupedFormSection.h"
#include "settings/LaunchAtLoginHelper.h"
#include "settings/Setting.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ToggleSwitch.h"
#include "ui/ButtonStyles.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

PreSettingView::PreSettingView(PageModel& pageModel, QWidget* parent)
    : QWidget(parent)
    , page(pageModel)
{
    QVBoxLayout* layout = WelcomeElements::frame(this);
    layout->addStretch(1);
    if (QLabel* icon = WelcomeElements::appIcon(this))
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(WelcomeElements::title(QStringLiteral("Quick Start"), this), 0, Qt::AlignHCenter);
    layout->addWidget(WelcomeElements::subtitle(QStringLiteral("Set up and start using Quorbel"), this), 0,
                      Qt::AlignHCenter);
    WelcomeElements::fixedGap(layout);

    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    // The 100-point side margins narrow the form further inside the frame's own 36-point margins.
    formLayout->setContentsMargins(100, 0, 100, 0);
    auto* section = new GroupedFormSection(QString(), form);
    // No parent is given here; the SettingRow reparents its control to itself.
    m_startAtLogin = new ToggleSwitch(nullptr, ToggleSwitch::ControlSize::small);
    section->addRow(new SettingRow(QStringLiteral("Start at login"),
                                   QStringLiteral("Automatically launch Quorbel when your computer restarts"), m_startAtLogin));
    m_recorder = new ShortcutRecorder(GlobalShortcutName::openLauncher, [](const std::optional<GlobalShortcut>& shortcut) {
        ShortcutManager::shared().setOpenLauncherShortcut(shortcut);
    });
    section->addRow(new SettingRow(QStringLiteral("Activation shortcut"),
                                   QStringLiteral("Bring up the Quorbel launcher window in any app"), m_recorder),
                    m_recorder->messageLabel());
    formLayout->addWidget(section);
    layout->addWidget(form);

    layout->addStretch(1);
    m_button = WelcomeElements::pageButton(QStringLiteral("Continue"), this);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);

    auto showStored = [this] {
        // Blocking the switch's signals keeps this refresh from emitting anything, so showing the
        // stored value never writes it back.
        const QSignalBlocker block(m_startAtLogin);
        m_startAtLogin->setChecked(AppSettings().value().startAtLogin());
    };
    // Runs once now and again on every preferences change, so the switch follows changes made
    // elsewhere.
    showStored();
    connect(&Setting::shared(), &Setting::preferencesChanged, this, showStored);
    // Only a click writes the choice, and it goes through the helper, not through AppSettings
    // directly.
    connect(m_startAtLogin, &ToggleSwitch::clicked, this, [](bool checked) {
        LaunchAtLoginHelper::setStartAtLogin(checked);
    });
    connect(m_button, &StyledButton::clicked, this, &PreSettingView::nextPage);
}

void PreSettingView::nextPage()
{
    page.next();
}
