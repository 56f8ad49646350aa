// The stored session (and the auth service's token answer): any bytes decode or fail with a
// typed error; a decoded session written for the keyring reads back as the same session.

#include "FuzzSupport.h"
#include "auth/AuthSession.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // Read at a fixed moment: a stored session's expiry defaults from it.
    for (const double now : {0.0, 1765620000.0}) {
        const AuthResult<AuthSession> session = AuthSession::decode(bytes, now);
        if (!session.ok())
            continue;
        const AuthResult<AuthSession> again = AuthSession::decode(session.value().toJson(), now);
        FUZZ_CHECK(again.ok());
        FUZZ_CHECK(again.value() == session.value());
    }
    return 0;
}
