#pragma once

#include "platform/Accessibility.h"

#include <QString>

#include <functional>
#include <mutex>

class QObject;

// Writes text into the frontmost application the way a user pastes it: the text goes on
// the general pasteboard and a Ctrl+V key stroke (Command+V in the program's key model)
// is posted. The text stays on the pasteboard afterwards. Safe to call from any thread.
class PasteService {
public:
    // How a replacement went into the other application.
    enum class Outcome {
        written, // through accessibility, and the element's text shows it
        pasted,  // by a paste: the key stroke was posted, the application is not asked
        failed,  // neither could be done; nothing changed and the user must be told
    };

    static PasteService& shared();
    PasteService() = default;

    // False when the paste key stroke could not be posted (the text is on the pasteboard).
    bool paste(const QString& text);

    // Puts `text` in place of the selection of `element` (the focused element of the
    // frontmost application): through its "AXSelectedText" when the application takes the
    // write, else by a paste. A write the application answered without changing its text
    // counts as not taken. An element that is gone (or no accessibility at all) fails:
    // a paste would land wherever the focus is now.
    // The application is never waited for: `done` is called on the main thread, on a later
    // turn of its loop, and never when `context` is gone by then (nor is anything pasted).
    void replaceSelectedText(const platform::Element& element, const QString& text, QObject* context,
                             std::function<void(Outcome outcome)> done);

    // The accessibility half of replaceSelectedText: the caller pastes when the write was not
    // taken (once the element's window holds the keyboard focus, where that can lag).
    enum class Write {
        written,  // the element's text shows it
        notTaken, // the element still holds its selection, but the application did not take the text
        failed,   // the element is gone, or there is no accessibility: a paste would land elsewhere
    };
    // Answered as replaceSelectedText is.
    void writeSelectedText(const platform::Element& element, const QString& text, QObject* context,
                           std::function<void(Write write)> done);

private:
    // Serialises the clear-and-write of the pasteboard between callers on different threads.
    std::recursive_mutex m_lock;
};
