// The update feed and its version comparison: any feed parses or fails with a reason; the
// comparison is an ordering (antisymmetric, transitive) over any versions; the best update
// found is newer than the current build and not older than any other item.

#include "FuzzSupport.h"
#include "app/AppcastItem.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <iterator>

namespace {

// Reduces any int to -1, 0 or 1, e.g. 7 gives 1 and -3 gives -1, so comparisons are checked by
// sign and not by magnitude.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

void orderingLaws(const QString& a, const QString& b, const QString& c)
{
    FUZZ_CHECK(Appcast::compareVersions(a, a) == 0);
    const int ab = Appcast::compareVersions(a, b);
    const int bc = Appcast::compareVersions(b, c);
    const int ac = Appcast::compareVersions(a, c);
    // Swapping the operands must flip the sign, whatever magnitude each call returns.
    FUZZ_CHECK(sign(ab) == -sign(Appcast::compareVersions(b, a)));
    // Transitivity: if a is not after b and b is not after c, then a is not after c.
    if (ab <= 0 && bc <= 0)
        FUZZ_CHECK(ac <= 0);
    if (ab == 0 && bc == 0)
        FUZZ_CHECK(ac == 0);
    // Versions that compare equal must compare alike against any third one.
    if (ab == 0)
        FUZZ_CHECK(sign(ac) == sign(bc));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::silenceQt();
    FuzzedDataProvider input(data, size);
    // One input byte picks the test; the third string takes all remaining bytes, so it may be
    // long.
    if (input.ConsumeBool()) {
        const QString a = QString::fromStdString(input.ConsumeRandomLengthString(64));
        const QString b = QString::fromStdString(input.ConsumeRandomLengthString(64));
        const QString c = QString::fromStdString(input.ConsumeRemainingBytesAsString());
        orderingLaws(a, b, c);
        return 0;
    }
    static const QString builds[] = {QString(), QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1.0.5"),
                                     QStringLiteral("1.3.0b1"), QStringLiteral("100")};
    // The input picks a current build from the fixed list, which includes the empty version.
    const QString current = builds[input.ConsumeIntegralInRange<size_t>(0, std::size(builds) - 1)];
    const std::string xml = input.ConsumeRemainingBytesAsString();
    QString error;
    const auto items = Appcast::parse(QByteArray(xml.data(), qsizetype(xml.size())), &error);
    // A parse that fails must give a non-empty reason.
    if (!items) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    for (const AppcastItem& item : *items) {
        const QUrl page = item.downloadPage();
        // Every parsed download page is either empty or uses http or https.
        FUZZ_CHECK(page.isEmpty() || page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
    }
    if (const auto best = Appcast::bestUpdate(*items, current)) {
        FUZZ_CHECK(Appcast::compareVersions(best->version, current) > 0);
        for (const AppcastItem& item : *items) {
            // Items with an empty version are skipped; any other item newer than the current build
            // must not outrank the chosen best.
            if (!item.version.isEmpty() && Appcast::compareVersions(item.version, current) > 0)
                FUZZ_CHECK(Appcast::compareVersions(best->version, item.version) >= 0);
        }
    }
    return 0;
}
