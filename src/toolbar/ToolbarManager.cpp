#include "toolbar/ToolbarManager.h"

#include "accessibility/AXUIElement.h"
#include "context/PasteService.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "data/PromptTemplates.h"
#include "platform/Platform.h"
#include "toolbar/FloatingToolbar.h"
#include "toolbar/PlainFloatingPanel.h"
#include "toolbar/ToolbarPlacement.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

QString attributeName(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

const QStringList& ToolbarManager::targetLanguages()
{
    static const QStringList languages = {
        QStringLiteral("Arabic"),   QStringLiteral("Bengali"),    QStringLiteral("Chinese"),
        QStringLiteral("English"),  QStringLiteral("French"),     QStringLiteral("German"),
        QStringLiteral("Hindi"),    QStringLiteral("Indonesian"), QStringLiteral("Italian"),
        QStringLiteral("Japanese"), QStringLiteral("Korean"),     QStringLiteral("Portuguese"),
        QStringLiteral("Russian"),  QStringLiteral("Spanish"),    QStringLiteral("Swahili"),
        QStringLiteral("Thai"),     QStringLiteral("Turkish"),    QStringLiteral("Vietnamese"),
    };
    return languages;
}

ToolbarManager& ToolbarManager::shared()
{
    static ToolbarManager* manager = new ToolbarManager;
    return *manager;
}

ToolbarManager::ToolbarManager(QObject* parent)
    : QObject(parent)
    , m_chat(std::make_unique<CommandChatSession>(
          std::make_shared<Conversation>(QUuid::createUuid().toString(QUuid::WithoutBraces), QList<MessagePtr>{})))
    , m_panelDelegate(std::make_shared<PanelDelegate>())
{
    // The scroll monitor goes in on the next turn of the main loop, once start-up is done.
    QTimer::singleShot(0, this, [this] { addScrollMonitor(); });
    observeSelection();
}

ToolbarManager::~ToolbarManager()
{
    stopHideOnDistanceTimer();
    if (m_observer)
        platform::current().eventMonitors().removeMonitor(*m_observer);
    delete m_toolbarWindow;
}

std::optional<QString> ToolbarManager::targetLanguage() const
{
    return UserDefaults::standard().string(QString::fromLatin1(targetLanguageKey));
}

// ---- selection feed -----------------------------------------------------------------------

void ToolbarManager::observeSelection()
{
    connect(&TextSelectionManager::shared(), &TextSelectionManager::selectedTextContextChanged, this,
            [this](const std::optional<SelectedTextContext>& context) {
                // A value equal to the one before it changes nothing.
                if (m_hasLastContext && m_lastContext == context)
                    return;
                m_hasLastContext = true;
                m_lastContext = context;
                handleSelectionChange(context);
            });
}

void ToolbarManager::handleSelectionChange(const std::optional<SelectedTextContext>& context)
{
    if (context && context->text && !context->text->isEmpty())
        setVisible(true, context);
    else
        setVisible(false, std::nullopt);
}

// ---- showing and hiding -------------------------------------------------------------------

PlainFloatingPanel* ToolbarManager::toolbarWindow()
{
    if (!m_toolbarWindow) {
        auto* panel = new PlainFloatingPanel(QRectF());
        panel->setCornerRadius(FloatingToolbar::cornerRadius);
        panel->setRootView(new FloatingToolbar(*this));
        m_panelDelegate->beforePanelOrderOut = [this] { beforeToolbarOrderOut(); };
        panel->floatingPanelDelegate = m_panelDelegate;
        m_toolbarWindow = panel;
    }
    return m_toolbarWindow;
}

void ToolbarManager::setVisible(bool visible, const std::optional<SelectedTextContext>& context)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    if (visible) {
        ++m_showing;
        Q_EMIT isVisibleChanged(true);
        PlainFloatingPanel* panel = toolbarWindow();
        // The row is rebuilt for this showing before the panel takes its size from it.
        panel->layoutNow();
        placeToolbar(panel, context);
        panel->orderFront();
        startHideOnDistanceTimer();
        return;
    }
    stopHideOnDistanceTimer();
    if (m_toolbarWindow)
        m_toolbarWindow->orderOut();
    Q_EMIT isVisibleChanged(false);
}

void ToolbarManager::placeToolbar(PlainFloatingPanel* panel, const std::optional<SelectedTextContext>& context)
{
    if (!context || !panel)
        return;
    const ToolbarPlacement placement = ToolbarPlacement::current();
    const std::optional<QPointF> origin = placement.toolbarOrigin(panel->frame().size(), context->textBounds,
                                                                  context->isByMouse, context->isScrollingUpward);
    if (origin)
        panel->setFrameOrigin(*origin);
}

