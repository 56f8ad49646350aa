#pragma once

#include "toolbar/ListItem.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

// One item row of a FlexibleListView: holds the view its owner built for the item's current
// selected and hovered flags, tracks the pointer and reports a click.
class FlexibleListRow : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const ListItem&, bool selected, bool hovered)>;

    FlexibleListRow(ListItem item, Builder builder, QMargins insets, QWidget* parent = nullptr);

    const ListItem& item() const { return m_item; }
    QWidget* content() const { return m_content; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    // Rebuilds the content when a flag changed.
    void setFlags(bool selected, bool hovered);

Q_SIGNALS:
    void hoverChanged(bool hovered);
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    ListItem m_item;
    Builder m_builder;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
};
