#pragma once

#include "platform/Pasteboard.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <optional>

// The plain text on the general pasteboard, kept current from the app shell's
// "pasteboardDidChangeNotification", for the launcher's clipboard context item.
//
// Text that a password manager marked secret is never taken: while the pasteboard holds
// such contents `currentText` is absent.
//
// The pasteboard's owner is another application, so its text is read in the background:
// `currentText` is the text of the latest change that has been answered. Each change starts
// a read of its own, and the answer to an older change never replaces a newer one's.
class Clipboard : public QObject {
    Q_OBJECT
public:
    static Clipboard& shared();
    // Starts reading the pasteboard's text and observing.
    explicit Clipboard(QObject* parent = nullptr);
    ~Clipboard() override;

    std::optional<QString> currentText() const { return m_currentText; }
    // Whether `currentText` is still what the pasteboard held when the clipboard was made: no
    // change has been seen since. The read of that text answers a moment after the making.
    bool isTextFromCreation() const { return m_isTextFromCreation; }

    void startObserving();
    void stopObserving();
    bool isObserving() const { return m_isObserving; }

    // The pasteboard's plain text, unless it is marked secret.
    static std::optional<QString> offerableText(const platform::PasteboardText& text);


Q_SIGNALS:
    // Emitted on every change of the text.
    void currentTextChanged(const std::optional<QString>& text);

private:
    void handlePasteboardChange();
    void readPasteboard();

    std::optional<QString> m_currentText;
    QMetaObject::Connection m_notificationObserver;
    bool m_isObserving = false;
    bool m_isTextFromCreation = true;
    quint64 m_latestRead = 0; // the id of the read whose answer is awaited
};