void ToolbarManager::scheduleHideOfThisShowing(int delayMs)
{
    const quint64 showing = m_showing;
    QTimer::singleShot(delayMs, this, [this, showing] {
        // A toolbar shown again for a new selection in the meantime is not this one.
        if (m_isVisible && m_showing == showing)
            setVisible(false, std::nullopt);
    });
}

// ---- scroll wheel ---------------------------------------------------------------------------

void ToolbarManager::addScrollMonitor()
{
    if (m_observer)
        return;
    m_observer = platform::current().eventMonitors().addGlobalMonitor(
        platform::eventMask(platform::EventType::scrollWheel), [this](const platform::Event& event) {
            if (event.type == platform::EventType::scrollWheel)
                setVisible(false, std::nullopt);
        });
}

// ---- distance check -----------------------------------------------------------------------

void ToolbarManager::startHideOnDistanceTimer()
{
    stopHideOnDistanceTimer();
    m_hideOnDistanceTimer = new QTimer(this);
    m_hideOnDistanceTimer->setInterval(m_timing.distanceCheckIntervalMs);
    connect(m_hideOnDistanceTimer, &QTimer::timeout, this, [this] {
        if (m_isHoveringOnToolbar)
            return;
        hideIfMouseFarAway(toolbarWindow());
    });
    m_hideOnDistanceTimer->start();
}

void ToolbarManager::stopHideOnDistanceTimer()
{
    if (!m_hideOnDistanceTimer)
        return;
    m_hideOnDistanceTimer->stop();
    m_hideOnDistanceTimer->deleteLater();
    m_hideOnDistanceTimer = nullptr;
}

void ToolbarManager::hideIfMouseFarAway(PlainFloatingPanel* window)
{
    if (!window)
        return;
    const QPointF mouse = platform::current().screens().mouseLocation();
    const QRectF frame = window->frame();
    const double minX = frame.x(), maxX = frame.x() + frame.width();
    const double minY = frame.y(), maxY = frame.y() + frame.height();
    const QPointF nearest(std::clamp(mouse.x(), minX, maxX), std::clamp(mouse.y(), minY, maxY));
    const double distance = std::hypot(mouse.x() - nearest.x(), mouse.y() - nearest.y());
    if (distance < hideDistance)
        return;
    scheduleHideOfThisShowing(m_timing.distanceHideDelayMs);
}

// ---- state rules --------------------------------------------------------------------------

void ToolbarManager::setIsShowToolView(bool shown)
{
    m_isShowToolView = shown;
    Q_EMIT isShowToolViewChanged(shown);
    // The loading and error views stay until their own end; the pointer does not hide them.
    if (!shown)
        stopHideOnDistanceTimer();
}

void ToolbarManager::setIsLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT isLoadingChanged(loading);
    if (!loading && !m_error)
        setVisible(false, std::nullopt);
}

void ToolbarManager::setLoadingText(const std::optional<QString>& text)
{
    m_loadingText = text;
    Q_EMIT loadingTextChanged();
}

void ToolbarManager::setError(const std::optional<ToolbarError>& error)
{
    // One line per failed action, whatever the views do with the error afterwards.
    if (error)
        QLOG_ERROR(QStringLiteral("Toolbar action error: ") + error->description());
    m_error = error;
    Q_EMIT errorChanged();
    if (error)
        scheduleHideOfThisShowing(m_timing.errorHideDelayMs);
}

void ToolbarManager::setIsHoveringOnToolbar(bool hovering)
{
    m_isHoveringOnToolbar = hovering;
    Q_EMIT isHoveringOnToolbarChanged(hovering);
}

void ToolbarManager::beforeToolbarOrderOut()
{
    setError(std::nullopt);
    // Whatever still runs was asked for the selection this toolbar stood beside; its answer
    // must not be written anywhere now, even when it arrives before the cancellation.
    const bool replacing = m_replace.has_value();
    m_replace.reset();
    // At once rather than on a later turn: a toolbar shown again for a new selection in
    // between would be hidden by the end of this loading. A replace may also be waiting for
    // the application (where its selection is) rather than for the gateway.
    if (m_chat->isLoading() || replacing)
        cancelLoading();
}

void ToolbarManager::cancelLoading()
{
    setIsLoading(false);
    m_chat->cancel();
}

// ---- pause --------------------------------------------------------------------------------

