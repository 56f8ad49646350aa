#pragma once

#include "data/AIModel.h"
#include "llm/Message.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class ActionButton;
class CopyButton;
class MarkdownView;
class MessageActionButton;
class QLabel;
class QVariantAnimation;
class SingleDotLoadingIndicator;
class StreamChatSession;

// One assistant answer of the Result page: the model's icon, the answer as Markdown while it
// streams in (a pulsing dot until the first text), and under a finished answer Copy,
// Regenerate and, when the selection it came from can be edited, Insert.
class MessageResponseView : public QWidget {
    Q_OBJECT
public:
    MessageResponseView(MessagePtr message, StreamChatSession* chat, const AIModel& model, QWidget* parent = nullptr);

    const MessagePtr& message() const { return m_message; }
    bool isLastMessage() const;
    bool isHovering() const { return m_isHovering; }
    // 1 or 0: the last answer shows it once finished, an earlier one while hovered.
    double actionBarOpacity() const;

    QWidget* actionBar() const { return m_actionBar; }
    CopyButton* copyButton() const { return m_copyButton; }
    MessageActionButton* regenerateButton() const { return m_regenerateButton; }
    // Null while there is no editable selection.
    ActionButton* insertButton() const { return m_insertButton; }
    MarkdownView* markdownView() const { return m_markdown; }
    SingleDotLoadingIndicator* loadingIndicator() const { return m_dot; }
    // The icon disc shows the "sparkles" placeholder (no image yet, or no usable URL).
    bool showsPlaceholderIcon() const { return m_showsPlaceholderIcon; }
    // How far a loaded icon has faded in over the placeholder (0 … 1).
    qreal iconOpacity() const { return m_iconOpacity; }

    // "Replace selected text[ in <name>] with AI response".
    static QString insertHelpText(const std::optional<QString>& bundleName);

    void copy();
    void regenerate();
    void insert();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void renderAnswer();
    void rebuildInsertButton();
    void refreshIcon();

    MessagePtr m_message;
    QPointer<StreamChatSession> m_chat;
    AIModel m_model;
    bool m_isHovering = false;
    bool m_showsPlaceholderIcon = true;
    QLabel* m_icon;
    QVariantAnimation* m_iconFade;
    qreal m_iconOpacity = 1;
    MarkdownView* m_markdown;
    SingleDotLoadingIndicator* m_dot;
    QWidget* m_dotRow;
    QWidget* m_actionBar;
    CopyButton* m_copyButton;
    MessageActionButton* m_regenerateButton;
    ActionButton* m_insertButton = nullptr;
    bool m_insertWasLast = false;
    bool m_finishedContent = false; // the view was told its content is whole
    // The message's replacements when the view was given its content: while the same, the
    // message only grew from what the view shows.
    std::optional<quint64> m_shownReplacements;
    bool m_gaveBackParseMemory = false; // a long answer's freed parse memory, given back once whole
    // While an answer streams, its chunks are rendered at most once a frame, and never more
    // often than rendering leaves the program half its time: chunks come faster than that.
    QTimer* m_renderTimer;
};
