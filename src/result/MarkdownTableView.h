#pragma once

#include "result/MarkdownBlock.h"

#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;

// A table of an answer as a grid of rich-text cells with thin rules between them, the
// header row in bold on a light wash. A table wider than the answer scrolls sideways.
class MarkdownTableView : public QWidget {
    Q_OBJECT
public:
    MarkdownTableView(const MarkdownPart& table, const std::function<void(QLabel*)>& prepareLabel,
                      QWidget* parent = nullptr);

    // Cells row by row; the first row is the header.
    const QList<QList<QLabel*>>& cells() const { return m_cells; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Cells wider than this wrap.
    static constexpr int maximumCellWidth = 320;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_grid = nullptr;
    QScrollArea* m_scroll = nullptr;
    QList<QList<QLabel*>> m_cells;
};
