#pragma once

#include <QLabel>
#include <QWidget>

class TooltipWindowManager;

// The tooltip's text, verbatim, in the footnote font on the sidebar material, with slightly
// rounded corners.
class TooltipView : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 2;

    explicit TooltipView(TooltipWindowManager& window, QWidget* parent = nullptr);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};
