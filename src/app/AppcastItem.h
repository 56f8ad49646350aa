#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// One release announced by the update feed (an RSS "appcast": each <item> is a release, with
// the build in <sparkle:version> and the display version in <sparkle:shortVersionString>,
// either as elements or as attributes of its <enclosure>).
struct AppcastItem {
    QString title;
    QString version;            // the build ("CFBundleVersion" of that release)
    QString shortVersionString; // the version shown to people
    QUrl link;                  // the release's download page
    QUrl releaseNotesLink;
    QUrl enclosureURL;
    QString pubDate;
    // What the user is told: the short version, else the build.
    QString displayVersion() const { return shortVersionString.isEmpty() ? version : shortVersionString; }
    // The page the "Download" button opens: the item's link, else its enclosure; only http
    // and https addresses are ever opened. Empty when the item has neither.
    QUrl downloadPage() const;
};

namespace Appcast {
inline constexpr const char* sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
// The items of a feed; none (with the reason in *error) when it is not a well-formed RSS feed.
std::optional<QList<AppcastItem>> parse(const QByteArray& xml, QString* error = nullptr);
// Compares two version texts part by part, numbers of any length by value and a missing part
// as 0 ("1.10" > "1.9", "2" == "2.0", "1.0.5" > "1", "1.0b2" < "1.0"): -1, 0 or 1. An ordering:
// antisymmetric and transitive.
int compareVersions(const QString& a, const QString& b);
// The newest item whose build is newer than `currentBuild`; none when the program is current.
std::optional<AppcastItem> bestUpdate(const QList<AppcastItem>& items, const QString& currentBuild);
} // namespace Appcast
