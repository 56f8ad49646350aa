/*
 * Builds two screenshot sheets of the UI kit for `Gallery::render`, with one test for each sheet.
 * `firstHalf` and `secondHalf` each return a list of captioned cells. Every cell comes from a
 * lambda that is called on the spot and that builds a component in a sample state. `row`, `column`
 * and `Canvas` are small helpers that lay out or paint those samples. `render` calls a half once
 * per appearance, so every component is built afresh for light and for dark.
 */
#include "ui/Gallery.h"
#include "ui/ARStar.h"
#include "ui/ActionButton.h"
#include "ui/AxisRatingBar.h"
#include "ui/ButtonStyles.h"
#include "ui/FlexWrapLayout.h"
#include "ui/GlowingRainbowBorderModifier.h"
#include "ui/Indicators.h"
#include "ui/LevelTag.h"
#include "ui/Neumorphic.h"
#include "ui/PageTabView.h"
#include "ui/PartialRoundedRectangle.h"
#include "ui/RadioButton.h"
#include "ui/RadioGroup.h"
#include "ui/SelfSizingTextView.h"
#include "ui/SoftInnerShadowViewModifier.h"
#include "ui/SoftOuterShadowViewModifier.h"
#include "ui/TextFields.h"
#include "ui/Toaster.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// A widget that paints with a function (for shapes and swatches).
class Canvas : public QWidget {
public:
    // The fixed size makes layouts give the canvas exactly `size`. The stored function draws
    // everything and gets the painter and the widget's whole rectangle.
    Canvas(QSize size, std::function<void(QPainter&, QRect)> paint)
        : m_paint(std::move(paint))
    {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Antialiasing applies to every canvas, since most of them draw rounded or curved shapes.
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, rect());
    }

private:
    std::function<void(QPainter&, QRect)> m_paint;
};

// The trailing stretch keeps the widgets packed to the left at their preferred widths. They become
// children of `box`.
QWidget* row(QList<QWidget*> widgets, int spacing = 8)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch();
    return box;
}

// Unlike `row`, there is no trailing stretch here; `Gallery::cell` already adds one below its
// content.
QWidget* column(QList<QWidget*> widgets, int spacing = 8)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return box;
}

QList<QWidget*> firstHalf()
{
    QList<QWidget*> cells;
    // Each lambda is called at once by the trailing `()`, so `cell` receives the finished widget.
    cells << Gallery::cell("MainButtonStyle / SimpleButtonStyle / BorderlessButtonStyle", [] {
        auto* main = new StyledButton("Continue", std::make_shared<MainButtonStyle>());
        main->setFixedSize(120, 32);
        auto* simple = new StyledButton("Feedback", std::make_shared<SimpleButtonStyle>());
        simple->setFixedSize(90, 28);
        // This button gets no fixed size, so it takes its own size hint, unlike the two beside it.
        auto* borderless = new StyledButton("⋯", std::make_shared<BorderlessButtonStyle>());
        return row({main, simple, borderless});
    }());
    cells << Gallery::cell("ActionButton", [] {
        ActionButton::Options run;
        run.title = "Run";
        run.keys = {KeyType::image("command"), KeyType::text("↩")};
        ActionButton::Options tab;
        tab.title = "Options";
        tab.keys = {KeyType::text("TAB")};
        tab.textOn = TextOn::right;
        // The first button uses the default style; the second is given the capsule style
        // explicitly, so both styles appear.
        return row({new ActionButton(run), new ActionButton(tab, std::make_shared<CapsuleActionButtonStyle>())});
    }());
    cells << Gallery::cell("SimpleTextField / SimpleSecureField", [] {
        auto* email = new SimpleTextField("Enter your email");
        auto* password = new SimpleSecureField("Enter your password");
        // The password field has text, so its masked form shows; the email field stays empty and
        // shows its placeholder.
        password->setText("secret");
        return column({email, password});
    }());
    cells << Gallery::cell("ErrorView / ErrorDialog / LoadingDialog", [] {
        // The empty lambda is still a non-empty action. With the "Retry" text, that is the pairing
        // IndicatorsTest shows is needed for the button to appear.
        return column({new ErrorView("The request failed: network unreachable.", QString("Retry"), [] {}),
                       row({new ErrorDialog("Something went wrong"), new LoadingDialog("Loading")})});
    }());
    cells << Gallery::cell("SingleDotLoadingIndicator / DotsIndicatorView", [] {
        return row({new SingleDotLoadingIndicator, new DotsIndicatorView(8, NamedColor::themeColor())});
    }());
    cells << Gallery::cell("Toaster (hud toast)", [] {
        // The fixed host size bounds the area that the toaster is shown in.
        auto* host = new QWidget;
        host->setFixedSize(260, 70);
        auto* toaster = new Toaster(host);
        toaster->setDisplayMode({ToastDisplayMode::Kind::hud});
        toaster->setTitle(QString("Copied"));
        ToastPresenter::forToaster(host, toaster, 100000);
        toaster->setIsPresenting(true);
        return host;
    }());
    // This cell and the next pair a 300-wide host with a subtitle that is longer than one line.
    // Here the text includes an unbroken URL; in the next cell the text is taller than the
    // 160-high host.
    cells << Gallery::cell("Toaster (alert, long subtitle, a word longer than a line)", [] {
        auto* host = new QWidget;
        host->setFixedSize(300, 240);
        auto* toaster = new Toaster(host);
        toaster->setType(ToastType::error(NamedColor::themeColor()));
        toaster->setTitle(QString("Login failed"));
        toaster->setSubTitle(QString("Google could not be reached: Error transferring "
                                     "https://oauth2.googleapis.com/token - server replied: Service Unavailable"));
        ToastPresenter::forToaster(host, toaster, 100000);
        toaster->setIsPresenting(true);
        return host;
    }());
    cells << Gallery::cell("Toaster (alert, a text taller than its host)", [] {
        auto* host = new QWidget;
        host->setFixedSize(300, 160);
        auto* toaster = new Toaster(host);
        toaster->setType(ToastType::error(NamedColor::themeColor()));
        toaster->setTitle(QString("Login failed"));
        toaster->setSubTitle(QString("The authentication service answered with a long explanation: the request was "
                                     "refused, the session may have expired, or the server is busy. Please wait a "
                                     "moment and then try again, or sign in with another method."));
        ToastPresenter::forToaster(host, toaster, 100000);
        toaster->setIsPresenting(true);
        return host;
    }());
    return cells;
}

