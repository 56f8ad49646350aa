#pragma once

#include <QWidget>

class PageModel;
class QLabel;
class StyledButton;

// Page 1 of the welcome flow: greets the user and shows the launcher, in the light or dark
// picture to match the desktop's appearance.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    WelcomePage(PageModel& page, QWidget* parent = nullptr);

    void nextPage();
    // The image asset shown now: "screenshot_launcher" or "screenshot_launcher_dark".
    QString screenshotName() const { return m_screenshotName; }
    QLabel* screenshot() const { return m_screenshot; }
    StyledButton* button() const { return m_button; }

private:
    void updateScreenshot();

    PageModel& page;
    QLabel* m_screenshot = nullptr;
    QString m_screenshotName;
    StyledButton* m_button = nullptr;
};
