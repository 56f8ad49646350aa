#pragma once

#include <QWidget>

class FeedbackView;
class FeedbackModel;

// The feedback window ("feedback"): an empty title and the feedback form over the shared
// model; its size follows the form (400 × 200 points).
class FeedbackWindow : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackWindow(QWidget* parent = nullptr);
    FeedbackWindow(FeedbackModel& model, QWidget* parent = nullptr);

    FeedbackView* feedbackView() const { return m_view; }

private:
    FeedbackView* m_view = nullptr;
};
