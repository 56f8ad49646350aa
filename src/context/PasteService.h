#pragma once

#include <QString>

#include <mutex>

// Writes text into the frontmost application the way a user pastes it: the text goes on
// the general pasteboard and a Ctrl+V key stroke (Command+V in the program's key model)
// is posted. The text stays on the pasteboard afterwards. Safe to call from any thread.
class PasteService {
public:
    static PasteService& shared();
    PasteService() = default;

    void paste(const QString& text);

private:
    // Serialises the clear-and-write of the pasteboard between callers on different threads.
    std::recursive_mutex m_lock;
};