void ToolbarManager::setIsPaused(bool paused)
{
    m_isPaused = paused;
    Q_EMIT isPausedChanged(paused);

    TextSelectionManager& selection = TextSelectionManager::shared();
    if (paused) {
        selection.removeSelectionMonitor();
        return;
    }
    // Installing replaces a monitor still installed, so every event is handled once.
    selection.installSelectionMonitorWhenTrusted();
}

// ---- replace in place ---------------------------------------------------------------------

void ToolbarManager::translateAndReplace()
{
    runReplace(QStringLiteral("Translate and Replace"), PromptTemplate::ID::translate_and_replace,
               QStringLiteral("Translating..."), true);
}

void ToolbarManager::proofreadAndReplace()
{
    runReplace(QStringLiteral("Proofread"), PromptTemplate::ID::proofread, QStringLiteral("Proofreading..."), false);
}

CommandPtr ToolbarManager::createCommand(const QString& name, PromptTemplate::ID id) const
{
    const std::optional<SelectedTextContext> context = TextSelectionManager::shared().selectedTextContext();
    if (!context || !context->text || context->text->isEmpty())
        return nullptr;
    const QString templateId = PromptTemplate::rawValue(id);
    const QList<PromptTemplate>& templates = PromptTemplates::shared().templates();
    const auto found = std::find_if(templates.begin(), templates.end(),
                                    [&templateId](const PromptTemplate& t) { return t.id == templateId; });
    if (found == templates.end()) {
        QLOG_ERROR(QStringLiteral("template not found for id: ") + templateId);
        return nullptr;
    }
    return Command::make(name, *found, {.data = *context->text});
}

void ToolbarManager::runReplace(const QString& name, PromptTemplate::ID id, const QString& loadingText, bool translate)
{
    if (!m_isVisible)
        return;
    // One replace at a time: a second press of a shortcut while the first answer is on its
    // way would otherwise write twice.
    if (m_replace) {
        QLOG_INFO(QStringLiteral("A replace action is already running; the new one is ignored"));
        return;
    }
    setIsLoading(true);
    setError(std::nullopt);
    setLoadingText(loadingText);

    const CommandPtr command = createCommand(name, id);
    if (!command) {
        setIsLoading(false);
        setLoadingText(std::nullopt);
        return;
    }
    // An answer for text that cannot be edited (a terminal, a label) could go nowhere: the
    // user is told at once, and no request is spent on it.
    const SelectedTextContext current = *TextSelectionManager::shared().selectedTextContext();
    if (!current.editable || !current.editableElement) {
        setError(ToolbarError::notEditable());
        setIsLoading(false);
        setLoadingText(std::nullopt);
        return;
    }
    if (translate) {
        command->subMenuParamName = QStringLiteral("Language");
        command->subMenus = targetLanguages();
        command->selectedSubmenu = targetLanguage().value_or(QStringLiteral("English"));
    }

    ReplaceTarget target;
    target.id = m_nextReplaceId++;
    target.context = current;
    m_replace = target;
    // Where the selection lies, so that the answer goes only there. The application is asked in
    // the background: it may be slow to answer, or be waiting for this program itself.
    platform::current().accessibility().copyAttributeValuesInBackground(
        *target.context.editableElement, {attributeName(platform::ax::selectedTextRange)}, this,
        [this, id = target.id, command](const platform::Accessibility::AttributeResults& results) {
            // Hidden (or given up) meanwhile: nothing is asked.
            if (!m_replace || m_replace->id != id)
                return;
            if (!results.isEmpty() && results[0].ok())
                m_replace->range = results[0]->toRange();
            const ReplaceTarget target = *m_replace;
            m_chat->send(command,
                         [this, target](const ChatResult<QString>& result) { applyReplacement(target, result); });
        });
}

void ToolbarManager::applyReplacement(const ReplaceTarget& target, const ChatResult<QString>& result)
{
    // The toolbar was hidden (or another action took over) since: nothing is written.
    if (!m_replace || m_replace->id != target.id)
        return;

    const auto report = [this](const std::optional<ToolbarError>& failure) {
        // Another action started while the answer went in shows its own state.
        if (m_replace)
            return;
        setError(failure);
        setIsLoading(false);
        setLoadingText(std::nullopt);
    };
    if (!result.isSuccess()) {
        m_replace.reset();
        report(ToolbarError::chat(result.error()));
        return;
    }
    writeBack(target, result.value(), report);
}

