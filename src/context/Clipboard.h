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
class Clipboard : public QObject {
    Q_OBJECT
public:
    static Clipboard& shared();
    // Reads the pasteboard's text and starts observing.
    explicit Clipboard(QObject* parent = nullptr);
    ~Clipboard() override;

    std::optional<QString> currentText() const { return m_currentText; }

    void startObserving();
    void stopObserving();
    bool isObserving() const { return m_isObserving; }

    // The pasteboard's plain text, unless it is marked secret.
    static std::optional<QString> offerableText(const platform::Pasteboard& pasteboard);


Q_SIGNALS:
    // Emitted on every change of the text.
    void currentTextChanged(const std::optional<QString>& text);

private:
    void handlePasteboardChange();

    std::optional<QString> m_currentText;
    QMetaObject::Connection m_notificationObserver;
    bool m_isObserving = false;
};
