// The stored settings file: any bytes decode or fail with a decode error; settings that
// decoded, written out, read back to what they wrote.

#include "FuzzSupport.h"
#include "core/Json.h"
#include "settings/SettingsData.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStandardPaths>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::silenceQt();
    // The model list and the user defaults are read from the test locations, never the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<SettingsData> settings;
    try {
        settings = SettingsData::decode(bytes);
    } catch (const Json::DecodeError& error) {
        FUZZ_CHECK(!error.message().isEmpty());
        return 0;
    }
    const QByteArray written = QJsonDocument(settings->toJson()).toJson();
    try {
        const SettingsData again = SettingsData::decode(written);
        FUZZ_CHECK(again.toJson() == settings->toJson());
    } catch (const Json::DecodeError&) {
        FUZZ_CHECK(!"written settings must read back");
    }
    return 0;
}
