/*
 * Builds one view per choice from a factory, flows the views in a wrapping layout inside a scroll
 * area without bars, and turns clicks and keys into selections. select() writes the binding,
 * rebuilds every view so that each gets its isSelected flag, and emits the signal. Keyboard focus
 * goes to the group itself, which tracks a focus index and paints the focus ring through a filter
 * on the container.
 */
#include "ui/RadioGroup.h"

#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace {
const char* const kIndexProperty = "radioIndex";
}

RadioGroup::RadioGroup(int count, Binding<std::optional<int>> selectedIndex, qreal hSpacing, qreal vSpacing,
                       Content content, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_selectedIndex(std::move(selectedIndex))
    , m_content(std::move(content))
    , m_scroll(new QScrollArea)
    , m_container(new QWidget)
    , m_flow(new FlexWrapLayout(m_container, hSpacing, vSpacing))
{
    // The group takes the focus instead of the scroll area, so it receives the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_container->setAutoFillBackground(false);
    // Room for the focus ring around the first and last choices.
    m_flow->setContentsMargins(2, 2, 2, 2);
    // The filter on the container lets eventFilter paint the focus ring before the choices paint
    // over it.
    m_container->installEventFilter(this);
    m_scroll->setWidget(m_container);
    // Placed by hand, not by a layout: the group's own height-for-width must be the one its
    // parent's layout asks (a layout of ours would answer for it).
    m_scroll->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    reload();
}

void RadioGroup::reload()
{
    // Empties the layout. Views are removed with deleteLater because reload can run inside a
    // view's own mouse-release filter.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_views.clear();
    const std::optional<int> selected = m_selectedIndex.value();
    for (int i = 0; i < m_count; ++i) {
        QWidget* view = m_content(i, selected && *selected == i);
        view->setProperty(kIndexProperty, i);
        view->installEventFilter(this);
        m_flow->addWidget(view);
        m_views << view;
    }
    // The number of views can change the height, so the parent's layout asks heightForWidth again.
    updateGeometry();
    m_container->update();
}

void RadioGroup::select(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_focusIndex = index;
    // Re-selecting the current choice only moves the focus; the binding, the views and the signal
    // stay untouched.
    if (m_selectedIndex.value() != index) {
        m_selectedIndex.setValue(index);
        reload();
        Q_EMIT selectedIndexChanged(index);
    }
    m_container->update();
}

int RadioGroup::heightForWidth(int width) const
{
    return m_flow->heightForWidth(width);
}

QSize RadioGroup::sizeHint() const
{
    const QSize flow = m_flow->sizeHint();
    return {flow.width(), m_flow->heightForWidth(flow.width())};
}

QSize RadioGroup::minimumSizeHint() const
{
    // The height is 0 here because the real height comes from heightForWidth at the width the
    // parent gives.
    return {m_flow->minimumSize().width(), 0};
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
}

void RadioGroup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        select(qMax(0, m_focusIndex - 1));
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // The index is clamped at the ends, so Right on the last choice reselects it and changes
        // nothing. With no choices the index is −1, and select ignores it.
        select(qMin(m_count - 1, m_focusIndex + 1));
        break;
    case Qt::Key_Space:
        select(m_focusIndex);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RadioGroup::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const std::optional<int> selected = m_selectedIndex.value();
    // Focus starts on the selected choice, or on the first choice when nothing is selected or the
    // index is out of range.
    m_focusIndex = selected && *selected >= 0 && *selected < m_count ? *selected : 0;
    m_container->update();
}

void RadioGroup::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_container->update();
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_container && event->type() == QEvent::Paint) {
        // The focus ring around the focused choice, under the choices themselves.
        if (hasFocus() && m_views.value(m_focusIndex)) {
            QPainter painter(m_container);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(KitColor::withOpacity(NamedColor::themeColor(), 0.6), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(roundedRect(QRectF(m_views.at(m_focusIndex)->geometry()).adjusted(-1, -1, 1, 1), 4));
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant index = watched->property(kIndexProperty);
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* view = qobject_cast<QWidget*>(watched);
        // Only a left-button release that is still inside the view counts, so pressing and then
        // dragging off a choice cancels the tap.
        if (index.isValid() && view && mouse->button() == Qt::LeftButton
            && view->rect().contains(mouse->position().toPoint())) {
            select(index.toInt());
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && watched->property(kIndexProperty).isValid()) {
        // Pressing takes the keyboard focus and consumes the press, so the view itself does not
        // react to it.
        setFocus(Qt::MouseFocusReason);
        return true; // the release is the tap
    }
    return QWidget::eventFilter(watched, event);
}
