#pragma once

#include <QColor>
#include <QPalette>

// What a desktop in its dark look hands the program: the toolkit's dark palette, as the
// screenshots and the desktop sessions set it.
inline QPalette darkDesktopPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(30, 30, 33));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 50));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Button, QColor(55, 55, 60));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::Mid, QColor(80, 80, 86));
    dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 146));
    return dark;
}
