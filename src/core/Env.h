#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The build environment. Fixed when the program is built; nothing changes it at run time.
enum class Env { test, production };

namespace EnvInfo {
// "test" or "production".
QString rawValue(Env env);
// Exactly "test" or "production" (case-sensitive); anything else gives no value.
std::optional<Env> fromRawValue(const QString& raw);
// All cases, in order.
QList<Env> allCases();
// The environment this program was built for.
constexpr Env current()
{
#ifdef QUORBEL_ENV_TEST
    return Env::test;
#else
    return Env::production;
#endif
}
} // namespace EnvInfo
