#pragma once

#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The pop-up list of a toolbar button's sub-menu items: one small row per item, the chosen one
// ticked, scrolling when the items do not fit. A click picks the row's item and confirms it.
// The toolbar never takes the keyboard focus, so the list is driven by the pointer only.
class ToolbarMenuList : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 25;

    ToolbarMenuList(const QStringList& items, const std::optional<QString>& selected, QWidget* parent = nullptr);

    QList<QPushButton*> rows() const { return m_rows; }
    std::optional<QString> selected() const { return m_selected; }

Q_SIGNALS:
    // The selection moved to `item` (stored by the owner at once).
    void selectionChanged(const QString& item);
    // `item` was confirmed.
    void submitted(const QString& item);

private:
    QList<QPushButton*> m_rows;
    std::optional<QString> m_selected;
};
