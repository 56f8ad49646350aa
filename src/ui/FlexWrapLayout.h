#pragma once

#include <QLayout>
#include <QList>

// Items flow left to right at their ideal size and wrap onto a new row when the width runs
// out; `hSpacing` between neighbours of a row, `vSpacing` between rows. Its height for a
// width is exactly what placing at that width covers, so a parent grows when a row wraps.
class FlexWrapLayout : public QLayout {
public:
    explicit FlexWrapLayout(QWidget* parent = nullptr, qreal hSpacing = 0, qreal vSpacing = 0);
    ~FlexWrapLayout() override;

    qreal hSpacing() const { return m_hSpacing; }
    qreal vSpacing() const { return m_vSpacing; }
    void setSpacings(qreal hSpacing, qreal vSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One row of every item.
    QSize sizeHint() const override;
    // The widest item: at any narrower width an item would overhang.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (placing them when `apply`); returns the height covered.
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    qreal m_hSpacing;
    qreal m_vSpacing;
};
