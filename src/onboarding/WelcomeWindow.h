#pragma once

#include "onboarding/WelcomePagerView.h"

#include <QPoint>
#include <QWidget>
#include <optional>

// The first-launch welcome window ("welcome"): 800 × 600 points without a title bar, holding
// the welcome pager.
class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeWindow(WelcomePagerView::Environment environment, QWidget* parent = nullptr);

    WelcomePagerView* pagerView() const { return m_pager; }

    static constexpr QSize windowSize{800, 600};

protected:
    // Without a title bar the window is moved by dragging its background (a click alone
    // moves nothing).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> m_pressedAt;
    WelcomePagerView* m_pager = nullptr;
};
