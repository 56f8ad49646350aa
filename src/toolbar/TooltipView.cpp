/*
 * Builds the tooltip's content, a plain-text label over a translucent background stacked in one
 * fixed-size layout. It then follows the manager's tooltipChanged, resizing label, layout and view
 * so the window can be laid out around the new text.
 */
#include "toolbar/TooltipView.h"

#include "toolbar/TooltipWindowManager.h"
#include "windows/VisualEffectView.h"

#include <QHBoxLayout>
#include <QStackedLayout>

TooltipView::TooltipView(TooltipWindowManager& window, QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    // SetFixedSize makes the view take exactly its content's size, so a shorter text shrinks the
    // tooltip as well.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* background = new VisualEffectView({VisualEffectView::Material::sidebar,
                                              VisualEffectView::BlendingMode::behindWindow,
                                              VisualEffectView::State::active, false},
                                             this);
    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 2, 4, 2);
    m_label = new QLabel(window.tooltip(), content);
    m_label->setTextFormat(Qt::PlainText);
    QFont footnote = m_label->font();
    footnote.setPixelSize(10);
    m_label->setFont(footnote);
    row->addWidget(m_label);
    stack->addWidget(content);
    stack->addWidget(background);
    // Raising puts the text above the background layer, whatever order the two were made or added
    // in.
    content->raise();

    connect(&window, &TooltipWindowManager::tooltipChanged, this, [this, &window] {
        m_label->setText(window.tooltip());
        // Label, then layout, then view are resized in this order, so the manager's layoutNow that
        // follows the signal sees the new size.
        m_label->adjustSize();
        layout()->activate();
        adjustSize();
    });
}
