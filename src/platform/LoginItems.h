#pragma once

#include <QString>

namespace platform {

// The programs the desktop starts when the user logs in, identified by program path.
class LoginItems {
public:
    virtual ~LoginItems();

    // Whether an item for this program's own path exists; false when the list cannot be read.
    virtual bool isEnabled() = 0;
    // Whether an item for the path exists; false when the list cannot be read.
    virtual bool contains(const QString& programPath) = 0;
    // Adds an item for the path unless one exists; true only when one was added
    // (false when one existed or the list cannot be written).
    virtual bool add(const QString& programPath) = 0;
    // Removes every item for the path; true when there was one and all were removed
    // (false when none existed or the list cannot be written).
    virtual bool remove(const QString& programPath) = 0;
};

} // namespace platform
