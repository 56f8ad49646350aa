/*
 * Draws the code block's copy button and runs its action on a click. tap sets the pressed scale
 * and the copied state, repaints, runs the action, and starts two one-shot timers: one brings back
 * the full scale, the other the copy icon. paintEvent draws the shared action-button plate for the
 * enabled, pressed and hovered states. Over it, it draws either the check mark or the copy icon
 * around the centre, scaled by m_scale.
 */
#include "result/CodeBlockCopyButton.h"

#include "ui/ActionButton.h"
#include "ui/AppTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

CodeBlockCopyButton::CodeBlockCopyButton(std::function<void()> action, const QString& helpText, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    setFixedSize(20, 20);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(helpText);
    // Hover events make enterEvent and leaveEvent run; they keep m_hovered for the plate.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &CodeBlockCopyButton::tap);
}

void CodeBlockCopyButton::tap()
{
    m_scale = 0.8;
    m_isCopied = true;
    update();
    if (m_action)
        m_action();
    // One-shot and never cancelled: a second tap within two seconds does not extend the
    // check mark; the first tap's reset turns it back.
    QPointer<CodeBlockCopyButton> self(this);
    QTimer::singleShot(pressMilliseconds, this, [self] {
        if (!self)
            return;
        self->m_scale = 1.0;
        self->update();
    });
    QTimer::singleShot(copiedMilliseconds, this, [self] {
        if (!self)
            return;
        self->m_isCopied = false;
        self->update();
    });
}

void CodeBlockCopyButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CodeBlockCopyButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CodeBlockCopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    ActionButtonStyle().paintBackground(painter, bounds, {isEnabled(), isDown(), m_hovered});

    // Moving to the centre before scaling shrinks the icon toward its centre: at 0.8, a point 5 px
    // out is drawn 4 px out.
    painter.translate(bounds.center());
    painter.scale(m_scale, m_scale);
    // The icons are drawn at 14 points around the centre.
    if (m_isCopied) {
        QPen pen(QColor(52, 199, 89), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath check;
        check.moveTo(-5, 0.5);
        check.lineTo(-1.5, 4);
        check.lineTo(5.5, -4);
        painter.drawPath(check);
    } else {
        QPen pen(QColor::fromRgbF(0.4f, 0.4f, 0.4f), 1.2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Two 8 × 8 squares, the second 3 down and right, overlap the first.
        painter.drawRoundedRect(QRectF(-5.5, -5.5, 8, 8), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(-2.5, -2.5, 8, 8), 1.5, 1.5);
    }
}
