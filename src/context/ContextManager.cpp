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
        connect(m_clipboard, &Clipboard::currentTextChanged, this, &ContextManager::updateClipboardTextContext);
    updateClipboardTextContext(m_clipboard->currentText());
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
            m_clipboardTextContext = std::make_shared<ContextItem>(ContextType::clipboard,
                                                                   QStringLiteral("list.clipboard"), QImage(),
                                                                   std::nullopt, trimmed, std::nullopt, false,
                                                                   cachedResult(trimmed));
            setLastActivatedContextType(ContextType::clipboard);
            return;
        }
    }
    fallBackLastActivatedContextType();
}

void ContextManager::fallBackLastActivatedContextType()
{
    if (windowContext())
        setLastActivatedContextType(ContextType::window);
    else if (m_clipboardTextContext)
        setLastActivatedContextType(ContextType::clipboard);
    else
        setLastActivatedContextType(ContextType::none);
}

void ContextManager::setLastActivatedContextType(ContextType type)
{
    m_lastActivatedContextType = type;
    Q_EMIT lastActivatedContextTypeChanged();
}

QList<ContextItemPtr> ContextManager::contextItems()
{
    QList<ContextItemPtr> items{ContextItem::none()};
    if (m_selectedTextContext)
        items.append(m_selectedTextContext);
    if (m_clipboardTextContext)
        items.append(m_clipboardTextContext);
    if (ContextItemPtr window = windowContext())
        items.append(window);
    for (const ContextItemPtr& item : std::as_const(items)) {
        if (item->id() != ContextItem::none()->id() && !item->analysisResult())
            anaylize(item);
    }
    return items;
}

ContextItemPtr ContextManager::windowContext()
{
    ActiveWindowMonitor* monitor = m_windowMonitor();
    if (!monitor || !monitor->focusedWidget())
        return nullptr;
    const platform::Element widget = *monitor->focusedWidget();
    // The role may have changed since the monitor looked (a field turned into a password field).
    if (AXUIElement::isSecureTextField(widget))
        return nullptr;
    const platform::AXResult<platform::Value> value =
        platform::current().accessibility().copyAttributeValue(widget, QString::fromLatin1(platform::ax::value));
    if (!value.ok())
        return nullptr;
    const std::optional<QString> text = value->toString();
    if (!text || text->trimmed().isEmpty())
        return nullptr;
    const std::optional<platform::RunningApplication>& application = monitor->activeApplication();
    return std::make_shared<ContextItem>(ContextType::window, std::nullopt,
                                         application ? application->icon : QImage(), monitor->windowTitle(), *text,
                                         application ? application->localizedName : std::nullopt, false,
                                         cachedResult(*text));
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
