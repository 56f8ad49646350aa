#pragma once

#include <QList>
#include <QString>
#include <optional>

// Identifiers of the program's own windows. The raw value is what the window carries as its
// identifier (its object name), so the bookkeeping can tell which window became active.
enum class SceneID { about, feedback, settings, welcome, signIn };

namespace SceneIDInfo {
// "about", "feedback", "settings", "welcome", "signIn".
QString rawValue(SceneID id);
// Exactly one of the raw values (case-sensitive); anything else gives no value.
std::optional<SceneID> fromRawValue(const QString& raw);
// All cases, in declaration order.
QList<SceneID> allCases();
} // namespace SceneIDInfo
