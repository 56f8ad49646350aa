#include "result/TableCellLabel.h"

#include <QEvent>
#include <QTextDocument>
#include <QTextOption>

void TableCellLabel::setCellText(const QString& text)
{
    setText(text);
    breakLongWords();
}

bool TableCellLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    // What makes the label lay its text out again with its own wrapping.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        breakLongWords();
        break;
    default:
        break;
    }
    return handled;
}

void TableCellLabel::breakLongWords()
{
    auto* document = findChild<QTextDocument*>();
    if (!document)
        return;
    // The widths the label asks for, taken with its own wrapping (kept until its text or font
    // changes). Its narrowest is its longest word's: when that fits the widest it may be, its
    // column is as wide, and a word never has to break.
    if (minimumSizeHint().width() <= maximumWidth())
        return;
    // Its text laid out, so that its own options are in place before the wrapping is set over
    // them, until something changes.
    (void)heightForWidth(width());
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere)
        return;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
}
