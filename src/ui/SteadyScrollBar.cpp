/*
 * Keeps a scroll bar from repainting when nothing it shows has moved. Each paint stores the
 * style's layout of the bar's parts and its state, and each later range or value change compares a
 * fresh layout with the stored one and returns early on a match.
 */
#include "ui/SteadyScrollBar.h"

#include <QStyleOptionSlider>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const auto part = [&](QStyle::SubControl control) {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    Look look;
    look.rect = option.rect;
    look.groove = part(QStyle::SC_ScrollBarGroove);
    look.slider = part(QStyle::SC_ScrollBarSlider);
    look.subPage = part(QStyle::SC_ScrollBarSubPage);
    look.addPage = part(QStyle::SC_ScrollBarAddPage);
    look.subLine = part(QStyle::SC_ScrollBarSubLine);
    look.addLine = part(QStyle::SC_ScrollBarAddLine);
    // Some styles draw an arrow at an end of the range as disabled, or no handle for an empty range.
    look.atMinimum = option.sliderValue == option.minimum || option.sliderPosition == option.minimum;
    look.atMaximum = option.sliderValue == option.maximum || option.sliderPosition == option.maximum;
    look.state = option.state;
    look.active = option.activeSubControls;
    return look;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    const bool fades = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    // Before the first paint the stored look is only default-made, so the flag forces the base
    // handling. A match skips that handling, and the repaint with it.
    if (!fades && m_hasPainted && look() == m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    // Taken before painting, so the snapshot matches what this paint draws.
    m_painted = look();
    m_hasPainted = true;
    QScrollBar::paintEvent(event);
}
