#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class SelfSizingTextView;
class StreamChatSession;

// The follow-up field under the conversation: grows with its text up to 200 points, then
// scrolls. Return sends the text as a new user message (Shift+Return starts a new line);
// while an answer streams, Return does nothing and the round button cancels the stream.
class MessageInputView : public QWidget {
    Q_OBJECT
public:
    explicit MessageInputView(StreamChatSession* chat, QWidget* parent = nullptr);
    ~MessageInputView() override;

    QString text() const;
    void setText(const QString& text);
    // The editor that takes the typing (its focus proxy).
    SelfSizingTextView* textView() const { return m_field; }
    QAbstractButton* sendButton() const { return m_sendButton; }
    // The send button's fill: the accent colour with text, grey otherwise.
    QColor sendButtonColor() const;
    // The field's fill for the appearance now.
    static QColor backgroundColor();

    static constexpr int maxHeight = 200;

    // Return without Shift: sends unless an answer is streaming.
    void submit();
    // The round button: cancels a streaming answer, else sends.
    void sendButtonTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void send();
    void textChanged();
    void updateHeight();

    QPointer<StreamChatSession> m_chat;
    SelfSizingTextView* m_field;
    QAbstractButton* m_sendButton;
    qreal m_textViewHeight = 0;
};
