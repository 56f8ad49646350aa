/*
 * Checks the cards that preview a context item in the launcher. The tests cover the preview text,
 * which SelectedTextView and ContextPreviewCard must produce identically, and the line-and-word
 * count label. They also cover the three-line clipped quotation, the window card's optional title,
 * and the rainbow border shown only while the item is analysed. textItem and windowItem build
 * shared ContextItem instances. Shown lays a card out in a host widget before any geometry is
 * read.
 */
#include "ui/LineLimitedLabel.h"
#include "launcher/SelectedTextView.h"
#include "launcher/WindowPreviewView.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Only the type and the content vary; the other arguments are fixed.
ContextItemPtr textItem(const QString& content, ContextType type = ContextType::selectedText)
{
    return std::make_shared<ContextItem>(type, QStringLiteral("selection.pin.in.out"), QImage(), std::nullopt, content,
                                         std::nullopt);
}

// The title may be nullopt; the last argument is always "Notes".
ContextItemPtr windowItem(const QString& content, std::optional<QString> title)
{
    return std::make_shared<ContextItem>(ContextType::window, std::nullopt, QImage(), std::move(title), content,
                                         QStringLiteral("Notes"));
}

// Lays `card` out at the width the launcher gives its preview.
struct Shown {
    explicit Shown(QWidget* card)
    {
        // addWidget reparents the card to host, so the host deletes it when Shown goes out of
        // scope; the tests create cards with new and never delete them.
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card);
        // The stretch keeps the card at its own height instead of filling the 300-pixel host.
        layout->addStretch();
        host.resize(560, 300);
        host.show();
        // Processing events runs the layout and show events, so the geometries are final.
        QApplication::processEvents();
    }
    QWidget host;
};

