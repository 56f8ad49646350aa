#pragma once

#include "api/QuorbelProvider.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// The feedback form's state: the text, the rating and the outcome of the last submission.
// One shared instance keeps them for the whole run, so closing the window loses nothing.
class FeedbackModel : public QObject {
    Q_OBJECT
public:
    // Created on first use, kept until the process ends.
    static FeedbackModel& shared();
    // Replaces the shared model with a fresh one (tests).
    static void resetSharedForTesting();

    explicit FeedbackModel(QObject* parent = nullptr);
    ~FeedbackModel() override;

    QString content() const { return m_content; }
    void setContent(const QString& content);
    double rating() const { return m_rating; }
    void setRating(double rating);
    bool showAlert() const { return m_showAlert; }
    void setShowAlert(bool show);
    bool submitSucceeded() const { return m_submitSucceeded; }
    const std::optional<QString>& failMessage() const { return m_failMessage; }

    // Sends the rating and the text exactly as they are (an empty text too); the outcome
    // arrives on the main thread and shows the alert. The text itself is never logged.
    void submitFeedback();

Q_SIGNALS:
    void contentChanged(const QString& content);
    void ratingChanged(double rating);
    void showAlertChanged(bool show);
    void submitSucceededChanged(bool succeeded);
    void failMessageChanged();

private:
    void submitFeedbackCompletion(const APIResult<VoidData>& result);
    void setSubmitSucceeded(bool succeeded);
    void setFailMessage(const std::optional<QString>& message);

    QString m_content;
    double m_rating = 3.0;
    bool m_showAlert = false;
    bool m_submitSucceeded = false;
    std::optional<QString> m_failMessage;
    std::unique_ptr<QuorbelProvider> m_provider;
};
