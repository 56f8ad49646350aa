#pragma once

#include "llm/ChatError.h"

#include <QString>
#include <optional>

// Why a replace action of the toolbar ended without replacing the text.
class ToolbarError {
public:
    enum class Kind {
        chat,             // the request failed (gateway error object, network, ...)
        selectionChanged, // the user moved to other text before the answer arrived
        writeFailed,      // the application did not take the answer
        notEditable,      // the selection cannot be edited, so no answer could go there
    };

    static ToolbarError chat(ChatError error);
    static ToolbarError selectionChanged();
    // `reason` is for the log only.
    static ToolbarError writeFailed(QString reason);
    static ToolbarError notEditable();

    Kind kind() const { return m_kind; }
    // Present exactly for Kind::chat.
    const std::optional<ChatError>& chatError() const { return m_chat; }
    // A line for the log; never holds the user's text or the answer.
    QString description() const;

    bool operator==(const ToolbarError&) const = default;

private:
    ToolbarError(Kind kind, std::optional<ChatError> chat, QString reason);
    Kind m_kind;
    std::optional<ChatError> m_chat;
    QString m_reason;
};
