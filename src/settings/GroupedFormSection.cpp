/*
 * Lays out a settings section as an optional bold header over a box widget with its own vertical
 * layout, to which addRow appends rows, putting a 1-pixel separator before every row but the
 * first. The labelled addRow builds a label, stretch and control row and hands it to the widget
 * addRow, which can stack a note beneath it. The box is painted through an event filter as a
 * translucent rounded rectangle whose colours follow the current appearance.
 */
#include "settings/GroupedFormSection.h"

#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

GroupedFormSection::GroupedFormSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // With an empty header no label is made and headerLabel() returns null.
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        QFont font = m_header->font();
        font.setBold(true);
        m_header->setFont(font);
        m_header->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(m_header);
    }
    m_box = new QWidget(this);
    m_box->installEventFilter(this);
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(10, 2, 10, 2);
    m_boxLayout->setSpacing(0);
    layout->addWidget(m_box);
}

QWidget* GroupedFormSection::addRow(const QString& label, QWidget* control, QWidget* below)
{
    auto* row = new QWidget(m_box);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(label, row);
    rowLayout->addWidget(text);
    // The stretch between label and control pushes the control to the trailing edge.
    rowLayout->addStretch(1);
    control->setParent(row);
    rowLayout->addWidget(control, 0, Qt::AlignVCenter);
    return addRow(row, below);
}

QWidget* GroupedFormSection::addRow(QWidget* content, QWidget* below)
{
    if (below) {
        // The line keeps its own height; the note takes the row's width and as many lines as
        // its text needs there, and the row grows by them only while the note is shown.
        auto* stack = new QWidget(m_box);
        auto* stackLayout = new QVBoxLayout(stack);
        stackLayout->setContentsMargins(0, 0, 0, 0);
        stackLayout->setSpacing(0);
        content->setParent(stack);
        content->setMinimumHeight(36);
        stackLayout->addWidget(content);
        below->setParent(stack);
        below->setContentsMargins(0, 0, 0, 8);
        stackLayout->addWidget(below);
        content = stack;
    }
    // n rows get n − 1 lines; the third row, for example, adds the second separator.
    if (m_rows > 0) {
        auto* line = new QFrame(m_box);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        AppearanceChange::setColor(line, QPalette::Window, [] { return KitColor::gray(0.2); });
        m_boxLayout->addWidget(line);
    }
    content->setParent(m_box);
    content->setMinimumHeight(36);
    m_boxLayout->addWidget(content);
    ++m_rows;
    return content;
}

bool GroupedFormSection::eventFilter(QObject* watched, QEvent* event)
{
    // The fill is drawn from the box's paint event, and the call then falls through to the base
    // filter so the event goes on.
    if (watched == m_box && event->type() == QEvent::Paint) {
        QPainter painter(m_box);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = Appearances::current() == Appearance::dark;
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 20), 1));
        painter.setBrush(dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8));
        painter.drawRoundedRect(QRectF(m_box->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    return QWidget::eventFilter(watched, event);
}