// Per the cases: text that starts with a blank (space, tab or newline) has its outer blanks
// trimmed, then gains one leading space. Text starting with a letter is kept as is. The cut to 200
// characters comes after trimming: "\n" plus 300 'c' gives " " plus 199 'c'.
TEST(ContextPreviewTest, PreviewTextTrimsOnlyALeadingBlankAndKeeps200Characters)
{
    // The letter e followed by a combining acute accent; 250 repeats are 500 code units but 250
    // characters, so 200 remain (400 code units).
    const QString accented = QStringLiteral("e\u0301"); // one character, two code units
    const struct {
        const char* what;
        QString content;
        QString shown;
    } cases[] = {
        {"empty", QString(), QString()},
        {"starts at a line end", QStringLiteral("\n  Dear team,\nthanks \n\t"), QStringLiteral(" Dear team,\nthanks")},
        {"starts with a tab", QStringLiteral("\tx "), QStringLiteral(" x")},
        {"only blanks", QStringLiteral(" \n "), QStringLiteral(" ")},
        {"letter first, blanks kept", QStringLiteral("Hello  \n"), QStringLiteral("Hello  \n")},
        {"500 characters", QString(500, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
        {"200 exactly", QString(200, QLatin1Char('b')), QString(200, QLatin1Char('b'))},
        {"counted as the reader sees them", accented.repeated(250), accented.repeated(200)},
        {"trimmed before the cut", QStringLiteral("\n") + QString(300, QLatin1Char('c')),
         QStringLiteral(" ") + QString(199, QLatin1Char('c'))},
    };
    // Both functions must give the same result for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(SelectedTextView::preview(c.content), c.shown) << c.what;
        EXPECT_EQ(ContextPreviewCard::previewText(c.content), c.shown) << c.what;
    }
}

// A trailing newline adds no line, so "a\nb\nc\n" has 3 lines while "\nalone\n" has 2. Words are
// split on any run of blanks, and a count of 1 takes the singular.
TEST(ContextPreviewTest, CountsAreLinesAndWordsOfTheWholeText)
{
    const struct {
        QString content;
        QString counts;
    } cases[] = {
        {QString(), QStringLiteral("0 lines 0 words")},
        {QStringLiteral("one"), QStringLiteral("1 line 1 word")},
        {QStringLiteral("first line\nsecond"), QStringLiteral("2 lines 3 words")},
        {QStringLiteral("a\nb\nc\n"), QStringLiteral("3 lines 3 words")},
        {QStringLiteral("  spaced \t out \n"), QStringLiteral("1 line 2 words")},
        {QStringLiteral("\n\n"), QStringLiteral("2 lines 0 words")},
        {QStringLiteral("\nalone\n"), QStringLiteral("2 lines 1 word")},
        {QStringLiteral("word ").repeated(100), QStringLiteral("1 line 100 words")},
        {QStringLiteral("eleven words\n").repeated(11), QStringLiteral("11 lines 22 words")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContextPreviewCard::counts(c.content), c.counts) << c.content.toStdString();
}

TEST(ContextPreviewTest, TextCardQuotesThePreviewInThreeLinesAndCountsEverything)
{
    // 500 characters in words, far more than three lines at the card's width.
    QString content = QStringLiteral("\n");
    // Appends "word0 " to "word9 " cyclically until there are at least 501 characters, then cuts
    // to exactly 501: the leading newline plus 500. The newline becomes a space, and the preview
    // keeps 200 characters.
    for (int i = 0; content.size() < 501; ++i)
        content += QStringLiteral("word%1 ").arg(i % 10);
    content.truncate(501);
    auto* card = new SelectedTextView(textItem(content));
    Shown shown(card);

    EXPECT_EQ(card->quotation()->text(), SelectedTextView::preview(content));
    EXPECT_EQ(card->quotation()->text().size(), 200);
    // lines(width) gives the lines as wrapped at that width; the third must end with the ellipsis
    // U+2026.
    const QStringList lines = card->quotation()->lines(card->quotation()->width());
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_EQ(card->countLabel()->text(), ContextPreviewCard::counts(content));
    // The label's height matches heightForWidth, so it is sized for exactly the lines it shows.
    EXPECT_EQ(card->quotation()->height(), card->quotation()->heightForWidth(card->quotation()->width()));

    // A short text shows whole, on one line, without an ellipsis.
    auto* small = new SelectedTextView(textItem(QStringLiteral("Short text")));
    Shown shownSmall(small);
    EXPECT_EQ(small->quotation()->lines(small->quotation()->width()), QStringList{QStringLiteral("Short text")});
    EXPECT_EQ(small->countLabel()->text(), QStringLiteral("1 line 2 words"));

    // Four short lines: three shown, the cut marked.
    auto* four = new SelectedTextView(textItem(QStringLiteral("a\nb\nc\nd")));
    Shown shownFour(four);
    // Four short lines still show only three, and the ellipsis is appended to the third.
    EXPECT_EQ(four->quotation()->lines(four->quotation()->width()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") + QChar(0x2026)}));
}

TEST(ContextPreviewTest, WindowCardShowsTitleOnlyWhenThereIsOne)
{
    auto* titled = new WindowPreviewView(windowItem(QStringLiteral("\n  milk\neggs  "), QStringLiteral("Groceries")));
    Shown shownTitled(titled);
    ASSERT_NE(titled->titleLabel(), nullptr);
    EXPECT_EQ(titled->titleLabel()->text(), QStringLiteral("Groceries"));
    // "\n  milk\neggs  " starts with a blank, so it is trimmed and given one leading space. Its
    // three lines ("", "  milk", "eggs  ") hold two words.
    EXPECT_EQ(titled->contentLabel()->text(), QStringLiteral(" milk\neggs"));
    EXPECT_EQ(titled->countLabel()->text(), QStringLiteral("3 lines 2 words"));
    EXPECT_LT(titled->titleLabel()->geometry().bottom(), titled->contentLabel()->geometry().top());

    // A missing title and an empty one both leave no title label; the content then starts at y =
    // 12.
    for (const std::optional<QString>& title : {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto* untitled = new WindowPreviewView(windowItem(QStringLiteral("draft"), title));
        Shown shown(untitled);
        EXPECT_EQ(untitled->titleLabel(), nullptr);
        EXPECT_EQ(untitled->contentLabel()->geometry().top(), 12);
    }
}

TEST(ContextPreviewTest, RainbowBorderOnlyWhileTheItemIsAnalysed)
{
    for (ContextType type : {ContextType::selectedText, ContextType::window}) {
        const ContextItemPtr item = type == ContextType::window ? windowItem(QStringLiteral("draft"), std::nullopt)
                                                                : textItem(QStringLiteral("draft"));
        item->setIsAnalyzing(true);
        ContextPreviewCard* card = type == ContextType::window ? static_cast<ContextPreviewCard*>(new WindowPreviewView(item))
                                                               : new SelectedTextView(item);
        Shown shown(card);
        ASSERT_NE(card->rainbowBorder(), nullptr);
        EXPECT_TRUE(card->rainbowBorder()->isVisible());
        // Laid over the card, reaching beyond it by the outer half of the line and the glow.
        const int o = card->rainbowBorder()->outset();
        EXPECT_EQ(card->rainbowBorder()->geometry(), card->geometry().adjusted(-o, -o, o, o));
        EXPECT_EQ(card->rainbowBorder()->layers().first().cornerRadius, 10);

        // Clearing the flag removes the border; setting it again makes a new one, each time.
        item->setIsAnalyzing(false); // ended, whether it succeeded or failed
        EXPECT_EQ(card->rainbowBorder(), nullptr);
        item->setIsAnalyzing(true);
        EXPECT_NE(card->rainbowBorder(), nullptr);
    }

    // A card made for an item that is not being analysed has none.
    auto* idle = new SelectedTextView(textItem(QStringLiteral("idle")));
    Shown shown(idle);
    EXPECT_EQ(idle->rainbowBorder(), nullptr);
}

} // namespace
