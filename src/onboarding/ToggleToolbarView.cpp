#include "onboarding/ToggleToolbarView.h"

#include "accessibility/AccessibilityPermissionMonitor.h"
#include "onboarding/PageModel.h"
#include "onboarding/SettingRow.h"
#include "onboarding/WelcomeElements.h"
#include "settings/AppSettings.h"
#include "settings/GroupedFormSection.h"
#include "settings/Setting.h"
#include "settings/ToggleSwitch.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

ToggleToolbarView::ToggleToolbarView(PageModel& pageModel, std::function<void()> openAccessibilitySettings,
                                     QWidget* parent)
    : QWidget(parent)
    , page(pageModel)
    , m_permissionMonitor(new AccessibilityPermissionMonitor(this))
    , m_openAccessibilitySettings(std::move(openAccessibilitySettings))
{
    QVBoxLayout* layout = WelcomeElements::frame(this);
    if (QLabel* icon = WelcomeElements::appIcon(this))
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(WelcomeElements::title(QStringLiteral("Use floating AI toolbar"), this), 0, Qt::AlignHCenter);
    layout->addWidget(
        WelcomeElements::subtitle(QStringLiteral("Would you like to see quick AI tools appear when you select text?"), this),
        0, Qt::AlignHCenter);
    layout->addStretch(1);
    auto* screenshot = new QLabel(this);
    screenshot->setFixedSize(400, 110);
    screenshot->setPixmap(
        ImageAsset::pixmap(QStringLiteral("screenshot_floating_toolbar"), screenshot->size(), devicePixelRatioF()));
    layout->addWidget(screenshot, 0, Qt::AlignHCenter);

    // The form sits in a fixed 440 × 80 frame; its one row keeps its own height inside it.
    auto* form = new QWidget(this);
    form->setFixedSize(440, 80);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* section = new GroupedFormSection(QString(), form);
    m_toggle = new ToggleSwitch(nullptr, ToggleSwitch::ControlSize::small);
    section->addRow(new SettingRow(QStringLiteral("Show AI toolbar for selected text"), std::nullopt, m_toggle));
    formLayout->addWidget(section, 0, Qt::AlignVCenter);
    layout->addWidget(form, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_button = WelcomeElements::pageButton(QString(), this);
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    layout->setAlignment(buttons, Qt::AlignHCenter);

    auto showStored = [this] {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(AppSettings().value().showsFloatingToolbar());
        updateButton();
    };
    showStored();
    connect(&Setting::shared(), &Setting::preferencesChanged, this, showStored);
    connect(m_toggle, &ToggleSwitch::clicked, this, [](bool checked) { AppSettings().setShowsFloatingToolbar(checked); });
    connect(m_permissionMonitor, &AccessibilityPermissionMonitor::isPermissionGrantedChanged, this,
            &ToggleToolbarView::updateButton);
    connect(m_button, &StyledButton::clicked, this, [this] {
        if (buttonContinues())
            nextPage();
        else
            this->openAccessibilitySettings();
    });
}

bool ToggleToolbarView::buttonContinues() const
{
    return !AppSettings().value().showsFloatingToolbar() || m_permissionMonitor->isPermissionGranted();
}

void ToggleToolbarView::updateButton()
{
    // There is no settings page to open for the permission here: the button turns the desktop's
    // accessibility support on itself, and says so.
    m_button->setText(buttonContinues() ? QStringLiteral("Continue") : QStringLiteral("Turn On Accessibility"));
}

void ToggleToolbarView::nextPage()
{
    page.next();
}

void ToggleToolbarView::openAccessibilitySettings()
{
    // The page stays. The action itself grants the permission when it can (it turns the
    // accessibility support on), so the button reads "Continue" at once, without waiting for
    // the next poll; the user moves on with it.
    if (m_openAccessibilitySettings)
        m_openAccessibilitySettings();
    m_permissionMonitor->checkPermission();
}
