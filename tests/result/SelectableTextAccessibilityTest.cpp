#include "MarkdownTestSupport.h"
#include "result/CodeTextView.h"
#include "result/LongParagraphView.h"
#include "result/MarkdownRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString paragraphText()
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Sentence %1 has *emphasis* and a [link](https://example.com/%1) in it. ").arg(i);
    return text;
}

// A view of each kind that draws its text itself, showing a few hundred characters on
// several lines, shown on screen.
struct ViewCase {
    const char* name;
    std::function<std::unique_ptr<SelectableTextView>()> make;
};

std::vector<ViewCase> viewCases()
{
    return {
        {"long paragraph",
         [] {
             auto view = std::make_unique<LongParagraphView>();
             QFont font;
             font.setPixelSize(MarkdownRenderer::bodyFontSize);
             view->setFont(font);
             view->setHtml(MarkdownRenderer::render(paragraphText().toUtf8()).blocks.value(0).parts.value(0).html);
             view->resize(400, view->heightForWidth(400));
             return view;
         }},
        {"code",
         [] {
             QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
             font.setPixelSize(12);
             auto view = std::make_unique<CodeTextView>(font, 125, 8);
             StyledText code;
             for (int i = 0; i < 30; ++i)
                 code.append(QStringLiteral("int value%1 = compute(%1);\n").arg(i), QColor(Qt::blue));
             code.append(QStringLiteral("\treturn 0;"), std::nullopt);
             view->setStyledText(code);
             view->resize(view->sizeHint());
             return view;
         }},
    };
}

QString textOf(SelectableTextView& view)
{
    view.selectAll();
    const QString text = view.selectedText();
    view.setSelection(0, 0);
    return text;
}

// The static texts under `interface` (depth first) whose name holds `needle`.
QAccessibleInterface* staticTextHolding(QAccessibleInterface* interface, const QString& needle)
{
    if (!interface)
        return nullptr;
    if (interface->role() == QAccessible::StaticText && interface->text(QAccessible::Name).contains(needle))
        return interface;
    for (int i = 0; i < interface->childCount(); ++i) {
        if (QAccessibleInterface* found = staticTextHolding(interface->child(i), needle))
            return found;
    }
    return nullptr;
}

} // namespace

// Screen readers read a view that draws its text itself as they read a selectable label:
// a static text named by its text, whose characters, selection and character positions
// they can ask for, and whose selection they can set.
TEST(SelectableTextAccessibility, ReadsAsAStaticTextLabel)
{
    for (const ViewCase& c : viewCases()) {
        std::unique_ptr<SelectableTextView> view = c.make();
        view->show();
        const QString text = textOf(*view);
        ASSERT_GT(text.size(), 300) << c.name;

        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(view.get());
        ASSERT_TRUE(interface) << c.name;
        EXPECT_EQ(interface->role(), QAccessible::StaticText) << c.name;
        EXPECT_EQ(interface->text(QAccessible::Name), text) << c.name;
        EXPECT_TRUE(interface->state().readOnly) << c.name;
        EXPECT_TRUE(interface->state().selectableText) << c.name;

        QAccessibleTextInterface* textInterface = interface->textInterface();
        ASSERT_TRUE(textInterface) << c.name;
        EXPECT_EQ(textInterface->characterCount(), text.size()) << c.name;
        EXPECT_EQ(textInterface->text(0, int(text.size())), text) << c.name;
        EXPECT_EQ(textInterface->text(40, 75), text.mid(40, 35)) << c.name;
        int start = -1;
        int end = -1;
        const QString word = textInterface->textAtOffset(42, QAccessible::WordBoundary, &start, &end);
        EXPECT_FALSE(word.trimmed().isEmpty()) << c.name;
        EXPECT_EQ(word, text.mid(start, end - start)) << c.name;
        EXPECT_TRUE(start <= 42 && 42 < end) << c.name;

        // Selection: set by the user, read by the reader; set by the reader, seen by the user.
        EXPECT_EQ(textInterface->selectionCount(), 0) << c.name;
        view->setSelection(10, 20);
        ASSERT_EQ(textInterface->selectionCount(), 1) << c.name;
        textInterface->selection(0, &start, &end);
        EXPECT_EQ(std::make_pair(start, end), std::make_pair(10, 30)) << c.name;
        textInterface->setSelection(0, 100, 140);
        EXPECT_EQ(view->selectedText(), text.mid(100, 40)) << c.name;
        textInterface->removeSelection(0);
        EXPECT_FALSE(view->hasSelectedText()) << c.name;
        EXPECT_EQ(textInterface->selectionCount(), 0) << c.name;

        // Each character's place on screen is where the view finds that character again, on
        // the first line and further down, and lies within the view.
        const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
        for (const int offset : {0, 1, 57, int(text.size()) / 2, int(text.size()) - 2}) {
            if (text.at(offset).isSpace())
                continue;
            const QRect rect = textInterface->characterRect(offset);
            ASSERT_FALSE(rect.isEmpty()) << c.name << " at " << offset;
            EXPECT_TRUE(onScreen.contains(rect)) << c.name << " at " << offset;
            EXPECT_EQ(textInterface->offsetAtPoint(rect.center()), offset) << c.name << " at " << offset;
        }
        EXPECT_GT(textInterface->characterRect(int(text.size()) / 2).top(), textInterface->characterRect(0).bottom())
            << c.name << ": the middle of the text is on a later line";
        EXPECT_EQ(textInterface->offsetAtPoint(onScreen.bottomRight() + QPoint(5, 5)), -1) << c.name;
    }
}

// An answer's long paragraph and its code are found by walking the answer's accessible
// tree, as a screen reader walks the window; asked to, the page scrolls a part of them into sight.
TEST(SelectableTextAccessibility, AnswersLongParagraphsAndCodeAreInTheWindowsTree)
{
    const QString answer = "Intro.\n\n" + paragraphText() + "\n\n```cpp\nint answer = 42;\n```\n\n"
                           + QString("Closing words. ").repeated(400);
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* view = new MarkdownView;
    column->addWidget(view);
    column->addStretch(1);
    area.setWidget(content);
    area.resize(500, 300);
    area.show();
    view->setContent(answer);
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&area);
    QAccessibleInterface* code = staticTextHolding(root, "int answer = 42;");
    ASSERT_TRUE(code);
    QAccessibleInterface* paragraph = staticTextHolding(root, "Sentence 59 has emphasis");
    ASSERT_TRUE(paragraph);
    ASSERT_TRUE(paragraph->textInterface());
    const int last = paragraph->textInterface()->characterCount() - 5;
    ASSERT_EQ(area.verticalScrollBar()->value(), 0);
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
    paragraph->textInterface()->scrollToSubstring(last, last + 4);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    const QRect shown(area.viewport()->mapToGlobal(QPoint(0, 0)), area.viewport()->size());
    EXPECT_TRUE(shown.intersects(paragraph->textInterface()->characterRect(last)));
}
