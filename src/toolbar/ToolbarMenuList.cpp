/*
 * Builds a scrolling column of flat push buttons, one per item. The selected item's row is drawn
 * with a tick in the theme colour, and the other rows are padded so their labels line up. A click
 * on a row records its item, then emits selectionChanged and submitted for it. The buttons are
 * kept in m_rows so the owner can reach them later.
 */
#include "toolbar/ToolbarMenuList.h"

#include "ui/AppTheme.h"

#include <QScrollBar>
#include <QVBoxLayout>

ToolbarMenuList::ToolbarMenuList(const QStringList& items, const std::optional<QString>& selected, QWidget* parent)
    : QScrollArea(parent), m_selected(selected)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body stretches to the viewport's width, and the horizontal bar stays off, so long labels
    // are cut off rather than scrolled sideways.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor text = KitColor::primary();
    const QColor hover = KitColor::gray(0.2);
    const QColor tick = NamedColor::themeColor();
    for (const QString& item : items) {
        const bool isSelected = selected == item;
        // Four spaces stand in for the tick and its two spaces, so ticked and unticked labels
        // start at about the same x.
        auto* row = new QPushButton(isSelected ? QStringLiteral("\u2713  ") + item : QStringLiteral("    ") + item, body);
        row->setFocusPolicy(Qt::NoFocus);
        row->setFixedHeight(rowHeight);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 4px; text-align: left;"
                                          " padding: 0 6px; font-size: 12px; color: %1; background: transparent; }"
                                          "QPushButton:hover { background: %2; }")
                               .arg((isSelected ? tick : text).name(QColor::HexArgb), hover.name(QColor::HexArgb)));
        // selectionChanged fires before submitted, so a listener on submitted already sees the new
        // choice stored.
        connect(row, &QPushButton::clicked, this, [this, item] {
            m_selected = item;
            Q_EMIT selectionChanged(item);
            Q_EMIT submitted(item);
        });
        column->addWidget(row);
        m_rows.append(row);
    }
    // The stretch keeps the rows packed at the top when there are fewer of them than the area can
    // show.
    column->addStretch(1);
    setWidget(body);
}
