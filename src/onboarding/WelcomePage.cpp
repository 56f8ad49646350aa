/*
 * Builds the first welcome page: icon, title, subtitle, a fixed gap, a 520 × 320 launcher
 * screenshot, then a stretch that pushes the button to the bottom. The button advances the shared
 * page model. The screenshot's image and its name are picked anew each time the followed
 * appearance changes.
 */
#include "onboarding/WelcomePage.h"

#include "onboarding/PageModel.h"
#include "onboarding/WelcomeElements.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

WelcomePage::WelcomePage(PageModel& pageModel, QWidget* parent)
    : QWidget(parent)
    , page(pageModel)
{
    QVBoxLayout* layout = WelcomeElements::frame(this);
    if (QLabel* icon = WelcomeElements::appIcon(this))
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(WelcomeElements::title(QStringLiteral("Welcome to Quorbel!"), this), 0, Qt::AlignHCenter);
    layout->addWidget(WelcomeElements::subtitle(QStringLiteral("Your computer's AI Vantrel: Work Smarter, Not Harder"), this),
                      0, Qt::AlignHCenter);
    WelcomeElements::fixedGap(layout);
    m_screenshot = new QLabel(this);
    // This fixed size is also the size requested for the pixmap in updateScreenshot.
    m_screenshot->setFixedSize(520, 320);
    m_screenshot->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_screenshot, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_button = WelcomeElements::pageButton(QStringLiteral("Let's start!"), this);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &StyledButton::clicked, this, &WelcomePage::nextPage);
    // The screenshot shows the launcher in the appearance of the desktop.
    AppearanceChange::follow(this, [this] { updateScreenshot(); });
}

void WelcomePage::nextPage()
{
    page.next();
}

void WelcomePage::updateScreenshot()
{
    // Any appearance other than dark takes the light picture.
    const bool dark = Appearances::current() == Appearance::dark;
    m_screenshotName = dark ? QStringLiteral("screenshot_launcher_dark") : QStringLiteral("screenshot_launcher");
    // The widget's device pixel ratio is passed along with the label's size.
    m_screenshot->setPixmap(ImageAsset::pixmap(m_screenshotName, m_screenshot->size(), devicePixelRatioF()));
}
