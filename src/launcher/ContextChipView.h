#pragma once

#include "context/ContextItem.h"
#include "ui/SoftInnerShadowViewModifier.h"

#include <QWidget>

class QVariantAnimation;

// One chip of the launcher's context strip: the item's icon and label in a rounded plate that
// is pressed in while the chip is the chosen one, and, while Alt is held, a number badge
// (index + 1) over its trailing end. A click reports the chip's index.
class ContextChipView : public QWidget {
    Q_OBJECT
public:
    ContextChipView(int index, ContextItemPtr item, QWidget* parent = nullptr);
    ~ContextChipView() override;

    // The chip's text: a window item's application name ("Window" when it has none or an
    // empty one), else the name of the item's kind.
    static QString label(const ContextItem& item);
    // The symbol drawn when the item carries no application icon.
    static QString symbolName(const ContextItem& item);

    int index() const { return m_index; }
    const ContextItemPtr& item() const { return m_item; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Whether the number badge is wanted; it scales and fades in and out over 0.3 s.
    bool isBadgeShown() const { return m_badgeShown; }
    void setBadgeShown(bool shown);
    QString badgeText() const { return QString::number(m_index + 1); }
    // How far the badge has come in: 0 gone, 1 fully there.
    qreal badgeProgress() const { return m_badgeProgress; }
    // Where the badge's square sits in the chip.
    QRectF badgeRect() const;
    // The plate's outline.
    QPainterPath plate() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QFont labelFont() const;
    void paintBadge(QPainter& painter);

    int m_index;
    ContextItemPtr m_item;
    bool m_selected = false;
    bool m_badgeShown = false;
    qreal m_badgeProgress = 0;
    bool m_pressed = false;
    QVariantAnimation* m_badgeAnimation;
    SoftInnerShadowViewModifier m_innerShadow;
};
