#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class StyledButton;

// The About tab: the program's icon, name and version, links to the web site and the social
// profile, and "Feedback", which opens the feedback window.
class AboutView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        std::function<void(const QUrl&)> openURL;        // the default browser
        std::function<void(const QString&)> openWindow;  // a window scene by identifier
    };
    // The browser through the desktop; no window opener (the app supplies one).
    static Environment defaultEnvironment();

    explicit AboutView(Environment environment, QWidget* parent = nullptr);

    // The product's page on the social network.
    static QUrl twitterURL();
    // Opens the window "feedback" (or brings it forward).
    void openFeedback();

    QLabel* versionLabel() const { return m_version; }
    QLabel* websiteLink() const { return m_website; }
    QLabel* twitterLink() const { return m_twitter; }
    StyledButton* feedbackButton() const { return m_feedback; }
    // The line on what works in a Wayland session; none in other sessions.
    QLabel* sessionNote() const { return m_sessionNote; }

private:
    Environment m_environment;
    QLabel* m_version = nullptr;
    QLabel* m_website = nullptr;
    QLabel* m_twitter = nullptr;
    StyledButton* m_feedback = nullptr;
    QLabel* m_sessionNote = nullptr;
};
