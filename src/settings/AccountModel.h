#pragma once

#include "api/QuorbelProvider.h"
#include "settings/UserPlan.h"

#include <QObject>

#include <memory>
#include <optional>

// The signed-in user's plan for the account page: the last plan the backend sent, and the
// query that asks for it again.
class AccountModel : public QObject {
    Q_OBJECT
public:
    static AccountModel& shared();

    explicit AccountModel(QObject* parent = nullptr);
    ~AccountModel() override;

    const std::optional<UserPlan>& userPlan() const { return m_userPlan; }
    // Replaces the plan (the account page clears it on sign-out) and notifies observers.
    void setUserPlan(const std::optional<UserPlan>& plan);

    // Asks the backend for the plan while signed in; the answer replaces `userPlan` on the
    // main thread, a failure is logged and leaves it as it was. Signed out: does nothing.
    void querySubscription();

Q_SIGNALS:
    void userPlanChanged();

private:
    std::unique_ptr<QuorbelProvider> provider;
    std::optional<UserPlan> m_userPlan;
};
