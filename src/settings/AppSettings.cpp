/*
 * Wraps the general section of the shared Setting store. value() reads the section fresh each
 * time, and each setter copies it, changes one field and writes the whole section back through
 * setValue.
 */
#include "settings/AppSettings.h"

#include "settings/Setting.h"

SettingsData::GeneralSettings AppSettings::value() const
{
    return Setting::shared().preferences().general;
}

void AppSettings::setValue(const SettingsData::GeneralSettings& general) const
{
    Setting::shared().setGeneral(general);
}

void AppSettings::setAppAppearance(SettingsData::Appearances appearance) const
{
    auto general = value();
    general.appAppearance = appearance;
    setValue(general);
}

void AppSettings::setStartAtLogin(bool value) const
{
    // The this-> is needed because the parameter named value hides the value() method.
    auto general = this->value();
    general.setStartAtLogin(value);
    setValue(general);
}

void AppSettings::setShowsFloatingToolbar(bool value) const
{
    auto general = this->value();
    general.setShowsFloatingToolbar(value);
    setValue(general);
}

void AppSettings::setUserDefaultModel(const AIModel& model) const
{
    auto general = value();
    general.setUserDefaultModel(model);
    setValue(general);
}

void AppSettings::setUserDefaultModelName(const QString& name) const
{
    auto general = value();
    // Assigned directly, unlike the model setter above, which goes through setUserDefaultModel.
    general.userDefaultModelName = name;
    setValue(general);
}

void AppSettings::setDefaultResponseLanguage(const QString& language) const
{
    auto general = value();
    general.defaultResponseLanguage = language;
    setValue(general);
}
