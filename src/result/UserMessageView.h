#pragma once

#include "llm/Message.h"

#include <QWidget>

class QLabel;
class ReferencedTextView;

// One user message of the Result page: a right-hand bubble in the accent colour. A message
// made from a command shows the command's instruction, with the text it worked on quoted
// under it.
class UserMessageView : public QWidget {
    Q_OBJECT
public:
    explicit UserMessageView(MessagePtr message, QWidget* parent = nullptr);

    // The command's trimmed custom instruction, else its template's trimmed instruction;
    // the message's own content when it is no command message or has neither.
    static QString displayText(const Message& message);
    // The command's context text when it is not blank; otherwise none.
    static std::optional<QString> referencedText(const Message& message);

    QLabel* textLabel() const { return m_label; }
    ReferencedTextView* referencedTextView() const { return m_referenced; }
    QWidget* bubble() const { return m_bubble; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MessagePtr m_message;
    QWidget* m_bubble;
    QLabel* m_label;
    ReferencedTextView* m_referenced = nullptr;
};
