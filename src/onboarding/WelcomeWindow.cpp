#include "onboarding/WelcomeWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

WelcomeWindow::WelcomeWindow(WelcomePagerView::Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // The identifier first: the sign-in page looks its window up by it while it is built.
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(QString());
    // Closing discards the flow: its pages, its page model and the toolbar page's permission
    // monitor, which would otherwise keep asking the accessibility bus every second.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(windowSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new WelcomePagerView(std::move(environment), this);
    layout->addWidget(m_pager);
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt.reset();
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void WelcomeWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedAt && (event->buttons() & Qt::LeftButton) && windowHandle()
        && (event->position().toPoint() - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressedAt.reset();
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mouseMoveEvent(event);
}
