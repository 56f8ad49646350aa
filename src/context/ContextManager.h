#pragma once

#include "accessibility/TextSelectionManager.h"
#include "context/ContextDataAnalysisService.h"
#include "context/ContextItem.h"
#include "platform/Accessibility.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ActiveWindowMonitor;
class Clipboard;

// The context items the launcher offers: the last selected text, the last clipboard text
// and the focused text field of the front window, behind the placeholder for no context,
// each classified by the backend. Created on first use; it collects nothing before.
class ContextManager : public QObject {
    Q_OBJECT
public:
    using WindowMonitorSource = std::function<ActiveWindowMonitor*()>;

    static ContextManager& shared();
    // The defaults are the process-wide services; the window monitor is created only when
    // the window context is first read, because it asks for accessibility trust.
    explicit ContextManager(TextSelectionManager* selection = nullptr, Clipboard* clipboard = nullptr,
                            WindowMonitorSource windowMonitor = {},
                            ContextDataAnalysisService::Transport transport = {}, QObject* parent = nullptr);
    ~ContextManager() override;

    // Subscribes to the selection and the clipboard text; both current values are handled at once.
    void subscribe();

    // None, selection, clipboard (each when present), in that order; the window item follows
    // them once the focused text field has answered. Every read rebuilds the list and asks for a
    // classification of each item that has none. It reads the field anew, in the background,
    // and offers none of what was read of it before: windowContextChanged tells when the answer
    // is in.
    QList<ContextItemPtr> contextItems();
    // A new item for the front window's focused text field on every read, with the text last
    // read of it; none when there is no such field, its text has not been read since it got the
    // focus or since the last read of contextItems, or it holds only blanks. Reading it makes no
    // call to another application.
    ContextItemPtr windowContext();
    // Classifies one item; the answer arrives in its `isAnalyzing` and `analysisResult`.
    void anaylize(const ContextItemPtr& item);

    const ContextItemPtr& selectedTextContext() const { return m_selectedTextContext; }
    const ContextItemPtr& clipboardTextContext() const { return m_clipboardTextContext; }
    std::optional<ContextType> lastActivatedContextType() const { return m_lastActivatedContextType; }

    ContextDataAnalysisService& dataAnalysisService() { return m_dataAnalysisService; }

Q_SIGNALS:
    void lastActivatedContextTypeChanged();
    // A read of the focused text field answered with another text than the one offered, or
    // the field lost the focus: windowContext gives something else now.
    void windowContextChanged();
    // A new selected-text item: selectedTextContext gives it now.
    void selectedTextItemChanged();
    // The clipboard's text at subscription has been read (its owner answers a moment later):
    // clipboardTextContext gives its item now. Later clipboard changes do not tell.
    void clipboardTextAtSubscriptionArrived();

private:
    // The focused text field's text as last read, while that field keeps the focus.
    struct WindowText {
        platform::Element widget;
        QString text;
        friend bool operator==(const WindowText&, const WindowText&) = default;
    };

    // The front-window monitor (created on first use), followed for its focus changes.
    ActiveWindowMonitor* windowMonitor();
    // Reads the focused text field's text in the background; the answer goes to setWindowText.
    // The field is asked whether it is a password field before its text is asked for.
    void readWindowText();
    void focusedWidgetChanged();
    void setWindowText(std::optional<WindowText> text);
    // The fallback rule on what is known of the window now (a read may be on its way).
    void applyFallback();
    void updateSelectedTextContext(const std::optional<SelectedTextContext>& context);
    void updateClipboardTextContext(const std::optional<QString>& text);
    void clipboardTextChanged(const std::optional<QString>& text);
    ContextItemPtr makeClipboardItem(const QString& trimmed);
    void fallBackLastActivatedContextType();
    void setLastActivatedContextType(ContextType type, bool byFallback = false);
    std::optional<ContextDataAnalysisResult> cachedResult(const QString& content);

    ContextDataAnalysisService m_dataAnalysisService;
    TextSelectionManager* m_selection;
    Clipboard* m_clipboard;
    WindowMonitorSource m_windowMonitor;
    ContextItemPtr m_selectedTextContext;
    ContextItemPtr m_clipboardTextContext;
    std::optional<ContextType> m_lastActivatedContextType;
    QMetaObject::Connection m_textSelectionCancellable;
    QMetaObject::Connection m_clipboardCancellable;
    // The selection item when the clipboard's text at subscription was still being read.
    ContextItemPtr m_selectionAtSubscription;

    QPointer<ActiveWindowMonitor> m_followedMonitor;
    std::optional<WindowText> m_windowText;
    // A read of the focused field's text was asked for and has not answered yet; a field that
    // gets the focus meanwhile is read instead.
    bool m_windowTextWanted = false;
    // The field being read, and a count of the reads: only the latest read's answer is taken.
    std::optional<platform::Element> m_readWidget;
    quint64 m_windowTextReads = 0;
    // The last activated type came from the fallback rule while the focused field was being
    // read: the rule is applied again with the answer, as if the text had been read on the spot.
    bool m_fallbackAwaitsWindowText = false;
};
