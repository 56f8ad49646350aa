#include "context/Clipboard.h"

#include "core/Constants.h"
#include "core/NotificationCenter.h"
#include "platform/Platform.h"

Clipboard& Clipboard::shared()
{
    static Clipboard* clipboard = new Clipboard;
    return *clipboard;
}

Clipboard::Clipboard(QObject* parent) : QObject(parent)
{
    m_currentText = offerableText(platform::current().pasteboard());
    startObserving();
}

Clipboard::~Clipboard()
{
    stopObserving();
}

std::optional<QString> Clipboard::offerableText(const platform::Pasteboard& pasteboard)
{
    if (pasteboard.holdsSecret())
        return std::nullopt;
    return pasteboard.string();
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
    const std::optional<QString> text = offerableText(platform::current().pasteboard());
    if (text == m_currentText)
        return;
    m_currentText = text;
    Q_EMIT currentTextChanged(m_currentText);
}
