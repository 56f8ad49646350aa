#pragma once

#include "result/SelectableTextView.h"
#include "result/StyledText.h"

#include <QFont>
#include <deque>
#include <memory>
#include <vector>

class QTextLayout;

// The code of a code block, drawn line by line and never wrapped. Each line keeps its own
// text layout, so code that grows at its end (an answer streaming in) lays out only its
// last line and the lines after it: earlier lines keep their layout and colours. Painting
// draws only the lines in the exposed area. The text is selectable as in a label (a third
// click takes the line).
class CodeTextView : public SelectableTextView {
    Q_OBJECT
public:
    // `lineHeightPercent`: the distance from one line to the next, in percent of the font's
    // line height. `padding`: space around the code, on every side.
    CodeTextView(const QFont& font, int lineHeightPercent, int padding, QWidget* parent = nullptr);
    ~CodeTextView() override;

    // Shows `text`. Lines that read and are coloured as before keep their layout; lines
    // before the first character that changed are not even compared, nor are the pieces of
    // runs `text` shares with the text shown before.
    void setStyledText(const StyledText& text);
    const StyledText& styledText() const { return m_text; }
    // The code as shown and selected (a tab reads as four spaces).
    QString text() const { return textBetween(0, textLength()); }
    qsizetype lineCount() const { return qsizetype(m_lines.size()); }
    // How many lines the last setStyledText laid out, or left to be laid out when they are
    // drawn: those that read or look different.
    qsizetype lastLaidOutLines() const { return m_lastLaidOut; }
    // How many lines keep a text layout: those laid out or drawn last, at most a few screenfuls.
    qsizetype keptLayouts() const;
    // The characters of the lines that keep a text layout.
    qsizetype keptLayoutLength() const;
    static constexpr size_t keptLayoutLimit = 256;
    // Nor more than these characters in all: a layout costs tens of bytes a character.
    static constexpr qsizetype keptLayoutCharacters = 64 * 1024;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

    qsizetype textLength() const override;
    QChar characterAt(qsizetype offset) const override;
    QString textBetween(qsizetype from, qsizetype to) const override;
    qsizetype offsetAt(const QPointF& point) const override;
    std::pair<qsizetype, qsizetype> unitAround(qsizetype offset) const override;
    QRectF characterRect(qsizetype offset) const override;

private:
    struct Colour {
        int start = 0;
        int length = 0;
        QColor color;
        friend bool operator==(const Colour&, const Colour&) = default;
    };
    // A line's text and colours are read from the styled text when they are needed (to lay
    // the line out, to copy or read it): kept with every line, they would cost more than the
    // code itself (a colour for every few characters).
    struct Line {
        qsizetype offset = 0; // where the line starts in the text as copied
        mutable std::unique_ptr<QTextLayout> layout; // none until drawn, for a line only recoloured
        qreal width = 0;
        int length = 0;    // of the line as shown, a tab counted as four spaces
        int piece = 0;     // where it starts in the styled text: piece, ...
        int run = 0;       // ... run in that piece, where the run starts in the piece's text ...
        int runStart = 0;
        int runOffset = 0; // ... and offset in that run
    };

    // The text (a tab as four spaces) and colours of `line` of `text`, from where the line
    // starts in it to its end.
    static void read(const StyledText& text, const Line& line, QString* shown, QList<Colour>* colours);
    static QString textOf(const StyledText& text, const Line& line);
    static QList<Colour> coloursOf(const StyledText& text, const Line& line);
    // Whether line `x` of `a` reads as line `y` of `b`, and whether every character of it
    // has the same colour in both.
    static bool sameLine(const StyledText& a, const Line& x, const StyledText& b, const Line& y, bool& sameColours);
    // The text of line `index` of the text shown, kept for the next character read from it.
    const QString& lineText(qsizetype index) const;
    // Lays the line out and measures it.
    void layOut(Line& line) const;
    std::unique_ptr<QTextLayout> makeLayout(const Line& line) const;
    // The line's layout, made now if the line was recoloured since it was last drawn.
    const QTextLayout& laidOut(const Line& line) const;
    // Notes that line `index` was given a layout, dropping the layouts given longest ago.
    void remember(size_t index) const;
    qreal lineTop(qsizetype line) const;
    qsizetype lineOf(qsizetype offset) const;

    QFont m_font;
    qreal m_pitch = 0;      // from one line's top to the next one's
    qreal m_lineHeight = 0; // one line's own height
    int m_padding = 0;
    StyledText m_text;
    std::vector<Line> m_lines;
    // Lines given a layout, the latest last (a line may be listed more than once).
    struct Kept {
        size_t index = 0;
        qsizetype characters = 0;
    };
    mutable std::deque<Kept> m_withLayout;
    mutable qsizetype m_keptCharacters = 0; // of the lines listed there
    qsizetype m_lastLaidOut = 0;
    qreal m_width = 0;
    mutable qsizetype m_readLine = -1;
    mutable QString m_readText;
};
