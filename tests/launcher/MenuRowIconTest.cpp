// A menu row's icon is a white glyph on a coloured plate. The glyph comes from the symbol or
// image the row names; the names come from the bundled menu list, from the backend's (the fake
// backend's fixtures stand in for it) and from the program's own views. Every one of them
// draws its own glyph, and a name nobody drew draws a neutral one: never an empty plate.

#include "data/LauncherMenu.h"
#include "launcher/LauncherMenuRow.h"
#include "ui/SystemSymbol.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Named {
    QString icon;
    QString iconType; // "asset" for an image of the program, else a symbol
    QString where;    // the file that names it
    bool operator==(const Named& other) const { return icon == other.icon && iconType == other.iconType; }
};

size_t qHash(const Named& named, size_t seed = 0)
{
    return qHashMulti(seed, named.icon, named.iconType);
}

const QString sourceRoot = QStringLiteral(QUORBEL_SOURCE_ROOT);

QStringList filesUnder(const QString& folder, const QStringList& patterns)
{
    QStringList files;
    QDirIterator it(sourceRoot + QLatin1Char('/') + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Every menu entry of a JSON file: an object with "icon" and "icon_type", at any depth.
void collectMenuIcons(const QJsonValue& value, const QString& file, QList<Named>& into)
{
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            collectMenuIcons(element, file, into);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.value("icon").isString() && object.value("icon_type").isString())
            into.append({object.value("icon").toString(), object.value("icon_type").toString(), file});
        for (const QString& key : object.keys())
            collectMenuIcons(object.value(key), file, into);
    }
}

QList<Named> menuListIcons()
{
    QList<Named> names;
    for (const QString& folder : {QStringLiteral("resources"), QStringLiteral("tools/fake-backend")}) {
        for (const QString& path : filesUnder(folder, {QStringLiteral("*.json")})) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            collectMenuIcons(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), path,
                             names);
        }
    }
    return names;
}

// Dotted names that the code writes in quotes and that are not symbols: reverse-domain
// identifiers, logging categories, shortcut names and file names.
bool notASymbol(const QString& dotted)
{
    static const QRegularExpression other(QStringLiteral(
        R"(^(org|com|io|net|app|quorbel|shortcut)\.|^lib|\.(json|xml|so|svg|png|desktop|html|txt|log|ini|conf)$)"));
    return other.match(dotted).hasMatch();
}

QList<Named> codeSymbols()
{
    // A symbol names its parts with dots ("chevron.left.2"): every dotted name in quotes is
    // one unless it is of a kind above. One-word symbols are found where they are handed to
    // the symbol calls, key caps and toolbar buttons, and where they stand for theme icons.
    static const QRegularExpression dotted(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re"));
    static const QRegularExpression handed(QStringLiteral(
        R"re((?:SystemSymbol::(?:pixmap|icon|ownSize)\(|KeyType::image\(|systemName = )QStringLiteral\("([a-z][a-z0-9.]*)"\))re"));
    // The symbols that stand for icons of the desktop's theme: {symbol, theme icon name}.
    static const QRegularExpression themed(
        QStringLiteral(R"re(\{QStringLiteral\("([a-z][a-z0-9.]*)"\), QStringLiteral\("[a-z-]+-symbolic"\)\})re"));
    QList<Named> names;
    for (const QString& path : filesUnder(QStringLiteral("src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")})) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression* pattern : {&dotted, &handed, &themed}) {
            for (const QRegularExpressionMatch& match : pattern->globalMatch(text)) {
                if (!notASymbol(match.captured(1)))
                    names.append({match.captured(1), QStringLiteral("symbol"), path});
            }
        }
    }
    return names;
}

// One-word symbols the code hands on through a value (the settings tabs), and those the views
// draw themselves in the style of the symbols (the radio and check marks).
const QStringList namedThroughValues = {QStringLiteral("gear"), QStringLiteral("person"), QStringLiteral("circle"),
                                        QStringLiteral("square")};

// The plate as a row shows it, at twice the size, as an image.
QImage plate(const QString& icon, const QString& iconType)
{
    LauncherMenu menu;
    menu.icon = icon;
    menu.iconType = iconType;
    menu.iconBg = QStringLiteral("DaybreakBlue");
    return LauncherMenuRow::iconPlate(menu, 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels of the glyph: white, or nearly, on the blue plate.
int glyphPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    }
    return count;
}

} // namespace

TEST(MenuRowIcon, EveryNameTheProgramUsesDrawsItsOwnGlyph)
{
    QList<Named> names = menuListIcons();
    const qsizetype fromLists = names.size();
    names += codeSymbols();
    for (const QString& name : namedThroughValues)
        names.append({name, QStringLiteral("symbol"), QStringLiteral("(handed on as a value)")});

    // The collection found what it must: entries of both menu lists and the code's symbols,
    // plain and handed on through a value.
    const auto has = [&names](const char* icon) {
        return std::any_of(names.begin(), names.end(), [icon](const Named& n) { return n.icon == icon; });
    };
    EXPECT_GE(fromLists, 24) << "11 bundled and 13 fake backend menus";
    for (const char* sentinel : {"wand.and.stars", "globe", "doc.text", "chevron.right", "sparkles", "shift",
                                 "text.magnifyingglass", "selection.pin.in.out", "questionmark.app", "xmark"})
        EXPECT_TRUE(has(sentinel)) << sentinel;

    const QImage fallback = plate(SystemSymbol::fallbackSymbol(), QStringLiteral("symbol"));
    ASSERT_GE(glyphPixels(fallback), 40) << "the fallback glyph itself draws";
    QSet<Named> seen;
    for (const Named& named : std::as_const(names)) {
        if (seen.contains(named))
            continue;
        seen.insert(named);
        SCOPED_TRACE((named.icon + " (" + named.iconType + ") from " + named.where).toStdString());
        const QImage drawn = plate(named.icon, named.iconType);
        EXPECT_GE(glyphPixels(drawn), 40) << "an empty plate";
        if (named.icon != SystemSymbol::fallbackSymbol()) {
            EXPECT_TRUE(drawn != fallback) << "no glyph of its own";
        }
        // Where the views draw it outside a plate, it is there too.
        if (named.iconType != QLatin1String("asset")) {
            EXPECT_FALSE(SystemSymbol::pixmap(named.icon, {16, 16}, Qt::black).isNull());
        }
    }
}

// A name the program has no picture for, as a backend may send: the neutral glyph.
TEST(MenuRowIcon, UnknownNamesDrawTheNeutralGlyph)
{
    const QImage fallback = plate(SystemSymbol::fallbackSymbol(), QStringLiteral("symbol"));
    ASSERT_GE(glyphPixels(fallback), 40);
    const struct {
        const char* icon;
        const char* iconType;
    } cases[] = {
        {"no.such.symbol", "symbol"},  {"Globe", "symbol"},       {"", "symbol"},
        {"no.such.symbol", "sfsymbol"}, {"no-such-image", "asset"}, {"", "asset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.icon) + " (" + c.iconType + ")");
        EXPECT_TRUE(plate(QString::fromLatin1(c.icon), QString::fromLatin1(c.iconType)) == fallback);
    }
}
