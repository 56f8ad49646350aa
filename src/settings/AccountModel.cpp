/*
 * Keeps the last plan the backend returned and fetches it again on request. querySubscription asks
 * the provider only while AuthService reports a signed-in user. A success goes through
 * setUserPlan, which stores the plan and emits userPlanChanged; a failure is logged through
 * describe and leaves the plan untouched.
 */
#include "settings/AccountModel.h"

#include "api/APIResponse.h"
#include "core/Log.h"
#include "auth/AuthService.h"

#include <QPointer>

namespace {

// Server errors are written out with their raw code and the message in quotes, or nil when there
// is none; decoding and transport errors fall through to the localized description.
QString describe(const APIError& error)
{
    switch (error.kind()) {
    case APIError::Kind::server: {
        const ServerAPIError& server = *error.serverError();
        return QStringLiteral("ServerAPIError(code: %1, message: %2)")
            .arg(ServerAPIError::rawValue(server.code),
                 server.message ? QStringLiteral("\"%1\"").arg(*server.message) : QStringLiteral("nil"));
    }
    case APIError::Kind::decoding:
    case APIError::Kind::transport:
        break;
    }
    return error.localizedDescription();
}

} // namespace

AccountModel& AccountModel::shared()
{
    // Lives until the process ends, like the other services.
    static AccountModel* instance = new AccountModel;
    return *instance;
}

AccountModel::AccountModel(QObject* parent) : QObject(parent), provider(QuorbelProvider::make()) {}

AccountModel::~AccountModel() = default;

void AccountModel::setUserPlan(const std::optional<UserPlan>& plan)
{
    m_userPlan = plan;
    // Emitted on every call, even when the plan is unchanged or cleared.
    Q_EMIT userPlanChanged();
}

void AccountModel::querySubscription()
{
    if (!AuthService::shared().isSignedIn())
        return;
    // The completion can arrive after the model is gone; the guarded pointer turns null then and
    // the answer is dropped.
    QPointer<AccountModel> self(this);
    provider->request(QuorbelService::userPlan(), [self](const RequestResult& result) {
        handleAPIResponse<UserPlan>(result, [self](const APIResult<UserPlan>& plan) {
            if (!self)
                return;
            if (plan.isSuccess())
                self->setUserPlan(plan.value());
            else // recorded under the query, not the completion it runs in
                QLOG_AT_IN(Log::Level::error, "querySubscription",
                           QStringLiteral("Account subscription request error: ") + describe(plan.error()));
        });
    });
}
