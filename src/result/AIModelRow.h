#pragma once

#include "data/AIModel.h"

#include <QWidget>

class LevelTag;
class QLabel;

// One model in a model list: its icon, its name and its level tag, on a plate that marks
// the selected and the highlighted row. The list supplies both flags when it builds the row.
class AIModelRow : public QWidget {
    Q_OBJECT
public:
    AIModelRow(const AIModel& model, bool isSelected, bool isHovered, QWidget* parent = nullptr);

    const AIModel& model() const { return m_model; }
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_isHovered; }
    // The plate's opacity: 0.25 selected, else 0.15 hovered, else 0.
    double plateOpacity() const;
    // Whether the icon shows the placeholder (no image yet, or no usable URL).
    bool showsPlaceholder() const { return m_showsPlaceholder; }
    QLabel* nameLabel() const { return m_name; }
    LevelTag* levelTag() const { return m_level; }

    // The "sparkles" placeholder: white on a blue 20-point rounded square.
    static QPixmap placeholderIcon(qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();

    AIModel m_model;
    bool m_isSelected;
    bool m_isHovered;
    bool m_showsPlaceholder = true;
    QLabel* m_icon;
    QLabel* m_name;
    LevelTag* m_level;
};
