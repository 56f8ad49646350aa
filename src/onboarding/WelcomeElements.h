#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class StyledButton;

// The pieces every welcome page is made of.
namespace WelcomeElements {
// The page's frame: a centred column, spacing 12, 36 points from every edge.
QVBoxLayout* frame(QWidget* page);
// The program's icon at 48 × 48; null when there is no icon image (the column closes up).
QLabel* appIcon(QWidget* parent);
// Large bold title.
QLabel* title(const QString& text, QWidget* parent);
// Default font, secondary colour.
QLabel* subtitle(const QString& text, QWidget* parent);
// The page's button: 160 × 36 in the main button style.
StyledButton* pageButton(const QString& text, QWidget* parent);
// A gap of exactly 16 points.
void fixedGap(QBoxLayout* layout);
} // namespace WelcomeElements
