/*
 * Draws a frameless, translucent window as a rounded rectangle in the palette's window colour. The
 * single content view is masked to the same corners.
 */
#include "windows/NoTitleBarWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

NoTitleBarWindow::NoTitleBarWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void NoTitleBarWindow::setContentView(QWidget* view)
{
    // deleteLater lets the replaced view finish any event it is handling, and the QPointer clears
    // itself once the view is gone.
    if (m_contentView)
        m_contentView->deleteLater();
    m_contentView = view;
    if (view)
        layout()->addWidget(view);
    // Masks the new view at once instead of waiting for the next resize.
    resizeEvent(nullptr);
}

void NoTitleBarWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, palette().window());
}

void NoTitleBarWindow::resizeEvent(QResizeEvent*)
{
    // The content is clipped to the rounded corners, like a layer masking to its bounds.
    if (!m_contentView)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(m_contentView->rect()), cornerRadius, cornerRadius);
    m_contentView->setMask(QRegion(path.toFillPolygon().toPolygon()));
}
