#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbol names the views use ("sparkles", "chevron.left", ...) map to icons of the
// desktop's freedesktop icon theme where one fits, and to small SVGs shipped in the
// resources (":/symbols/<name>.svg") otherwise or when the theme lacks the icon.
namespace SystemSymbol {
// The freedesktop icon name used for a symbol; empty when none fits.
QString themeIconName(const QString& symbol);
// The icon; null when neither the theme nor the resources have one.
QIcon icon(const QString& symbol);
// The neutral symbol (lines of text) that views drawing names from outside the program (menus
// from the backend may name any symbol) draw in place of one that no icon stands for.
QString fallbackSymbol();
// The size the symbol comes in, for views that draw it unscaled: the size an SVG of the
// resources declares, or the smallest size the theme has it in (16 points when the theme's
// icon is scalable only). Empty when there is no such symbol.
QSize ownSize(const QString& symbol);
// The symbol drawn at `size` points in one colour (symbols are monochrome templates).
QPixmap pixmap(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio = 1.0);
} // namespace SystemSymbol

// Images of the program's resources (":/images/<name>.svg": "AppIcon_128", "avatar", "google",
// "refresh-cw", "menu_icon").
namespace ImageAsset {
QIcon icon(const QString& name);
QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio = 1.0);
} // namespace ImageAsset
