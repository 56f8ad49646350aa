#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class PageModel;
class QStackedLayout;

// The welcome window's content: four pages built together up front and shown one at a time,
// following the shared page model. Only the pages' own buttons move it, and only forwards:
// no swipe, drag or arrow key changes the page, and the pager takes no keyboard focus.
class WelcomePagerView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // Starts the services of a normal launch (after the sign-in on the last page).
        std::function<void()> setupServices;
        // What the toolbar page's permission button does: turn the desktop's accessibility
        // support on.
        std::function<void()> openAccessibilitySettings;
    };

    explicit WelcomePagerView(Environment environment, QWidget* parent = nullptr);

    PageModel& page() const { return *m_page; }
    // The page numbers in display order: 1, 2, 3, 4.
    const QList<int>& views() const { return m_views; }
    // The page with this number (built once, up front); null for any other number.
    QWidget* pageView(int number) const;
    QWidget* currentPageView() const;
    QWidget* registeredWindow() const { return m_window; }

private:
    QWidget* makePage(int number);
    void registerWindow(QWidget* window);

    Environment m_environment;
    PageModel* m_page = nullptr;
    QList<int> m_views{1, 2, 3, 4};
    QList<QWidget*> m_pages;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_window;
};
