#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

// A scroll bar that paints again only when what it shows changes. A plain one repaints itself
// whole at every change of its range or value, and a long page whose content grows at each
// chunk of a streaming answer changes its range at every chunk while the handle, already at
// its smallest length, stays where it is: each of those repaints drew the same pixels again.
// What the bar shows is read from the style: where each of its parts lies, whether the value
// is at an end of the range, and its state; a change that leaves all of them as they were
// last painted paints nothing. Styles whose bars fade in and out on a change are left to
// repaint as they do.
class SteadyScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // What the bar shows, as far as the style paints it.
    struct Look {
        QRect rect;
        QRect groove;
        QRect slider;
        QRect subPage;
        QRect addPage;
        QRect subLine;
        QRect addLine;
        bool atMinimum = false;
        bool atMaximum = false;
        QStyle::State state;
        QStyle::SubControls active;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_painted;
    bool m_hasPainted = false;
};
