#pragma once

#include "settings/SettingsData.h"

// Reads and writes the general section of the shared store. Reads come from the store
// itself, so holders that are not views see a write at once.
class AppSettings {
public:
    SettingsData::GeneralSettings value() const;
    // Writes the whole section: one write of `preferences`, running none of the field setters.
    void setValue(const SettingsData::GeneralSettings& general) const;

    // Each reads the section, assigns the field on the copy (running its setter's side
    // effects), then writes the section back.
    void setAppAppearance(SettingsData::Appearances appearance) const;
    void setStartAtLogin(bool value) const;
    void setShowsFloatingToolbar(bool value) const;
    void setUserDefaultModel(const AIModel& model) const;
    void setUserDefaultModelName(const QString& name) const;
    void setDefaultResponseLanguage(const QString& language) const;
};
