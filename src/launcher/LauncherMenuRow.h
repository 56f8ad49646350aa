#pragma once

#include "data/LauncherMenu.h"
#include "toolbar/MenuItem.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class ActionButton;
class QLabel;
class SubMenuPopupView;

// One launcher menu entry in the Home page's list: its icon, title and sub-menu chevron on a
// 40-point row, the plate that marks the highlighted row, the "Run" / "Run with config" hints
// of the highlighted row, the numbered badge of a visible row while Ctrl is held, and the
// pop-up of the entry's sub-menu choices. The page decides every state; the row reports the
// pointer and the clicks.
class LauncherMenuRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;

    explicit LauncherMenuRow(const LauncherMenu& menu, QWidget* parent = nullptr);
    ~LauncherMenuRow() override;

    const LauncherMenu& menu() const { return m_menu; }
    // The entry may come back from another filter run as a new copy of the same record.
    void setMenu(const LauncherMenu& menu);

    bool isSelected() const { return m_selected; }
    std::optional<int> badgeNumber() const { return m_badge; }
    // `selected` shows the plate and the hints; `badge` (while Ctrl is held and the row is
    // wholly visible) its number, with the Ctrl+digit shortcut for 1 to 9.
    void setState(bool selected, bool commandKeyPressed, std::optional<int> badge);
    // Shows or hides the sub-menu pop-up (only an entry with choices and a parameter name has
    // one) and whether its list takes the arrow and Return keys.
    void setSubMenu(bool showing, bool handleKeyEvents);
    SubMenuPopupView* subMenuPopup() const;
    // Whether the entry has sub-menu choices at all (the chevron shows).
    bool hasSubMenus() const;

    ActionButton* runHint() const { return m_runHint; }
    ActionButton* runWithConfigHint() const { return m_runWithConfigHint; }
    ActionButton* badgeButton() const { return m_badgeButton; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* chevron() const { return m_chevron; }
    // The opacity the chevron is drawn with: 1 with sub-menus, else 0 (its space is kept).
    qreal chevronOpacity() const { return hasSubMenus() ? 1.0 : 0.0; }
    // The icon plate: the icon in white on its colour at 0.8.
    static QPixmap iconPlate(const LauncherMenu& menu, qreal devicePixelRatio);

Q_SIGNALS:
    void hoverChanged(bool hovered);
    void clicked();
    void badgeClicked();
    void subMenuChosen(const MenuItem& item);
    // The pop-up closed or opened by itself (a click elsewhere dismissed it).
    void subMenuShowingChanged(bool showing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshLook();
    void rebuildHints();
    void placeOverlays();

    LauncherMenu m_menu;
    bool m_selected = false;
    bool m_commandKeyPressed = false;
    std::optional<int> m_badge;
    bool m_pressed = false;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_chevron;
    QWidget* m_hints = nullptr;
    ActionButton* m_runHint = nullptr;
    ActionButton* m_runWithConfigHint = nullptr;
    ActionButton* m_badgeButton = nullptr;
    QPointer<SubMenuPopupView> m_subMenu;
};
