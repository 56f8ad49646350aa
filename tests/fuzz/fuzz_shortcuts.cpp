// Shortcut and key texts: a stored shortcut text reads as a shortcut or as unreadable, and a
// shortcut read back from its own text is the same; any key code and modifiers describe
// themselves; any key text gives a menu key sequence or none.

#include "FuzzSupport.h"
#include "context/GlobalShortcut.h"
#include "context/MenuKeyEquivalent.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceQt();
    // The whole input is the text; the numbers are read from the same bytes.
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzedDataProvider input(data, size);
    const int keyCode = input.ConsumeIntegral<int>();
    const quint64 flags = input.ConsumeIntegral<quint64>();

    if (const auto shortcut = GlobalShortcut::fromStoredText(stored)) {
        FUZZ_CHECK(shortcut->keyCode >= 0 && shortcut->keyCode <= 0xFFFF);
        FUZZ_CHECK(GlobalShortcut::fromStoredText(shortcut->storedText()) == shortcut);
        (void)shortcut->description();
        (void)shortcut->combination();
    }
    const GlobalShortcut made{keyCode & 0xFFFF, flags};
    FUZZ_CHECK(GlobalShortcut::fromStoredText(made.storedText()) == made);
    FUZZ_CHECK(!made.description().isNull());

    const MenuKeyEquivalent equivalent{stored, flags};
    const QKeySequence sequence = equivalent.keySequence();
    FUZZ_CHECK(sequence.count() <= 1);
    return 0;
}
