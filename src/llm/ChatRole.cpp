/*
 * Maps each ChatRole to its protocol name and back. fromName tries the five roles in enum order
 * and compares each with name(), so both directions share one table of names.
 */
#include "llm/ChatRole.h"

namespace ChatRoles {

QString name(ChatRole role)
{
    switch (role) {
    case ChatRole::system:
        return QStringLiteral("system");
    case ChatRole::developer:
        return QStringLiteral("developer");
    case ChatRole::user:
        return QStringLiteral("user");
    case ChatRole::assistant:
        return QStringLiteral("assistant");
    case ChatRole::tool:
        return QStringLiteral("tool");
    }
    // This is reached only for a value outside the enumerators, and it gives an empty name.
    return {};
}

std::optional<ChatRole> fromName(const QString& name)
{
    for (ChatRole role : {ChatRole::system, ChatRole::developer, ChatRole::user, ChatRole::assistant, ChatRole::tool}) {
        if (ChatRoles::name(role) == name)
            return role;
    }
    return std::nullopt;
}

} // namespace ChatRoles
