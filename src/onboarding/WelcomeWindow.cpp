#include "onboarding/WelcomeWindow.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

WelcomeWindow::WelcomeWindow(WelcomePagerView::Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The identifier first: the sign-in page looks its window up by it while it is built.
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(QString());
    setFixedSize(windowSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new WelcomePagerView(std::move(environment), this);
    layout->addWidget(m_pager);
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}
