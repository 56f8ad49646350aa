#pragma once

#include <QString>
#include <optional>

// Who speaks in a chat message: the five roles of the chat-completions protocol, in the
// protocol's order. The program itself only creates system, user and assistant messages.
enum class ChatRole { system, developer, user, assistant, tool };

namespace ChatRoles {
// The protocol's name of a role: "system", "developer", "user", "assistant" or "tool".
QString name(ChatRole role);
// Exactly one of the five names (case-sensitive); anything else gives no value.
std::optional<ChatRole> fromName(const QString& name);
} // namespace ChatRoles
