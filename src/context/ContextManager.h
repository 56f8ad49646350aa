#pragma once

#include "accessibility/TextSelectionManager.h"
#include "context/ContextDataAnalysisService.h"
#include "context/ContextItem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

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

    // None, selection, clipboard, window (each when present), in that order. Every read
    // rebuilds the list and asks for a classification of each item that has none.
    QList<ContextItemPtr> contextItems();
    // A new item for the front window's focused text field on every read; none when there
    // is no such field or it holds only blanks.
    ContextItemPtr windowContext();
    // Classifies one item; the answer arrives in its `isAnalyzing` and `analysisResult`.
    void anaylize(const ContextItemPtr& item);

    const ContextItemPtr& selectedTextContext() const { return m_selectedTextContext; }
    const ContextItemPtr& clipboardTextContext() const { return m_clipboardTextContext; }
    std::optional<ContextType> lastActivatedContextType() const { return m_lastActivatedContextType; }

    ContextDataAnalysisService& dataAnalysisService() { return m_dataAnalysisService; }

Q_SIGNALS:
    void lastActivatedContextTypeChanged();

private:
    void updateSelectedTextContext(const std::optional<SelectedTextContext>& context);
    void updateClipboardTextContext(const std::optional<QString>& text);
    void fallBackLastActivatedContextType();
    void setLastActivatedContextType(ContextType type);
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
};
