/*
 * Simulates the desktop's login items as an in-memory list of program paths; the program's own
 * entry is the executable path taken at construction. While unavailable, lookups report false and
 * changes fail.
 */
#include "platform/fake/FakeLoginItems.h"

#include <QCoreApplication>

namespace platform::fake {

FakeLoginItems::FakeLoginItems() : m_ownPath(QCoreApplication::applicationFilePath()) {}

FakeLoginItems::~FakeLoginItems() = default;

bool FakeLoginItems::isEnabled()
{
    return contains(m_ownPath);
}

bool FakeLoginItems::contains(const QString& programPath)
{
    return m_available && m_items.contains(programPath);
}

bool FakeLoginItems::add(const QString& programPath)
{
    // Adding a path already present fails rather than duplicating it.
    if (!m_available || m_items.contains(programPath))
        return false;
    m_items.append(programPath);
    return true;
}

bool FakeLoginItems::remove(const QString& programPath)
{
    if (!m_available)
        return false;
    // False when the path was not in the list.
    return m_items.removeAll(programPath) > 0;
}

} // namespace platform::fake
