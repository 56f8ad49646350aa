#pragma once

#include <QWidget>

// The feedback window ("feedback"), 400 × 200 points by default.
class FeedbackWindow : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackWindow(QWidget* parent = nullptr);
};
