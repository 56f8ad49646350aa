#include "result/AnswerInsertion.h"

#include "accessibility/TextSelectionManager.h"
#include "context/PasteService.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "ui/AppTheme.h"
#include "ui/Toaster.h"
#include "windows/FloatingPanel.h"

namespace {

AnswerInsertion::Timing timing;
QPointer<AnswerInsertion> running;

} // namespace

void AnswerInsertion::setTimingForTesting(const Timing& value)
{
    timing = value;
}

bool AnswerInsertion::isRunning()
{
    return !running.isNull();
}

void AnswerInsertion::start(FloatingPanel& panel, const std::optional<QString>& answer)
{
    if (running) {
        QLOG_INFO(QStringLiteral("An answer is still being inserted; this Insert is dropped"));
        return;
    }
    // The selection's own window gets the focus and the answer: another window of the same
    // application, or the one the panel was opened over, is not where the user selected.
    const std::optional<SelectedTextContext> context = TextSelectionManager::shared().selectedTextContext();
    const std::optional<platform::WindowID> target = context ? context->window : std::nullopt;
    // Given back through the window base's resign, not the launcher's own, which would hide
    // an unpinned panel: the panel stays on screen.
    panel.resignKeyWindowKeepingOnScreen(target);
    auto* insertion = new AnswerInsertion(panel, target, panel.previousFrontPid());
    running = insertion;
    insertion->writeAnswer(answer);
}

AnswerInsertion::AnswerInsertion(FloatingPanel& panel, std::optional<platform::WindowID> targetWindow,
                                 qint64 targetPid)
    : QObject(&panel), m_panel(&panel), m_targetWindow(targetWindow), m_targetPid(targetPid)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AnswerInsertion::poll);
}

void AnswerInsertion::writeAnswer(const std::optional<QString>& answer)
{
    // The selection of this moment: it may be newer than the one the answer was made for.
    const std::optional<SelectedTextContext> context = TextSelectionManager::shared().selectedTextContext();
    if (!answer) {
        finish();
        return;
    }
    if (!context || !context->editable) {
        fail(QStringLiteral("There is no selected text to replace."));
        return;
    }
    if (context->useCommandToInsert) {
        pasteWhenFocused(*answer);
        return;
    }
    if (!context->editableElement) {
        fail(QStringLiteral("There is no selected text to replace."));
        return;
    }
    // Answered on a later turn; dropped with this insertion.
    PasteService::shared().writeSelectedText(*context->editableElement, *answer, this,
                                             [this, text = *answer](PasteService::Write write) {
                                                 switch (write) {
                                                 case PasteService::Write::notTaken:
                                                     pasteWhenFocused(text);
                                                     return;
                                                 case PasteService::Write::failed:
                                                     fail(QStringLiteral("The application did not take the answer."));
                                                     return;
                                                 case PasteService::Write::written:
                                                     finish();
                                                     return;
                                                 }
                                             });
}

void AnswerInsertion::pasteWhenFocused(const QString& text)
{
    std::function<bool()> holdsFocus;
    if (m_targetWindow) {
        // That window itself: another window of its application holding the focus is not it.
        holdsFocus = [window = *m_targetWindow] { return platform::current().workspace().keyboardFocusWindow() == window; };
    } else if (m_targetPid > 0) {
        holdsFocus = [pid = pid_t(m_targetPid)] {
            return platform::current().workspace().keyboardFocusProcessIdentifier() == pid;
        };
    } else {
        // Nobody to hand the focus to: a paste would go into the panel itself.
        QLOG_WARNING(QStringLiteral("No application to paste the answer into"));
        fail(QStringLiteral("There is no window to paste the answer into."));
        return;
    }
    waitUntil(std::move(holdsFocus), timing.focusTimeoutMs, [this, text](bool focused) {
        if (!focused) {
            QLOG_WARNING(QStringLiteral("The application never got the keyboard focus back; "
                                        "the answer is not pasted"));
            fail(QStringLiteral("The application's window did not take the keyboard focus."));
            return;
        }
        if (!PasteService::shared().paste(text)) {
            QLOG_WARNING(QStringLiteral("The paste key stroke could not be posted"));
            fail(QStringLiteral("The answer is on the clipboard: paste it with Ctrl+V."));
            return;
        }
        waitUntil([] { return platform::current().keyEvents().allPostedEventsDelivered(); },
                  timing.deliveryTimeoutMs, [this](bool delivered) {
                      if (!delivered)
                          QLOG_WARNING(QStringLiteral("The paste was not delivered in time"));
                      finish();
                  });
    });
}

void AnswerInsertion::waitUntil(std::function<bool()> condition, int timeoutMs, std::function<void(bool)> then)
{
    m_condition = std::move(condition);
    m_then = std::move(then);
    m_timeoutMs = timeoutMs;
    m_waited.start();
    poll();
}

void AnswerInsertion::poll()
{
    const bool met = m_condition();
    if (!met && m_waited.elapsed() < m_timeoutMs) {
        m_timer.start(timing.pollIntervalMs);
        return;
    }
    // The continuation may wait again, which replaces these.
    const std::function<void(bool)> then = std::exchange(m_then, nullptr);
    m_condition = nullptr;
    then(met);
}

void AnswerInsertion::fail(const QString& reason)
{
    QLOG_WARNING(QStringLiteral("Insert failed: %1").arg(reason));
    // Shown over the panel (when it is still on screen) once it has the focus back; it goes by
    // itself or at a click.
    if (m_panel && m_panel->isVisible()) {
        auto presented = std::make_shared<bool>(true);
        auto* notice = new ToastPresenter(m_panel, 3000, true, [reason] {
            return ToastContent{{}, ToastType::error(NamedColor::themeColor()), failureTitle(), reason, std::nullopt};
        });
        notice->setObjectName(QStringLiteral("InsertFailedNotice"));
        notice->setBinding({[presented] { return *presented; },
                            [presented, notice](bool value) {
                                *presented = value;
                                if (!value)
                                    notice->deleteLater();
                            }});
        notice->sync();
    }
    finish();
}

void AnswerInsertion::finish()
{
    // A panel hidden meanwhile stays hidden.
    if (m_panel && m_panel->isVisible())
        m_panel->makeKeyWindow();
    running = nullptr;
    deleteLater();
}
