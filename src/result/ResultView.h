#pragma once

#include "api/ServerAPIError.h"
#include "data/AIModel.h"
#include "llm/ChatError.h"
#include "llm/Command.h"
#include "platform/EventMonitors.h"
#include "ui/Binding.h"
#include "ui/Indicators.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CommandStreamChatSession;
class MessageInputView;
class PopupView;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class ScrollToBottomButton;
class StopButton;

// The launcher's Result page: runs one command as a streamed chat and shows the conversation
// as it arrives. The page owns one chat session for its whole life: the command is sent when
// the page is first shown, sent again on another model or after a sign-in, continued by
// follow-up messages, and the session is cancelled when the page goes away.
class ResultView : public QWidget {
    Q_OBJECT
public:
    // `isPinned` is the launcher panel's pinned flag; `onDismiss` goes back one page.
    ResultView(CommandPtr command, Binding<bool> isPinned, std::function<void()> onDismiss,
               QWidget* parent = nullptr);
    ~ResultView() override;

    CommandStreamChatSession* chat() const { return m_chat; }
    const CommandPtr& command() const { return m_command; }
    const std::optional<AIModel>& selectedModel() const { return m_selectedModel; }
    // The command's model, else the settings' default model.
    AIModel pageModel() const;

    // Binds the panel to the page's pinned flag, installs the Esc key monitor and sends the
    // command (on the next turn of the event loop). Runs once, when the page is first shown.
    void onPageAppear();
    // Cancels the session, unpins the panel and removes the key monitor.
    void onPageDisappear();
    // Esc typed into the page's window runs the back action and is swallowed (also without
    // one); other keys, and keys of the program's other windows, pass.
    std::optional<platform::Event> handleKeyDown(const platform::Event& event);
    // Runs the command again on `model` (cancelling an unfinished answer first).
    void rerun(const AIModel& model);

    // The text of the error row: the gateway's message, else a sentence for the failure.
    std::optional<QString> errorMessage() const;
    // The backend's error code and message, for gateway errors of type "quorbel" with a code.
    std::optional<std::pair<ServerAPIError::Code, QString>> serverError() const;
    // The user-facing sentence for a failure that is not the gateway's own error.
    static QString localizedDescription(const ChatError& error);
    // Hides the launcher (keeping this page), opens the sign-in window, and on success shows
    // the launcher again and sends the command again.
    void signInAndRetry();
    // Opens the pricing section of the product's web site in the default browser; the panel
    // and the chat session stay as they are.
    void openPricingPage();

    // Scrolls the conversation to its end, gliding there along the default animation while the
    // page is on screen (the end may still move as rows are laid out: the glide follows it).
    void scrollToBottom();
    bool isScrollingToBottom() const;
    bool canScrollToBottom() const { return m_canScrollToBottom; }
    bool isScrollButtonVisible() const { return m_isScrollButtonVisible; }
    void updateScrollButtonVisibility();

    // What the page shows, for tests and screenshots.
    QAbstractButton* backButton() const { return m_backButton; }
    QAbstractButton* pinButton() const { return m_pinButton; }
    PopupView* modelSelector() const { return m_modelSelector; }
    // The pointer is over the model selector's label (its grey plate shows).
    bool isModelChooserHovering() const;
    QWidget* modelSelectorLabelView() const { return m_modelSelectorLabel; }
    // The label's title: the page's model at first, then the last model picked.
    QString modelSelectorTitle() const;
    ErrorView* errorRow() const { return m_errorView; }
    StopButton* stopButton() const { return m_stopButton; }
    ScrollToBottomButton* scrollToBottomButton() const { return m_scrollButton; }
    MessageInputView* messageInput() const { return m_input; }
    QScrollArea* conversationView() const { return m_scrollArea; }
    // The row widgets in conversation order (user and assistant messages only).
    QList<QWidget*> messageRows() const;
    // The pin button's help text for the flag now.
    QString pinHelpText() const;

    // The Stop button is wanted (it may still be fading in or out).
    bool isStopButtonShown() const;

    static constexpr int buttonBottomPadding = 80;
    static constexpr int pageBottomPadding = 16;
    static constexpr int headerHeight = 44;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class FloatingPresence;
    QWidget* makeHeader();
    QWidget* modelSelectorLabel(const QString& title);
    void send();
    void syncMessageRows();
    void syncErrorRow();
    void syncFloatingButtons();
    void syncHeader();
    void placeFloatingButtons();
    void measureScroll();
    void stepScrollToBottom(qreal progress);

    CommandPtr m_command;
    CommandStreamChatSession* m_chat;
    std::function<void()> m_onDismiss;
    std::optional<AIModel> m_selectedModel;
    Binding<bool> m_isPinned;
    std::optional<platform::MonitorToken> m_eventMonitor;
    bool m_appeared = false;
    bool m_disappeared = false;

    qreal m_contentViewHeight = 0;
    qreal m_scrollViewHeight = 0;
    qreal m_scrollOffset = 0;
    bool m_canScrollToBottom = false;
    bool m_isScrollButtonVisible = false;
    bool m_followsNewRows = false;
    QVariantAnimation* m_scrollAnimation = nullptr;
    int m_scrollFrom = 0;

    QAbstractButton* m_backButton = nullptr;
    PopupView* m_modelSelector = nullptr;
    QPointer<QWidget> m_modelSelectorLabel;
    QAbstractButton* m_pinButton = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QHash<QString, QPointer<QWidget>> m_rowViews;
    QPointer<QWidget> m_errorRow;
    QPointer<ErrorView> m_errorView;
    QWidget* m_bottomAnchor = nullptr;
    MessageInputView* m_input = nullptr;
    StopButton* m_stopButton = nullptr;
    ScrollToBottomButton* m_scrollButton = nullptr;
    std::unique_ptr<FloatingPresence> m_stopPresence;
    std::unique_ptr<FloatingPresence> m_scrollPresence;
};
