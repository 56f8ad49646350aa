/*
 * Resolves symbol names to icons, preferring a matching icon of the current desktop theme and
 * falling back to an SVG under :/symbols. It then renders them tinted to one colour and keeps them
 * in the pixmap cache. ImageAsset does a plain lookup of SVGs under :/images, with no theme and no
 * tint.
 */
#include "ui/SystemSymbol.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>

namespace SystemSymbol {

QString themeIconName(const QString& symbol)
{
    // Built once on first call. A symbol missing here never reaches the theme and can only come
    // from the resources.
    static const QHash<QString, QString> names = {
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("xmark.circle"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("person"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("pin"), QStringLiteral("view-pin-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information-symbolic")},
    };
    return names.value(symbol);
}

QIcon icon(const QString& symbol)
{
    const QString own = QStringLiteral(":/symbols/%1.svg").arg(symbol);
    const QString themed = themeIconName(symbol);
    // The theme wins even when a resource SVG exists, so the same name can look different under
    // another icon theme. With neither source, the icon is null.
    if (!themed.isEmpty() && QIcon::hasThemeIcon(themed))
        return QIcon::fromTheme(themed);
    if (QFile::exists(own))
        return QIcon(own);
    return {};
}

QString fallbackSymbol()
{
    return QStringLiteral("text.alignleft");
}

QSize ownSize(const QString& symbol)
{
    constexpr QSize scalableDefault(16, 16);
    const QString themed = themeIconName(symbol);
    if (!themed.isEmpty() && QIcon::hasThemeIcon(themed)) {
        QList<QSize> sizes = QIcon::fromTheme(themed).availableSizes();
        if (sizes.isEmpty())
            return scalableDefault;
        // Compared by width only: with sizes 22×22, 16×16 and 32×32 the result is 16×16.
        return *std::min_element(sizes.begin(), sizes.end(),
                                 [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    }
    const QString own = QStringLiteral(":/symbols/%1.svg").arg(symbol);
    if (!QFile::exists(own))
        return {};
    const QSize declared = QSvgRenderer(own).defaultSize();
    // An SVG with no usable declared size falls back to 16×16 too.
    return declared.isValid() && !declared.isEmpty() ? declared : scalableDefault;
}

QPixmap pixmap(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio)
{
    // Buttons draw their symbols at every paint (a copy button repainted under a streaming
    // answer, a stop button under its shadow): each is made from its image once per size,
    // colour, scale and icon theme, then found in the pixmap cache.
    const QString key = QStringLiteral("SystemSymbol:%1:%2x%3:%4:%5:%6")
                            .arg(symbol)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.name(QColor::HexArgb))
                            .arg(devicePixelRatio)
                            .arg(QIcon::themeName());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QIcon source = icon(symbol);
    if (source.isNull())
        return {};
    QPixmap base = source.pixmap(size, devicePixelRatio);
    if (base.isNull())
        return {};
    // Tint: keep the symbol's shape (alpha), replace its colour.
    QPixmap tinted(base.size());
    // The tinted copy keeps the base pixmap's pixel size and ratio, so it draws at the same
    // logical size.
    tinted.setDevicePixelRatio(base.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, base);
    // SourceIn paints `color` only where the symbol already has alpha, so the shape and its
    // antialiased edges stay and transparent pixels stay empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    painter.end();
    // Later calls with the same key take this pixmap until the cache evicts it.
    QPixmapCache::insert(key, tinted);
    return tinted;
}

} // namespace SystemSymbol

namespace ImageAsset {

QIcon icon(const QString& name)
{
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    // No theme lookup here: a missing file yields a null icon, and then a null pixmap.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio)
{
    return icon(name).pixmap(size, devicePixelRatio);
}

} // namespace ImageAsset
