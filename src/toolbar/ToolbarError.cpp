/*
 * Builds the four kinds of replace failure through named factories and turns each into one log
 * line; only chat carries a ChatError, and only writeFailed carries a reason.
 */
#include "toolbar/ToolbarError.h"

ToolbarError::ToolbarError(Kind kind, std::optional<ChatError> chat, QString reason)
    : m_kind(kind), m_chat(std::move(chat)), m_reason(std::move(reason))
{
}

ToolbarError ToolbarError::chat(ChatError error)
{
    return ToolbarError(Kind::chat, std::move(error), {});
}

ToolbarError ToolbarError::selectionChanged()
{
    return ToolbarError(Kind::selectionChanged, std::nullopt, {});
}

ToolbarError ToolbarError::writeFailed(QString reason)
{
    return ToolbarError(Kind::writeFailed, std::nullopt, std::move(reason));
}

ToolbarError ToolbarError::notEditable()
{
    return ToolbarError(Kind::notEditable, std::nullopt, {});
}

QString ToolbarError::description() const
{
    switch (m_kind) {
    case Kind::chat:
        // m_chat is set whenever the kind is chat, because only chat() creates that kind.
        return m_chat->description();
    case Kind::selectionChanged:
        return QStringLiteral("the selection changed before the answer arrived; nothing was written");
    case Kind::writeFailed:
        return QStringLiteral("the answer could not be written back: ") + m_reason;
    case Kind::notEditable:
        return QStringLiteral("the selection cannot be edited; no replace was asked for");
    }
    // Reached only if m_kind holds a value outside the four enumerators.
    return {};
}
