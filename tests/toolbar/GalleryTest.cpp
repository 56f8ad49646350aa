/*
 * Lays out toolbar lists, pop-up buttons and menu rows as cells in a gallery sheet, and saves
 * pictures of an open model pop-up in light and dark appearance. models() supplies the same three
 * sections to every widget, and modelRow is the row builder handed to both PopupView and
 * FlexibleListView. sheet() is passed to Gallery::render as a function and builds every cell when
 * it runs. The second test sets the application palette and the appearance override on each pass,
 * and puts both back once the two passes are done.
 */
#include "ListTestSupport.h"
#include "toolbar/PopupView.h"
#include "toolbar/SimpleMenuGroup.h"
#include "toolbar/SimpleMenuItemView.h"
#include "ui/Gallery.h"
#include "ui/LevelTag.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// A model row as the pickers draw it: the name, its level tag, a tint when selected or hovered.
QWidget* modelRow(const ListItem& item, bool selected, bool hovered)
{
    auto* row = new QWidget;
    row->setFixedHeight(32);
    // The background is filled only when the row is selected or hovered, so the Window colour set
    // below shows only in those two states and plain rows let the list behind them through.
    row->setAutoFillBackground(selected || hovered);
    QPalette palette = row->palette();
    // Selection wins over hover: a row that is both gets the theme colour at 25% opacity, and a
    // row that is only hovered gets the 0.15 gray.
    palette.setColor(QPalette::Window,
                     selected ? KitColor::withOpacity(NamedColor::themeColor(), 0.25) : KitColor::gray(0.15));
    row->setPalette(palette);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(new QLabel(item.title));
    // The tag depends on the title text: "GPT Large" and "Large One" get "advanced" and the other
    // four titles get "basic".
    layout->addWidget(new LevelTag(item.title.contains("Large") ? "advanced" : "basic"));
    layout->addStretch();
    return row;
}

// There are six items in three sections. section() uses each title as the item's id as well, which
// is why rows can be found with rowFor("GPT Mini").
QList<ListSection> models()
{
    return {section("OpenAI", {"GPT Large", "GPT Small", "GPT Mini"}), section("Anthropic", {"Large One", "Fast One"}),
            section("Local", {"Llama Small"})};
}

QList<QWidget*> sheet()
{
    QList<QWidget*> cells;
    // Each cell's widget comes from a lambda that is called at once, so it is built while sheet()
    // runs.
    cells << Gallery::cell("PopupView: placeholder / chosen model", [] {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        // The two buttons differ only in their stored selection. The one with none shows the
        // "Select Model" placeholder, and the other shows the title of the stored item.
        auto* empty = new PopupView(280, 300, PopupView::Position::top, "Select Model", models(),
                                    FlexibleListView::SelectedItem::stored(std::nullopt), {}, modelRow);
        auto* chosen = new PopupView(280, 300, PopupView::Position::top, "Select Model", models(),
                                     FlexibleListView::SelectedItem::stored(ListItem{"GPT Small", "GPT Small", {}}), {},
                                     modelRow);
        empty->setFixedWidth(120);
        chosen->setFixedWidth(120);
        layout->addWidget(empty);
        layout->addWidget(chosen);
        return box;
    }());
    // 256 × 276 is the size the list gets inside a 280 × 300 pop-up with 12 points of padding on
    // each side (280 − 24, 300 − 24), so this cell matches the list as it appears in the pop-up.
    cells << Gallery::cell("FlexibleListView: sections with headings, one selected, one hovered", [] {
        auto* list = new FlexibleListView(models(), std::nullopt, true,
                                          FlexibleListView::SelectedItem::stored(ListItem{"Fast One", "Fast One", {}}),
                                          {}, modelRow);
        list->setFixedSize(256, 276);
        // A synthetic enter event, with the same local, scene and global point, marks the "GPT
        // Mini" row as hovered without the real pointer moving.
        QEnterEvent enter{QPointF(1, 1), QPointF(1, 1), QPointF(1, 1)};
        QApplication::sendEvent(list->rowFor("GPT Mini"), &enter);
        return list;
    }());
    cells << Gallery::cell("SimpleMenuItemView: small (selected, hovered) / medium", [] {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The third argument is the selected flag. English is shown selected and German is hovered
        // by the event below, which matches the cell's caption.
        auto* english = new SimpleMenuItemView(SimpleMenuItemView::Size::small, {"English"}, true);
        auto* german = new SimpleMenuItemView(SimpleMenuItemView::Size::small, {"German"}, false);
        QEnterEvent enter{QPointF(1, 1), QPointF(1, 1), QPointF(1, 1)};
        QApplication::sendEvent(german, &enter);
        layout->addWidget(english);
        layout->addWidget(german);
        layout->addWidget(new SimpleMenuItemView(SimpleMenuItemView::Size::small,
                                                 {"A language with a very long name indeed"}, false));
        // The gap separates the three small rows from the two medium ones.
        layout->addSpacing(12);
        layout->addWidget(new SimpleMenuItemView(SimpleMenuItemView::Size::medium, {"Medium, selected"}, true));
        layout->addWidget(new SimpleMenuItemView(SimpleMenuItemView::Size::medium, {"Medium"}, false));
        box->setFixedWidth(200);
        return box;
    }());
    return cells;
}

} // namespace

