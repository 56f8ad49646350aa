/*
 * Maps each Env to its exact lower-case name and back, rejects any other text, and lists the two
 * cases with test first.
 */
#include "core/Env.h"

QString EnvInfo::rawValue(Env env)
{
    return env == Env::production ? QStringLiteral("production") : QStringLiteral("test");
}

std::optional<Env> EnvInfo::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("test"))
        return Env::test;
    if (raw == QLatin1String("production"))
        return Env::production;
    return std::nullopt;
}

QList<Env> EnvInfo::allCases()
{
    return {Env::test, Env::production};
}
