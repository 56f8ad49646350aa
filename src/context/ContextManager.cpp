#include "context/ContextManager.h"

#include "accessibility/AXUIElement.h"
#include "core/Log.h"
#include "context/ActiveWindowMonitor.h"
#include "context/Clipboard.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Runs `work` on the main thread: at once when already there, else on its next turn.
void onMainThread(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace

ContextManager& ContextManager::shared()
{
    static ContextManager* manager = new ContextManager;
    return *manager;
}

ContextManager::ContextManager(TextSelectionManager* selection, Clipboard* clipboard, WindowMonitorSource windowMonitor,
                               ContextDataAnalysisService::Transport transport, QObject* parent)
    : QObject(parent),
      m_dataAnalysisService(std::move(transport)),
      m_selection(selection ? selection : &TextSelectionManager::shared()),
      m_clipboard(clipboard),
      m_windowMonitor(windowMonitor ? std::move(windowMonitor) : WindowMonitorSource([] {
          return &ActiveWindowMonitor::shared();
      }))
{
    subscribe();
}

ContextManager::~ContextManager() = default;

void ContextManager::subscribe()
{
    disconnect(m_textSelectionCancellable);
    disconnect(m_clipboardCancellable);
    m_textSelectionCancellable = connect(m_selection, &TextSelectionManager::selectedTextContextChanged, this,
                                         &ContextManager::updateSelectedTextContext);
    updateSelectedTextContext(m_selection->selectedTextContext());

    if (!m_clipboard)
        m_clipboard = &Clipboard::shared();
    m_clipboardCancellable =
        connect(m_clipboard, &Clipboard::currentTextChanged, this, &ContextManager::clipboardTextChanged);
    // The clipboard's owner is another application: a text it held before the clipboard was made
    // may still be on its way. What is known now is handled now, the text when it comes.
    m_selectionAtSubscription = m_selectedTextContext;
    updateClipboardTextContext(m_clipboard->currentText());
}

void ContextManager::clipboardTextChanged(const std::optional<QString>& text)
{
    if (!m_clipboard->isTextFromCreation()) {
        updateClipboardTextContext(text);
        return;
    }
    // The text the clipboard held at subscription, come in late: handled as at subscription,
    // except that a selection made since is newer and stays the context touched last.
    const ContextItemPtr before = m_clipboardTextContext;
    const QString trimmed = text ? text->trimmed() : QString();
    if (m_selectedTextContext != m_selectionAtSubscription && !trimmed.isEmpty())
        m_clipboardTextContext = makeClipboardItem(trimmed);
    else
        updateClipboardTextContext(text);
    if (m_clipboardTextContext != before)
        Q_EMIT clipboardTextAtSubscriptionArrived();
}

ContextItemPtr ContextManager::makeClipboardItem(const QString& trimmed)
{
    return std::make_shared<ContextItem>(ContextType::clipboard, QStringLiteral("list.clipboard"), QImage(),
                                         std::nullopt, trimmed, std::nullopt, false, cachedResult(trimmed));
}

std::optional<ContextDataAnalysisResult> ContextManager::cachedResult(const QString& content)
{
    return m_dataAnalysisService.cache().value(content);
}

void ContextManager::updateSelectedTextContext(const std::optional<SelectedTextContext>& context)
{
    if (context && context->text) {
        const QString trimmed = context->text->trimmed();
        if (!trimmed.isEmpty()) {
            m_selectedTextContext = std::make_shared<ContextItem>(
                ContextType::selectedText, QStringLiteral("selection.pin.in.out"), QImage(), std::nullopt, trimmed,
                std::nullopt, false, cachedResult(trimmed));
            setLastActivatedContextType(ContextType::selectedText);
            Q_EMIT selectedTextItemChanged();
            return;
        }
    }
    fallBackLastActivatedContextType();
}

void ContextManager::updateClipboardTextContext(const std::optional<QString>& text)
{
    if (text) {
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty()) {
            m_clipboardTextContext = makeClipboardItem(trimmed);
            setLastActivatedContextType(ContextType::clipboard);
            return;
        }
    }
    fallBackLastActivatedContextType();
}

void ContextManager::fallBackLastActivatedContextType()
{
    // Whether the window has a text is known once the field is read; until then the rule goes
    // by what was read before, and is applied again with the answer.
    readWindowText();
    applyFallback();
    m_fallbackAwaitsWindowText = m_readWidget.has_value();
}

void ContextManager::applyFallback()
{
    if (windowContext())
        setLastActivatedContextType(ContextType::window, true);
    else if (m_clipboardTextContext)
        setLastActivatedContextType(ContextType::clipboard, true);
    else
        setLastActivatedContextType(ContextType::none, true);
}

void ContextManager::setLastActivatedContextType(ContextType type, bool byFallback)
{
    if (!byFallback)
        m_fallbackAwaitsWindowText = false;
    m_lastActivatedContextType = type;
    QLOG_DEBUG(QStringLiteral("The context last activated is now %1%2")
                   .arg(ContextTypeInfo::rawValue(type),
                        byFallback ? QStringLiteral(" (no new text: the fallback)") : QString()));
    Q_EMIT lastActivatedContextTypeChanged();
}

