#pragma once

#include <QWidget>

// The first-launch welcome window ("welcome"), 800 × 600 points.
class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeWindow(QWidget* parent = nullptr);
};