TEST(Gallery, ListsAndPopups)
{
    // The sheet is named "toolbar-lists" and drawn on a 900 × 360 canvas.
    Gallery::render("toolbar-lists", {900, 360}, sheet);
}

TEST(Gallery, OpenModelSelector)
{
    // Pictures are saved only when a gallery directory is set. With none, the test is skipped and
    // touches neither the palette nor the appearance.
    const QString dir = Gallery::directory();
    if (dir.isEmpty())
        GTEST_SKIP();
    // The palette is kept here so it can be restored after both appearance passes.
    const QPalette original = QApplication::palette();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(Gallery::paletteFor(appearance));
        // The override matches the palette, so code that reads Appearances rather than the palette
        // draws in the same mode.
        Appearances::overrideForTesting(appearance);
        QWidget window;
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        auto* popup = new PopupView(280, 300, PopupView::Position::top, "Select Model", models(),
                                    FlexibleListView::SelectedItem::stored(ListItem{"GPT Small", "GPT Small", {}}), {},
                                    modelRow);
        popup->setFixedWidth(120);
        layout->addStretch();
        layout->addWidget(popup);
        window.resize(300, 80);
        // At y = 420 there is room above the button for a 300-tall pop-up plus its arrow, so
        // Position::top opens upward as it should.
        window.move(200, 420);
        window.show();
        // The shown window is processed before the pop-up opens, so the button has its final
        // global position when the popover is placed against it.
        QApplication::processEvents();
        popup->setShowingPopover(true);
        // Several turns of the event loop let the popover show and lay itself out before it is
        // grabbed.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ASSERT_TRUE(popup->popover());
        const QString name = appearance == Appearance::dark ? "toolbar-popup-open-dark.png" : "toolbar-popup-open-light.png";
        // The pop-up over a backdrop of the window's colour, as it would float over the panel.
        QPixmap shot(popup->popover()->size());
        // The window colour goes down first, so the saved PNG has that colour wherever the
        // popover's grab is not opaque.
        shot.fill(Gallery::paletteFor(appearance).color(QPalette::Window));
        {
            // The painter is scoped so it finishes before the pixmap is saved.
            QPainter painter(&shot);
            painter.drawPixmap(0, 0, popup->popover()->grab());
        }
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
        // The popover is closed before the next pass, and the window goes out of scope at the end
        // of the loop body.
        popup->setShowingPopover(false);
    }
    Appearances::overrideForTesting(std::nullopt);
    QApplication::setPalette(original);
}
