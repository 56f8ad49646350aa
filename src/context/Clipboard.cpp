/*
 * Keeps the offerable pasteboard text current. The singleton starts observing the notification
 * center and reads the pasteboard once at creation. Each matching notification clears
 * isTextFromCreation and starts another background read. Each read takes a new serial in
 * m_latestRead, and only the answer carrying the latest serial is applied. Secret contents turn
 * into no text, and currentTextChanged is emitted only when the result differs from the stored
 * text.
 */
#include "context/Clipboard.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "platform/Platform.h"

Clipboard& Clipboard::shared()
{
    // Allocated once and never deleted, so it observes for the whole process.
    static Clipboard* clipboard = new Clipboard;
    return *clipboard;
}

Clipboard::Clipboard(QObject* parent) : QObject(parent)
{
    startObserving();
    readPasteboard();
}

Clipboard::~Clipboard()
{
    stopObserving();
}

std::optional<QString> Clipboard::offerableText(const platform::PasteboardText& text)
{
    if (text.holdsSecret)
        return std::nullopt;
    return text.string;
}

void Clipboard::startObserving()
{
    if (m_isObserving)
        return;
    stopObserving();
    // The app shell posts the notification with the general pasteboard as its object; a
    // notification naming any other object is about something else.
    m_notificationObserver = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
                                     [this](const QString& name, QObject* object) {
                                         if (object == &platform::current().pasteboard().changes()
                                             && name == QLatin1String(pasteboardDidChangeNotification))
                                             handlePasteboardChange();
                                     });
    m_isObserving = true;
}

void Clipboard::stopObserving()
{
    if (m_notificationObserver)
        disconnect(m_notificationObserver);
    m_notificationObserver = {};
    m_isObserving = false;
}

void Clipboard::handlePasteboardChange()
{
    // Cleared before the read starts, because the text now belongs to a change seen after creation
    // even while its read is pending.
    m_isTextFromCreation = false;
    readPasteboard();
}

void Clipboard::readPasteboard()
{
    // Example: reads 1 and 2 start back to back. When read 1 answers, m_latestRead is already 2,
    // so its text is dropped.
    const quint64 id = ++m_latestRead;
    platform::current().pasteboard().readTextInBackground(this, [this, id](const platform::PasteboardText& read) {
        // A newer change is being read: this answer is about contents that are gone.
        if (id != m_latestRead)
            return;
        const std::optional<QString> text = offerableText(read);
        if (!text)
            QLOG_DEBUG(QStringLiteral("The clipboard was read: no text"));
        // Equal optionals, including two absent ones, emit nothing, so unchanged text or repeated
        // secret contents stays silent.
        if (text == m_currentText)
            return;
        m_currentText = text;
        QLOG_DEBUG(QStringLiteral("The clipboard's text changed: %1")
                       .arg(text ? QStringLiteral("%1 characters").arg(text->size()) : QStringLiteral("none")));
        Q_EMIT currentTextChanged(m_currentText);
    });
}
