/*
 * Reads an RSS update feed into AppcastItem records, ranks version texts, and picks the newest
 * release above the running build. parse walks rss, then each channel, then each item; readItem
 * fills one AppcastItem from that item's children. compareVersions splits both texts into digit
 * and letter parts and compares them pair by pair through compareParts and compareNumbers.
 * bestUpdate applies that ordering to the parsed items.
 */
#include "app/AppcastItem.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>

QUrl AppcastItem::downloadPage() const
{
    // The link is tried before the enclosure. A candidate that is invalid, or whose scheme is
    // neither http nor https, is passed over; the check is case-insensitive, so "HTTPS" is
    // accepted.
    for (const QUrl& candidate : {link, enclosureURL}) {
        const QString scheme = candidate.scheme().toLower();
        if (candidate.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            return candidate;
    }
    return {};
}

namespace Appcast {

namespace {

QUrl webURL(const QString& text)
{
    // In strict mode, text that does not parse gives an empty QUrl rather than a repaired guess,
    // so downloadPage later skips it as invalid.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void readItem(QXmlStreamReader& xml, AppcastItem& item)
{
    const QString sparkle = QString::fromLatin1(sparkleNamespace);
    // The loop ends at the item's own end tag, so the caller's item loop resumes at the item's
    // next sibling. Unknown children are skipped whole, together with their subtrees.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const bool isSparkle = xml.namespaceUri() == sparkle;
        if (isSparkle && name == QLatin1String("version")) {
            item.version = xml.readElementText().trimmed();
        } else if (isSparkle && name == QLatin1String("shortVersionString")) {
            item.shortVersionString = xml.readElementText().trimmed();
        } else if (isSparkle && name == QLatin1String("releaseNotesLink")) {
            item.releaseNotesLink = webURL(xml.readElementText());
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("title")) {
            item.title = xml.readElementText().trimmed();
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("link")) {
            item.link = webURL(xml.readElementText());
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("pubDate")) {
            item.pubDate = xml.readElementText().trimmed();
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            item.enclosureURL = webURL(attributes.value(QLatin1String("url")).toString());
            // The enclosure's attributes only fill fields still empty. A sparkle element that
            // comes after the enclosure assigns its field unconditionally, so an element always
            // wins over the attribute, in either order.
            if (item.version.isEmpty())
                item.version = attributes.value(sparkle, QLatin1String("version")).toString().trimmed();
            if (item.shortVersionString.isEmpty())
                item.shortVersionString = attributes.value(sparkle, QLatin1String("shortVersionString")).toString().trimmed();
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
}

// A version text as parts: runs of digits, runs of letters, and separators dropped.
QStringList versionParts(const QString& version)
{
    static const QRegularExpression part(QStringLiteral("([0-9]+|[A-Za-z]+)"));
    QStringList parts;
    auto it = part.globalMatch(version);
    while (it.hasNext())
        parts << it.next().captured(1);
    return parts;
}

bool isNumber(const QString& part)
{
    // The regex makes every part either all digits or all letters, so the first character decides
    // its kind.
    return !part.isEmpty() && part.at(0).isDigit();
}

// Digit strings by value, whatever their length: no conversion that could overflow.
int compareNumbers(QStringView l, QStringView r)
{
    // Leading zeros are dropped but one digit is kept, so "000" becomes "0". After that, the
    // longer string is the larger number: "010" against "9" becomes "10" against "9", length 2
    // beats length 1, and the result is 1.
    while (l.size() > 1 && l.front() == u'0')
        l = l.sliced(1);
    while (r.size() > 1 && r.front() == u'0')
        r = r.sliced(1);
    if (l.size() != r.size())
        return l.size() < r.size() ? -1 : 1;
    const int order = l.compare(r);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// A letter part (a pre-release such as "b2") ranks below every number.
int compareParts(const QString& l, const QString& r)
{
    if (isNumber(l) && isNumber(r))
        return compareNumbers(l, r);
    if (isNumber(l) != isNumber(r))
        return isNumber(l) ? 1 : -1;
    // Two letter parts compare without regard to case, so "beta" ranks below "rc", and "B" equals
    // "b".
    const int order = QString::compare(l, r, Qt::CaseInsensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

std::optional<QList<AppcastItem>> parse(const QByteArray& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    bool sawChannel = false;
    // The first element must be rss. A body that is empty or not XML fails here, and the reader's
    // own error text is preferred when there is one.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss")) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("not an RSS feed");
        return std::nullopt;
    }
    // Children of rss other than channel are skipped. Every channel is read, and its items are
    // appended in document order.
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("channel")) {
            reader.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("item")) {
                AppcastItem item;
                readItem(reader, item);
                items << item;
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // A parse error anywhere, even after some items were read, discards them all.
    if (reader.hasError() || !sawChannel) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("the feed has no channel");
        return std::nullopt;
    }
    return items;
}

int compareVersions(const QString& a, const QString& b)
{
    // Part by part to the end of the longer version, a missing part counting as "0": so
    // "2" equals "2.0", "1.0.5" is newer than "1" and "1.0b2" older than "1".
    const QStringList left = versionParts(a);
    const QStringList right = versionParts(b);
    const QString zero = QStringLiteral("0");
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // "1.0b2" against "1": the parts ["1","0","b","2"] meet ["1","0","0","0"]. At the third
        // pair the letter "b" ranks below the number "0", so the result is -1.
        const int order = compareParts(i < left.size() ? left.at(i) : zero, i < right.size() ? right.at(i) : zero);
        if (order != 0)
            return order;
    }
    return 0;
}

std::optional<AppcastItem> bestUpdate(const QList<AppcastItem>& items, const QString& currentBuild)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        // Items with no build are ignored, since they cannot be ranked.
        if (item.version.isEmpty())
            continue;
        if (compareVersions(item.version, currentBuild) <= 0)
            continue;
        // The comparison is strict, so of two items with equal builds the earlier one in the feed
        // is kept.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace Appcast
