/*
 * Renders a grid of captioned component samples and saves it as one screenshot in a light palette
 * and one in a dark palette. `directory` chooses the output folder and `paletteFor` supplies the
 * colours. `cell` wraps each sample with a small caption. `render` ties these together: for each
 * appearance it sets the palette and the appearance override, then builds a new sheet by calling
 * the builder again. At the end it restores the earlier palette and clears the override.
 */
#pragma once

#include "ui/AppTheme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Renders a sheet of components in light and dark into the build's screenshots folder
// (QUORBEL_SCREENSHOT_DIR when set), for people to look at.
namespace Gallery {

inline QString directory()
{
    // The environment variable takes priority over the compile-time default. When neither gives a
    // folder, the result is empty and `render` skips.
    QString dir = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
#ifdef QUORBEL_SCREENSHOT_DIR_DEFAULT
    if (dir.isEmpty())
        dir = QStringLiteral(QUORBEL_SCREENSHOT_DIR_DEFAULT);
#endif
    return dir;
}

inline QPalette paletteFor(Appearance appearance)
{
    QPalette palette = QApplication::style()->standardPalette();
    // Dark sets its colours in all three colour groups, so inactive and disabled widgets stay dark
    // too. Light only adjusts window and window-text on top of the standard palette; the
    // two-argument `setColor` applies to every group.
    if (appearance == Appearance::dark) {
        const QColor window(0x1e, 0x1e, 0x20), text(0xf2, 0xf2, 0xf5), base(0x2a, 0x2a, 0x2d);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Window, window);
            palette.setColor(group, QPalette::WindowText, text);
            palette.setColor(group, QPalette::Base, base);
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::Button, base);
            palette.setColor(group, QPalette::ButtonText, text);
            palette.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 100));
        }
    } else {
        palette.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf7));
        palette.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    }
    return palette;
}

// A titled cell of the sheet.
inline QWidget* cell(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* caption = new QLabel(title);
    QFont font = caption->font();
    font.setPixelSize(10);
    caption->setFont(font);
    // A disabled label is drawn in the palette's disabled text colour, which sets the caption
    // apart from the content.
    caption->setEnabled(false);
    layout->addWidget(caption);
    layout->addWidget(content);
    // The stretch keeps the caption and the content at the top of a cell that is taller than they
    // are.
    layout->addStretch();
    return box;
}

// Builds the sheet with `build` in both appearances and saves "<name>-light.png" and
// "<name>-dark.png".
inline void render(const QString& name, QSize size, const std::function<QList<QWidget*>()>& build, int columns = 3)
{
    const QString dir = directory();
    // `GTEST_SKIP` returns from `render` and marks the calling test as skipped, before the palette
    // or the override is touched.
    if (dir.isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    QDir().mkpath(dir);
    const QPalette original = QApplication::palette();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // Both are set before `build` runs, so the widgets it creates come up in this appearance.
        QApplication::setPalette(paletteFor(appearance));
        Appearances::overrideForTesting(appearance);
        // The sheet is local to the loop, so it and all its cells are deleted at the end of each
        // pass. That is why `build` is called again for each appearance.
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&sheet);
        grid->setSpacing(6);
        const QList<QWidget*> cells = build();
        for (int i = 0; i < cells.size(); ++i)
            grid->addWidget(cells.at(i), i / columns, i % columns);
        sheet.resize(size);
        sheet.show();
        // Several passes let posted layout and polish events settle before the grab.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString path =
            QDir(dir).filePath(name + (appearance == Appearance::dark ? "-dark.png" : "-light.png"));
        EXPECT_TRUE(sheet.grab().save(path)) << path.toStdString();
        // A file over 1000 bytes shows that an image was actually written, not just an empty file.
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }
    // Runs even when an `EXPECT` above failed, since `EXPECT` does not return. Later tests
    // therefore start with the normal palette and no override.
    Appearances::overrideForTesting(std::nullopt);
    QApplication::setPalette(original);
}

} // namespace Gallery