void ToolbarManager::writeBack(const ReplaceTarget& target, const QString& answer,
                               std::function<void(const std::optional<ToolbarError>&)> done)
{
    const SelectedTextContext& context = target.context;
    if (!context.editable || !context.editableElement) {
        m_replace.reset();
        done(ToolbarError::notEditable());
        return;
    }
    // The action stays the running one until the application has told where its selection is
    // now: a second press is still ignored, and hiding the toolbar still writes nothing.
    checkStillSelected(target, [this, target, answer, done = std::move(done)](bool stillSelected) {
        if (!m_replace || m_replace->id != target.id)
            return;
        m_replace.reset();
        if (!stillSelected) {
            done(ToolbarError::selectionChanged());
            return;
        }
        const SelectedTextContext& context = target.context;
        if (context.useCommandToInsert) {
            if (!PasteService::shared().paste(answer)) {
                done(ToolbarError::writeFailed(QStringLiteral("the paste key stroke could not be posted")));
                return;
            }
            done(std::nullopt);
            return;
        }
        PasteService::shared().replaceSelectedText(
            *context.editableElement, answer, this, [done](PasteService::Outcome outcome) {
                switch (outcome) {
                case PasteService::Outcome::written:
                case PasteService::Outcome::pasted:
                    done(std::nullopt);
                    return;
                case PasteService::Outcome::failed:
                    break;
                }
                done(ToolbarError::writeFailed(QStringLiteral("neither written through accessibility nor pasted")));
            });
    });
}

void ToolbarManager::checkStillSelected(const ReplaceTarget& target, std::function<void(bool stillSelected)> then)
{
    platform::Accessibility& accessibility = platform::current().accessibility();
    // Which application is in front is the window manager's to tell, which may be busy
    // activating a window just pressed on: asked in the background too.
    accessibility.copyAttributeValuesInBackground(
        accessibility.systemWideElement(), {attributeName(platform::ax::focusedApplication)}, this,
        [this, target, then = std::move(then)](const platform::Accessibility::AttributeResults& front) mutable {
            const std::optional<platform::Element> application =
                !front.isEmpty() && front[0].ok() ? front[0]->toElement() : std::nullopt;
            if (!application) {
                QLOG_INFO(QStringLiteral("No application has the focus now; the answer is not written"));
                then(false);
                return;
            }
            checkStillSelectedIn(*application, target, std::move(then));
        });
}

void ToolbarManager::checkStillSelectedIn(const platform::Element& application, const ReplaceTarget& target,
                                          std::function<void(bool stillSelected)> then)
{
    platform::Accessibility& accessibility = platform::current().accessibility();
    // What has the focus in it, and the target's selection, are the application's to tell: both
    // are asked at once in the background, and decided on when both have answered.
    using Results = platform::Accessibility::AttributeResults;
    struct Answers {
        std::optional<Results> focus;
        std::optional<Results> selection;
    };
    const auto answers = std::make_shared<Answers>();
    const auto decide = [answers, target, then = std::move(then)] {
        if (!answers->focus || !answers->selection)
            return;
        const Results& focus = *answers->focus;
        const std::optional<platform::Element> focused =
            !focus.isEmpty() && focus[0].ok() ? focus[0]->toElement() : std::nullopt;
        if (!focused || *focused != *target.context.editableElement) {
            QLOG_INFO(QStringLiteral("Another element has the focus now; the answer is not written"));
            then(false);
            return;
        }
        const Results& selection = *answers->selection;
        // Where the element tells its selection, it must still be the one the answer was made for.
        if (target.range && selection.size() > 0 && selection[0].ok() && selection[0]->toRange() != target.range) {
            QLOG_INFO(QStringLiteral("The selected range has changed; the answer is not written"));
            then(false);
            return;
        }
        if (target.context.text && selection.size() > 1 && selection[1].ok()) {
            const std::optional<QString> selected = selection[1]->toString();
            if (selected && *selected != *target.context.text) {
                QLOG_INFO(QStringLiteral("The selected text has changed; the answer is not written"));
                then(false);
                return;
            }
        }
        then(true);
    };
    accessibility.copyAttributeValuesInBackground(application, {attributeName(platform::ax::focusedUIElement)}, this,
                                                  [answers, decide](const Results& results) {
                                                      answers->focus = results;
                                                      decide();
                                                  });
    accessibility.copyAttributeValuesInBackground(
        *target.context.editableElement,
        {attributeName(platform::ax::selectedTextRange), attributeName(platform::ax::selectedText)}, this,
        [answers, decide](const Results& results) {
            answers->selection = results;
            decide();
        });
}
