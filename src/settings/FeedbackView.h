#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class AxisRatingBar;
class FeedbackModel;
class QLabel;
class QPlainTextEdit;
class StyledButton;

// The feedback form: a text editor with a placeholder, a five-star rating and "Submit".
// The outcome of a submission shows as an alert over the form ("Cancel" keeps the window,
// "Close" closes it); the text and rating stay in the shared model either way.
class FeedbackView : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackView(FeedbackModel& feedbackModel, QWidget* parent = nullptr);

    // The alert's title and message for the model's current outcome.
    QString alertTitle() const;
    QString alertMessage() const;
    // Closes the first window of the program whose identifier is "feedback".
    static void closeFeedbackWindow();

    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* placeholder() const { return m_placeholder; }
    AxisRatingBar* ratingBar() const { return m_ratingBar; }
    StyledButton* submitButton() const { return m_submit; }
    // The alert while it is shown; null otherwise.
    QMessageBox* alert() const { return m_alert; }

    static constexpr int viewWidth = 400;
    static constexpr int viewHeight = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAlertChanged(bool show);
    void updateAlert();
    void updatePlaceholder();

    FeedbackModel& feedbackModel;
    QWidget* m_editorBox = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_placeholder = nullptr;
    QWidget* m_outline = nullptr;
    AxisRatingBar* m_ratingBar = nullptr;
    StyledButton* m_submit = nullptr;
    QPointer<QMessageBox> m_alert;
};
