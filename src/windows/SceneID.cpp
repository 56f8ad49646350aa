/*
 * Maps each scene identifier to its string and back. The reverse lookup compares against every
 * case's string, so a match is exact and case-sensitive.
 */
#include "windows/SceneID.h"

namespace SceneIDInfo {

QString rawValue(SceneID id)
{
    switch (id) {
    case SceneID::about:
        return QStringLiteral("about");
    case SceneID::feedback:
        return QStringLiteral("feedback");
    case SceneID::settings:
        return QStringLiteral("settings");
    case SceneID::welcome:
        return QStringLiteral("welcome");
    case SceneID::signIn:
        return QStringLiteral("signIn");
    }
    // Reached only by a value outside the enumerators, which gives an empty string.
    return {};
}

std::optional<SceneID> fromRawValue(const QString& raw)
{
    for (SceneID id : allCases()) {
        if (rawValue(id) == raw)
            return id;
    }
    return std::nullopt;
}

QList<SceneID> allCases()
{
    return {SceneID::about, SceneID::feedback, SceneID::settings, SceneID::welcome, SceneID::signIn};
}

} // namespace SceneIDInfo
