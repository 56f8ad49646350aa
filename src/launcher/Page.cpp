/*
 * Builds page entries with a fresh UUID and maps the three page ids to and from their names.
 * Hashing uses only the UUID, matching `operator==`, so equal pages always hash alike.
 */
#include "launcher/Page.h"

#include <QHashFunctions>

Page::Page(ID id, std::any data, std::optional<Flag> flag)
    : uuid(QUuid::createUuid())
    , id(id)
    , data(std::move(data))
    , flag(flag)
{
}

QString Page::rawValue(ID id)
{
    switch (id) {
    case ID::Home:
        return QStringLiteral("Home");
    case ID::Config:
        return QStringLiteral("Config");
    case ID::Result:
        return QStringLiteral("Result");
    }
    return {};
}

std::optional<Page::ID> Page::idFromRawValue(const QString& raw)
{
    // The lookup goes through `rawValue`, so names match exactly, case included.
    for (ID id : {ID::Home, ID::Config, ID::Result}) {
        if (rawValue(id) == raw)
            return id;
    }
    return std::nullopt;
}

size_t qHash(const Page& page, size_t seed) noexcept
{
    return qHash(page.uuid, seed);
}
