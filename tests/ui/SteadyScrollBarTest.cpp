// A scroll bar paints again only when what it shows changes, and always shows what a plain
// scroll bar in its state shows.
#include "support/Eventually.h"
#include "ui/SteadyScrollBar.h"

#include <QApplication>
#include <QCursor>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct State {
    int minimum = 0;
    int maximum = 0;
    int pageStep = 0;
    int value = 0;
    int length = 300;
};

void apply(QScrollBar& bar, const State& state)
{
    bar.setRange(state.minimum, state.maximum);
    bar.setPageStep(state.pageStep);
    bar.setValue(state.value);
    if (bar.height() != state.length)
        bar.resize(bar.sizeHint().width(), state.length);
}

// A window holding a steady bar, a plain bar that takes the same changes, and a widget whose
// repaint tells when every update asked for before it has been painted (the window paints what
// is due in one pass).
struct Stage {
    QWidget window;
    SteadyScrollBar* bar;
    QScrollBar* plain;
    QWidget* marker;
    std::unique_ptr<PaintCounter> barPaints;
    std::unique_ptr<PaintCounter> markerPaints;

    explicit Stage(QStyle* style)
    {
        // Away from the pointer: a bar under it draws the part it hovers lit.
        QCursor::setPos(QPoint(5000, 5000));
        window.resize(120, 420);
        bar = new SteadyScrollBar(Qt::Vertical, &window);
        bar->setStyle(style);
        bar->move(20, 10);
        plain = new QScrollBar(Qt::Vertical, &window);
        plain->setStyle(style);
        plain->move(50, 10);
        marker = new QWidget(&window);
        marker->setGeometry(60, 0, 10, 10);
        window.show();
        barPaints = std::make_unique<PaintCounter>(bar);
        markerPaints = std::make_unique<PaintCounter>(marker);
    }
    // Returns once everything asked to be painted so far has been.
    void flush()
    {
        const int before = markerPaints->paints;
        marker->update();
        EXPECT_EVENTUALLY(markerPaints->paints > before);
    }
    void apply(const State& state)
    {
        ::apply(*bar, state);
        ::apply(*plain, state);
    }
    // A bar as the window shows it, painted piece by piece.
    QImage shown(const QWidget* which) const
    {
        const QPixmap all = window.screen()->grabWindow(window.windowHandle()->winId());
        const qreal ratio = all.devicePixelRatio();
        return all.toImage().copy(QRect(which->pos() * ratio, which->size() * ratio));
    }
    bool showsAsPlain() const
    {
        const QImage steady = shown(bar);
        const QImage other = shown(plain);
        if (steady == other)
            return true;
        if (const QString directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR"); !directory.isEmpty()) {
            steady.save(directory + QStringLiteral("/steady-bar.png"));
            other.save(directory + QStringLiteral("/plain-bar.png"));
        }
        return false;
    }
};

std::vector<std::unique_ptr<QStyle>> styles()
{
    std::vector<std::unique_ptr<QStyle>> made;
    for (const QString& name : QStyleFactory::keys()) {
        if (QStyle* style = QStyleFactory::create(name))
            made.emplace_back(style);
    }
    return made;
}

} // namespace

// A change that leaves the bar looking as it did paints nothing; one that shows paints the bar.
// A long page growing under a handle at its smallest length, at the top or followed at the end,
// changed the range at every chunk and repainted the bar each time.
TEST(SteadyScrollBar, PaintsOnlyTheChangesThatShow)
{
    struct Case {
        const char* name;
        State before;
        State after;
        bool paints;
    };
    const Case cases[] = {
        {"a long range grows, the handle at its smallest at the top", {0, 40000, 300, 0}, {0, 40300, 300, 0}, false},
        {"a long range shrinks, the handle at its smallest at the top", {0, 40000, 300, 0}, {0, 39000, 300, 0}, false},
        {"the page step changes under a handle at its smallest", {0, 40000, 300, 0}, {0, 40000, 310, 0}, false},
        {"a long range grows, the handle at its smallest at the end", {0, 40000, 300, 40000}, {0, 40300, 300, 40000}, true},
        {"a short range grows: the handle shrinks", {0, 300, 300, 0}, {0, 400, 300, 0}, true},
        {"the value moves the handle", {0, 1000, 300, 0}, {0, 1000, 300, 500}, true},
        {"the range empties", {0, 1000, 300, 0}, {0, 0, 300, 0}, true},
        {"the range appears", {0, 0, 300, 0}, {0, 1000, 300, 0}, true},
        {"the value leaves the end", {0, 40000, 300, 40000}, {0, 40000, 300, 39999}, true},
    };
    const auto made = styles();
    ASSERT_FALSE(made.empty());
    for (const auto& style : made) {
        SCOPED_TRACE(style->name().toStdString());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Stage stage(style.get());
            stage.apply(c.before);
            stage.flush();
            const int before = stage.barPaints->paints;
            const bool looksAlike = stage.bar->look() == [&] {
                SteadyScrollBar other(Qt::Vertical);
                other.setStyle(style.get());
                apply(other, c.after);
                other.resize(stage.bar->size());
                return other.look();
            }();
            stage.apply(c.after);
            stage.flush();
            // A style may draw two of these states alike after all: then it need not paint.
            if (c.paints && !looksAlike) {
                EXPECT_GT(stage.barPaints->paints, before);
            } else if (!c.paints) {
                EXPECT_EQ(stage.barPaints->paints, before);
            }
            EXPECT_TRUE(stage.showsAsPlain());
        }
    }
}

// Whatever changes it goes through, the bar shows what a plain bar in its state paints: random
// walks of range, page, value and length, in every style at hand.
TEST(SteadyScrollBar, ShowsWhatAPlainBarPaintsAfterEveryChange)
{
    const auto made = styles();
    for (const auto& style : made) {
        SCOPED_TRACE(style->name().toStdString());
        Stage stage(style.get());
        QRandomGenerator random(37);
        State state{0, 1000, 300, 0, 300};
        stage.apply(state);
        for (int step = 0; step < 150; ++step) {
            switch (random.bounded(6)) {
            case 0: state.maximum += random.bounded(0, 3) == 0 ? random.bounded(-500, 500) : random.bounded(0, 40); break;
            case 1: state.maximum = random.bounded(3) == 0 ? 0 : random.bounded(0, 100000); break;
            case 2: state.value = random.bounded(3) == 0 ? state.maximum : random.bounded(-10, qMax(1, state.maximum) + 10); break;
            case 3: state.pageStep = random.bounded(1, 2000); break;
            case 4: state.length = random.bounded(20, 390); break;
            default: state.minimum = random.bounded(3) == 0 ? 0 : random.bounded(-100, 100); break;
            }
            state.maximum = qMax(state.maximum, state.minimum);
            stage.apply(state);
            stage.flush();
            ASSERT_TRUE(stage.showsAsPlain())
                << "step " << step << ": range " << state.minimum << "-" << state.maximum << ", page " << state.pageStep
                << ", value " << stage.bar->value() << ", length " << state.length;
        }
    }
}
