#pragma once

#include "auth/AuthSession.h"
#include "settings/UserPlan.h"
#include "ui/ButtonStyles.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class AccountModel;
class QHBoxLayout;
class QLabel;
class QNetworkReply;

// The filled capsule of "Update to Pro": accent 0.7 fill, accent 0.8 outline, white label,
// white washes for hover (0.1), press (0.3) and the disabled look (0.5, which wins).
class AccentButtonStyle final : public ButtonStyle {
public:
    void paintBackground(QPainter& painter, const QRectF& rect, const State& state) const override;
    void paintOverlay(QPainter& painter, const QRectF& rect, const State& state) const override;
    std::optional<QColor> foreground(const State& state) const override;
    QPainterPath hitShape(const QRectF& rect) const override { return capsule(rect); }
    bool fillsOfferedSpace() const override { return true; }
    static QColor overlayColor(const State& state);
};

// The account page: who is signed in, the plan ("Pro" tag or "Update to Pro"), the queries
// used against the plan's limits (or the notice that the advanced quota is used up),
// "Manage Subscription" and "Sign out". Shown while signed out it asks for a sign-in.
class AccountSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        std::function<std::optional<AuthSession>()> session;
        std::function<void(const QUrl&)> openURL;
        std::function<void()> dismiss; // closes the settings window
    };
    // The real environment: AuthService's session, the browser, closing the page's window.
    Environment defaultEnvironment();

    explicit AccountSettingsView(AccountModel& accountModel, QWidget* parent = nullptr);
    AccountSettingsView(AccountModel& accountModel, Environment environment, QWidget* parent = nullptr);

    // Derived values.
    std::optional<QString> avatarURL() const;
    QString userName() const;
    QString userEmail() const;
    std::optional<QString> basicUsageText() const;
    std::optional<QString> advancedUsageText() const;
    bool isSignedIn() const;
    bool isPaidPlan() const;
    bool isFreePlan() const;
    // The texts of the usage area, one per element, in order.
    QStringList usageTexts() const;
    // "#pricing" on the product's web host.
    static QUrl pricingURL();

    // Parts, for tests.
    QLabel* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* emailLabel() const { return m_email; }
    QLabel* proTag() const { return m_proTag; }
    StyledButton* updateToProButton() const { return m_updateToPro; }
    StyledButton* manageSubscriptionButton() const { return m_manage; }
    StyledButton* signOutButton() const { return m_signOut; }
    QWidget* bottomBar() const { return m_bottomBar; }
    QList<QLabel*> usageLabels() const { return m_usageLabels; }
    // True once the avatar at the current address has been loaded and shown.
    bool showsRemoteAvatar() const { return m_showsRemoteAvatar; }

    // Avatars larger than this are not shown.
    static constexpr qint64 maximumAvatarBytes = 2 * 1024 * 1024;

    // Runs the sign-out sequence: sign out, clear the plan, ask for a sign-in that opens the
    // launcher afterwards, close the settings window.
    void signOut();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sessionChanged();
    void signedInStateChanged();
    void loadAvatar();
    void showPlaceholderAvatar();

    AccountModel& m_accountModel;
    Environment m_environment;
    bool m_hasShown = false;
    // The service's signed-in state as last seen, to tell when it becomes true.
    bool m_serviceSignedIn = false;

    QLabel* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_proTag = nullptr;
    QLabel* m_email = nullptr;
    StyledButton* m_updateToPro = nullptr;
    QWidget* m_bottomBar = nullptr;
    StyledButton* m_manage = nullptr;
    QWidget* m_usageArea = nullptr;
    QHBoxLayout* m_usageRow = nullptr;
    QList<QLabel*> m_usageLabels;
    StyledButton* m_signOut = nullptr;
    std::optional<QString> m_loadedAvatar;
    bool m_showsRemoteAvatar = false;
    QPointer<QNetworkReply> m_avatarReply;
};
