#pragma once

#include "support/DarkPalette.h"
#include "support/Eventually.h"
#include "ui/AppTheme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <ostream>

// Test names and failures read "light" or "dark".
inline void PrintTo(Appearance appearance, std::ostream* os)
{
    *os << (appearance == Appearance::dark ? "dark" : "light");
}

// Screenshots kept as artefacts of the build, in light and in dark. Run under Xvfb by the
// *_screenshots tests, which set QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
namespace ScreenshotSupport {

inline QString directory()
{
    return qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
}

// The desktop's light or dark look: the program's named colours and the toolkit's palette.
inline void setAppearance(Appearance appearance)
{
    Appearances::overrideForTesting(appearance);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (appearance == Appearance::light) {
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    QPalette dark = darkDesktopPalette();
    dark.setColor(QPalette::Highlight, NamedColor::themeColor());
    QApplication::setPalette(dark);
}

inline const char* suffix(Appearance appearance)
{
    return appearance == Appearance::dark ? "-dark" : "-light";
}

inline void save(QWidget* widget, const QString& name)
{
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, eventually::patienceMs));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString path = QDir(directory()).filePath(name);
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 1000);
}

} // namespace ScreenshotSupport