QList<ContextItemPtr> ContextManager::contextItems()
{
    // What was read of the field before may be stale: the user may have typed in it since, or it
    // may have become a password field. It is read anew, and its item comes with the answer.
    setWindowText(std::nullopt);
    readWindowText();
    QList<ContextItemPtr> items{ContextItem::none()};
    if (m_selectedTextContext)
        items.append(m_selectedTextContext);
    if (m_clipboardTextContext)
        items.append(m_clipboardTextContext);
    for (const ContextItemPtr& item : std::as_const(items)) {
        if (item->id() != ContextItem::none()->id() && !item->analysisResult())
            anaylize(item);
    }
    return items;
}

ActiveWindowMonitor* ContextManager::windowMonitor()
{
    ActiveWindowMonitor* monitor = m_windowMonitor();
    if (monitor && monitor != m_followedMonitor) {
        if (m_followedMonitor)
            disconnect(m_followedMonitor, nullptr, this, nullptr);
        m_followedMonitor = monitor;
        connect(monitor, &ActiveWindowMonitor::focusedWidgetChanged, this, &ContextManager::focusedWidgetChanged);
    }
    return monitor;
}

ContextItemPtr ContextManager::windowContext()
{
    ActiveWindowMonitor* monitor = windowMonitor();
    if (!monitor || !monitor->focusedWidget() || !m_windowText || m_windowText->widget != *monitor->focusedWidget())
        return nullptr;
    const QString& text = m_windowText->text;
    const std::optional<platform::RunningApplication>& application = monitor->activeApplication();
    return std::make_shared<ContextItem>(ContextType::window, std::nullopt,
                                         application ? application->icon : QImage(), monitor->windowTitle(), text,
                                         application ? application->localizedName : std::nullopt, false,
                                         cachedResult(text));
}

void ContextManager::readWindowText()
{
    // The field's application may be slow to answer, or be waiting for this program itself (for
    // a selection the program owns): the launcher must not wait for it, so the text is read in
    // the background and offered when it comes.
    m_windowTextWanted = true;
    const quint64 mine = ++m_windowTextReads;
    m_readWidget.reset();
    ActiveWindowMonitor* monitor = windowMonitor();
    if (!monitor || !monitor->focusedWidget()) {
        // Wanted still: a field that gets the focus is read.
        setWindowText(std::nullopt);
        return;
    }
    const platform::Element widget = *monitor->focusedWidget();
    m_readWidget = widget;
    const auto isLatest = [this, mine] { return mine == m_windowTextReads; };
    const auto answered = [this](std::optional<WindowText> text) {
        m_windowTextWanted = false;
        m_readWidget.reset();
        setWindowText(std::move(text));
    };
    platform::Accessibility& accessibility = platform::current().accessibility();
    // The field may have turned into a password field since the monitor looked at it; its
    // text is then not even asked for.
    accessibility.copyAttributeValuesInBackground(
        widget, {QString::fromLatin1(platform::ax::role), QString::fromLatin1(AXUIElement::subrole)}, this,
        [this, widget, isLatest, answered](const platform::Accessibility::AttributeResults& kind) {
            if (!isLatest())
                return;
            const auto stringOf = [&kind](qsizetype i) {
                return i < kind.size() && kind[i].ok() ? kind[i]->toString() : std::nullopt;
            };
            if (AXUIElement::isSecureTextField(stringOf(0), stringOf(1))) {
                answered(std::nullopt);
                return;
            }
            platform::current().accessibility().copyAttributeValuesInBackground(
                widget, {QString::fromLatin1(platform::ax::value)}, this,
                [widget, isLatest, answered](const platform::Accessibility::AttributeResults& value) {
                    if (!isLatest())
                        return;
                    const std::optional<QString> text =
                        !value.isEmpty() && value[0].ok() ? value[0]->toString() : std::nullopt;
                    if (!text || text->trimmed().isEmpty()) {
                        answered(std::nullopt);
                        return;
                    }
                    answered(WindowText{widget, *text});
                });
        });
}

void ContextManager::focusedWidgetChanged()
{
    const std::optional<platform::Element>& focused = m_followedMonitor->focusedWidget();
    // What was read of the field before is not the new field's text.
    if (m_windowText && m_windowText->widget != focused)
        setWindowText(std::nullopt);
    // A read on its way is of a field that no longer has the focus: the new one is read.
    if (m_windowTextWanted && m_readWidget != focused)
        readWindowText();
}

void ContextManager::setWindowText(std::optional<WindowText> text)
{
    const bool changed = text != m_windowText;
    m_windowText = std::move(text);
    if (m_fallbackAwaitsWindowText && !m_windowTextWanted) {
        m_fallbackAwaitsWindowText = false;
        applyFallback();
    }
    if (changed)
        Q_EMIT windowContextChanged();
}

void ContextManager::anaylize(const ContextItemPtr& item)
{
    if (!item)
        return;
    item->setIsAnalyzing(true);
    if (const std::optional<ContextDataAnalysisResult> cached = cachedResult(item->content())) {
        onMainThread([item, result = *cached] {
            item->setIsAnalyzing(false);
            item->setAnalysisResult(result);
        });
        return;
    }
    m_dataAnalysisService.analyze(*item, [item](const ContextDataAnalysisService::Outcome& outcome) {
        onMainThread([item, outcome] {
            item->setIsAnalyzing(false);
            if (outcome.result)
                item->setAnalysisResult(outcome.result);
            else
                QLOG_ERROR(QStringLiteral("Failed to analyze context item: %1").arg(outcome.errorDescription));
        });
    });
}
