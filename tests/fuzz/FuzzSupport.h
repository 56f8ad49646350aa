#pragma once

// Shared by the fuzz targets: a property that must hold, and Qt's messages kept quiet.

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// A broken property is a crash the fuzzer keeps, with the input that broke it.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

namespace fuzzsupport {

// Qt's warnings about odd input (bad key names, XML) would flood the fuzzer's output.
inline void silenceQt()
{
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtFatalMsg)
                std::abort();
        });
        return true;
    }();
    (void)done;
}

} // namespace fuzzsupport
