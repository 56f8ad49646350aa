// The autostart entry's Exec line: any line gives a program path without failing, and the
// line written for any program path gives that path back.

#include "FuzzSupport.h"
#include "platform/x11/X11LoginItems.h"

#include <fuzzer/FuzzedDataProvider.h>

using platform::x11::X11LoginItems;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string first = input.ConsumeRandomLengthString(1024);
    const std::string second = input.ConsumeRemainingBytesAsString();
    const QString line = QString::fromUtf8(first.data(), qsizetype(first.size()));
    (void)X11LoginItems::programOfExec(line);

    const QString path = QString::fromUtf8(second.data(), qsizetype(second.size()));
    const QString exec = X11LoginItems::execFor(path);
    FUZZ_CHECK(!exec.contains(QLatin1Char('\n')));
    FUZZ_CHECK(X11LoginItems::programOfExec(exec) == path);
    return 0;
}
