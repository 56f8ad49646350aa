#pragma once

#include "platform/LoginItems.h"

#include <QStringList>

namespace platform::fake {

// Login items kept in memory, as program paths in list order (duplicates allowed, as the
// user may have added the same program twice).
class FakeLoginItems final : public LoginItems {
public:
    FakeLoginItems();
    ~FakeLoginItems() override;

    bool isEnabled() override;
    bool contains(const QString& programPath) override;
    bool add(const QString& programPath) override;
    bool remove(const QString& programPath) override;

    // ---- test control -------------------------------------------------------------------
    QStringList items() const { return m_items; }
    void setItems(const QStringList& items) { m_items = items; }
    // While unavailable the list can be neither read nor written.
    void setAvailable(bool available) { m_available = available; }
    // The path isEnabled() looks for; the test program's own path by default.
    void setOwnProgramPath(const QString& path) { m_ownPath = path; }

private:
    QStringList m_items;
    QString m_ownPath;
    bool m_available = true;
};

} // namespace platform::fake
