// The steady scroll bar against a plain one: both take the same changes (range, page step,
// value, length, a press on a part, the style), and after each the steady bar shows, as its
// window has it painted piece by piece, exactly what the plain bar shows. A change it wrongly
// took for one that does not show leaves stale pixels, which this finds.
#include "FuzzSupport.h"
#include "ui/SteadyScrollBar.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>
#include <memory>
#include <vector>

namespace {

struct Stage {
    QWidget window;
    SteadyScrollBar* steady;
    QScrollBar* plain;

    explicit Stage(QStyle* style)
    {
        // Away from the pointer: a bar under it draws the part it hovers lit.
        QCursor::setPos(QPoint(5000, 5000));
        window.resize(120, 460);
        steady = new SteadyScrollBar(Qt::Vertical, &window);
        plain = new QScrollBar(Qt::Vertical, &window);
        for (QScrollBar* bar : {static_cast<QScrollBar*>(steady), plain})
            bar->setStyle(style);
        steady->move(20, 10);
        plain->move(60, 10);
        window.show();
        settle();
    }
    // Everything asked to be painted so far is painted: updates are delivered with the
    // window's next update request, which these turns of the event loop hand over.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        window.repaint(QRect(119, 459, 1, 1)); // paints, with it, every update still pending
    }
    QImage shown(const QWidget* bar) const
    {
        const QPixmap all = window.screen()->grabWindow(window.windowHandle()->winId());
        const qreal ratio = all.devicePixelRatio();
        return all.toImage().copy(QRect(bar->pos() * ratio, bar->size() * ratio));
    }
};

std::vector<std::unique_ptr<QStyle>>& styles()
{
    static std::vector<std::unique_ptr<QStyle>> made = [] {
        std::vector<std::unique_ptr<QStyle>> all;
        for (const QString& name : QStyleFactory::keys()) {
            if (QStyle* style = QStyleFactory::create(name))
                all.emplace_back(style);
        }
        return all;
    }();
    return made;
}

} // namespace

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzzsupport::silenceQt();
    // Kept to the end of the process: torn down by the exit handlers, the application would go
    // before the input devices the synthetic presses made.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    auto& all = styles();
    if (all.empty())
        return 0;
    Stage stage(all[input.ConsumeIntegralInRange<size_t>(0, all.size() - 1)].get());
    const auto both = [&](auto&& change) {
        change(*static_cast<QScrollBar*>(stage.steady));
        change(*stage.plain);
    };
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        // Values near the ends of the range and lengths of long pages are the interesting ones.
        const int amount = input.ConsumeBool() ? input.ConsumeIntegralInRange(-64, 64)
                                               : input.ConsumeIntegralInRange(-200000, 200000);
        switch (input.ConsumeIntegralInRange(0, 8)) {
        case 0: both([&](QScrollBar& bar) { bar.setMaximum(bar.maximum() + amount); }); break;
        case 1: both([&](QScrollBar& bar) { bar.setMinimum(bar.minimum() + amount); }); break;
        case 2: both([&](QScrollBar& bar) { bar.setRange(qMin(0, amount), qMax(0, amount)); }); break;
        case 3: both([&](QScrollBar& bar) { bar.setPageStep(qAbs(amount)); }); break;
        case 4: both([&](QScrollBar& bar) { bar.setValue(bar.value() + amount); }); break;
        case 5: both([&](QScrollBar& bar) { bar.setValue(amount > 0 ? bar.maximum() : bar.minimum()); }); break;
        case 6: {
            const int length = qBound(0, 200 + amount % 240, 440);
            both([&](QScrollBar& bar) { bar.resize(bar.sizeHint().width(), length); });
            break;
        }
        case 7: both([&](QScrollBar& bar) { bar.setSliderPosition(bar.sliderPosition() + amount); }); break;
        default: {
            // A press and release on a part (an arrow, the page, the handle), where the bars are alike.
            const QPoint at(stage.plain->width() / 2, qBound(0, qAbs(amount) % qMax(1, stage.plain->height()), 439));
            both([&](QScrollBar& bar) {
                QTest::mousePress(&bar, Qt::LeftButton, {}, at);
                QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
            });
            break;
        }
        }
        stage.settle();
        FUZZ_CHECK(stage.steady->value() == stage.plain->value());
        FUZZ_CHECK(stage.shown(stage.steady) == stage.shown(stage.plain));
    }
    return 0;
}
