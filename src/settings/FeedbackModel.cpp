/*
 * Holds the feedback form's text, rating and submission outcome in one lazily created process-wide
 * instance, whose setters emit a change signal only when the value really differs. submitFeedback
 * clears the outcome, sends rating and text through the provider, and the reply is handed to
 * submitFeedbackCompletion, which sets the success flag or failure message before raising the
 * alert flag, so listeners of the alert signal find a complete outcome.
 */
#include "settings/FeedbackModel.h"

#include "core/Log.h"

#include <QPointer>

namespace {
FeedbackModel*& sharedInstance()
{
    // A function-local static, so shared() and resetSharedForTesting() read and write the same
    // pointer.
    static FeedbackModel* instance = nullptr;
    return instance;
}
} // namespace

FeedbackModel& FeedbackModel::shared()
{
    auto& instance = sharedInstance();
    if (!instance)
        instance = new FeedbackModel;
    return *instance;
}

void FeedbackModel::resetSharedForTesting()
{
    auto& instance = sharedInstance();
    delete instance;
    instance = nullptr;
}

FeedbackModel::FeedbackModel(QObject* parent)
    : QObject(parent)
    , m_provider(QuorbelProvider::make())
{
}

FeedbackModel::~FeedbackModel() = default;

void FeedbackModel::setContent(const QString& content)
{
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged(m_content);
}

void FeedbackModel::setRating(double rating)
{
    if (rating == m_rating)
        return;
    m_rating = rating;
    Q_EMIT ratingChanged(m_rating);
}

void FeedbackModel::setShowAlert(bool show)
{
    if (show == m_showAlert)
        return;
    m_showAlert = show;
    Q_EMIT showAlertChanged(m_showAlert);
}

void FeedbackModel::setSubmitSucceeded(bool succeeded)
{
    if (succeeded == m_submitSucceeded)
        return;
    m_submitSucceeded = succeeded;
    Q_EMIT submitSucceededChanged(m_submitSucceeded);
}

void FeedbackModel::setFailMessage(const std::optional<QString>& message)
{
    if (message == m_failMessage)
        return;
    m_failMessage = message;
    Q_EMIT failMessageChanged();
}

void FeedbackModel::submitFeedback()
{
    setShowAlert(false);
    setSubmitSucceeded(false);
    setFailMessage(std::nullopt);
    // The QPointer turns null if the model is deleted before the reply arrives, for example by
    // resetSharedForTesting(); the reply is then dropped.
    QPointer<FeedbackModel> self(this);
    m_provider->request(QuorbelService::sendFeedback(m_rating, m_content), [self](const RequestResult& result) {
        if (!self)
            return;
        handleAPIResponse<VoidData>(result, [self](const APIResult<VoidData>& decoded) {
            self->submitFeedbackCompletion(decoded);
        });
    });
}

void FeedbackModel::submitFeedbackCompletion(const APIResult<VoidData>& result)
{
    // The flags first, the alert last: whoever shows the alert reads the outcome then.
    if (result.isSuccess()) {
        setSubmitSucceeded(true);
    } else {
        setSubmitSucceeded(false);
        const APIError& error = result.error();
        if (error.isServerError()) {
            // Only a server error leaves a message for the alert; other failures are just logged,
            // and the message stays empty from submitFeedback's reset.
            setFailMessage(error.serverError()->message);
        } else {
            QLOG_ERROR(QStringLiteral("Feedback request error: ") + error.localizedDescription());
        }
    }
    setShowAlert(true);
}