QList<QWidget*> secondHalf()
{
    QList<QWidget*> cells;
    cells << Gallery::cell("SelfSizingTextView: placeholder, three lines", [] {
        // The first view stays empty so its placeholder shows. Both use the same inset so the two
        // can be compared.
        auto* empty = new SelfSizingTextView;
        empty->setPlaceholder("Continue chatting...");
        empty->setInset({4, 8});
        auto* three = new SelfSizingTextView;
        three->setInset({4, 8});
        three->setText("First line\nSecond line\nThird line");
        return column({empty, three});
    }());
    cells << Gallery::cell("RadioGroup of RadioButton (h 40, v 10)", [] {
        // `stored(2)` preselects the third choice. The builder ignores the index and only passes
        // on whether the choice is selected.
        return RadioGroup::make(QStringList{"Formal", "Casual", "Friendly", "Concise", "Detailed"},
                                Binding<std::optional<int>>::stored(2), 40, 10,
                                [](const QString& text, int, bool selected) { return new RadioButton(selected, text); });
    }());
    cells << Gallery::cell("FlexWrapLayout (h 10, v 5)", [] {
        auto* flow = new QWidget;
        // Seven canvases of different widths make the row wrap within the cell's width.
        auto* layout = new FlexWrapLayout(flow, 10, 5);
        for (int width : {60, 90, 40, 120, 70, 50, 80})
            layout->addWidget(new Canvas({width, 22}, [](QPainter& p, QRect r) {
                p.fillPath(roundedRect(QRectF(r), 5), KitColor::withOpacity(NamedColor::themeColor(), 0.3));
            }));
        return flow;
    }());
    cells << Gallery::cell("LevelTag: advanced / basic / \"Advanced\"", [] {
        return row({new LevelTag("advanced"), new LevelTag("basic"), new LevelTag("Advanced")});
    }());
    cells << Gallery::cell("PageTabView: page 2 of 3", [] {
        auto* view = new PageTabView;
        view->setData<QString>({"Page one", "Page two", "Page three"},
                               [](const QString& text) { return new QLabel(text); });
        view->setSelectionIndex(1);
        return view;
    }());
    cells << Gallery::cell("PartialRoundedRectangle (radius 10): user bubble", [] {
        return new Canvas({220, 46}, [](QPainter& p, QRect r) {
            // The bubble starts 20 px in from the left and runs to the right edge.
            const QRectF bubble = QRectF(r).adjusted(20, 0, 0, 0);
            p.fillPath(PartialRoundedRectangle(10).path(bubble), KitColor::withOpacity(NamedColor::themeColor(), 0.9));
            p.setPen(Qt::white);
            // The text sits 10 px in from the bubble's sides and 8 px from its top and bottom.
            p.drawText(bubble.adjusted(10, 8, -10, -8), Qt::AlignLeft | Qt::AlignVCenter, "Make this shorter");
        });
    }());
    cells << Gallery::cell("AxisRatingBar: feedback (3.0), vertical precise (0.4)", [] {
        auto* feedback = new AxisRatingBar(Binding<double>::stored(3.0), ARConstant::feedback(),
                                           AxisRatingBar::star(5, 1, [] { return KitColor::gray(); }),
                                           AxisRatingBar::star(5, 1, [] { return NamedColor::themeColor(); }));
        ARConstant vertical{4, QSizeF(16, 16), 4, ARFillMode::precise, ARAxisMode::vertical, ARValueMode::ratio, false,
                            std::nullopt};
        auto* upright = new AxisRatingBar(Binding<double>::stored(0.4), vertical,
                                          AxisRatingBar::star(5, 0.8, [] { return KitColor::gray(); }),
                                          AxisRatingBar::star(5, 0.8, [] { return KitColor::orange(); }));
        // The wider 24 px spacing separates the two bars.
        return row({feedback, upright}, 24);
    }());
    cells << Gallery::cell("GlowingRainbowBorderModifier (10, 4 s, 1, 2) on a context card", [] {
        auto* card = new QLabel("Selected text\n12 words · 1 line");
        card->setFixedSize(220, 60);
        // The left margin keeps the label's text off the card's left edge.
        card->setContentsMargins(12, 0, 0, 0);
        new GlowingRainbowBorderModifier(card, 10, 4, 1, 2);
        return card;
    }());
    cells << Gallery::cell("Soft inner shadow (r 16, spread 0.06, 0.2) / soft outer shadow", [] {
        auto* inner = new Canvas({120, 56}, [](QPainter& p, QRect r) {
            p.fillPath(roundedRect(QRectF(r), 16), Neumorphic::main());
        });
        // The shadow's shape uses the same radius of 16 as the fill, so the shadow follows the
        // drawn shape.
        inner->setGraphicsEffect(new SoftInnerShadowViewModifier(
            [](const QRectF& rect) { return roundedRect(rect, 16); }, [] { return Neumorphic::darkShadow(); },
            [] { return Neumorphic::lightShadow(); }, 0.06, 0.2));
        auto* outer = new Canvas({80, 40}, [](QPainter& p, QRect r) {
            p.fillPath(roundedRect(QRectF(r), 10), Neumorphic::main());
        });
        outer->setGraphicsEffect(new SoftOuterShadowViewModifier([] { return Neumorphic::darkShadow(); },
                                                                 [] { return Neumorphic::lightShadow(); }, 4, 4));
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(4, 8, 4, 8);
        layout->setSpacing(24);
        layout->addWidget(inner);
        layout->addWidget(outer);
        layout->addStretch();
        return holder;
    }());
    cells << Gallery::cell("Neumorphic: main, secondary, darkShadow, lightShadow", [] {
        QList<QWidget*> swatches;
        // Each lambda captures its own function pointer and calls it at paint time. Each swatch
        // therefore paints with the colour its function returns when it is painted.
        for (auto color : {&Neumorphic::main, &Neumorphic::secondary, &Neumorphic::darkShadow, &Neumorphic::lightShadow})
            swatches << new Canvas({36, 24}, [color](QPainter& p, QRect r) {
                p.fillPath(roundedRect(QRectF(r), 4), color());
                p.setPen(KitColor::gray(0.4));
                // The outline is inset by half a pixel, so the 1 px stroke falls on pixel centres
                // inside the widget.
                p.drawPath(roundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4));
            });
        return row(swatches);
    }());
    cells << Gallery::cell("ARStar: 5 tips (1.0), 5 tips (0.6), 2.5 tips", [] {
        // The rectangle is ignored. Each star gets a fixed 30 × 30 box.
        return new Canvas({150, 36}, [](QPainter& p, QRect) {
            const QList<ARStar> stars = {ARStar(5, 1), ARStar(5, 0.6), ARStar(2.5, 1)};
            for (int i = 0; i < stars.size(); ++i) {
                QPainterPath path = stars.at(i).path(QRectF(0, 0, 30, 30));
                // Stars start at x = 3, 48 and 93, so the last one ends at 123, inside the
                // 150-wide canvas.
                path.translate(i * 45 + 3, 3);
                p.fillPath(path, NamedColor::themeColor());
            }
        });
    }());
    return cells;
}

} // namespace

TEST(Gallery, KitFirstHalf)
{
    // With the default three columns, these eight cells fill three grid rows.
    Gallery::render("ui-kit-1", {1100, 560}, firstHalf);
}

TEST(Gallery, KitSecondHalf)
{
    // Eleven cells make four grid rows here: the last index, 10, goes to row 10 / 3 = 3.
    Gallery::render("ui-kit-2", {1100, 560}, secondHalf);
}
