#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <any>
#include <optional>

// One entry of the launcher's page stack: which page it is and what it shows. Entries are
// told apart by their own UUID only, so two pages made from the same command are still two
// entries.
struct Page {
    enum class ID { Home, Config, Result };
    enum class Flag { SingleTop, ClearTop };

    // A new entry with a fresh UUID.
    Page(ID id, std::any data = {}, std::optional<Flag> flag = std::nullopt);

    QUuid uuid;
    ID id;
    // A LauncherMenu for a Config page, a CommandPtr for a Result page.
    std::any data;
    std::optional<Flag> flag;

    friend bool operator==(const Page& a, const Page& b) { return a.uuid == b.uuid; }

    static QString rawValue(ID id);
    // Exactly "Home", "Config" or "Result"; otherwise none.
    static std::optional<ID> idFromRawValue(const QString& raw);
};

size_t qHash(const Page& page, size_t seed = 0) noexcept;
