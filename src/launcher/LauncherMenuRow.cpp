#include "launcher/LauncherMenuRow.h"

#include "platform/Events.h"
#include "toolbar/SubMenuGroup.h"
#include "toolbar/SubMenuPopupView.h"
#include "ui/AppearanceChange.h"
#include "ui/ActionButton.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kIconSize = 16;
constexpr int kIconPadding = 2;
constexpr int kChevronSize = 12;
constexpr int kEndMarkWidth = 6;
constexpr int kHintsTrailingPadding = 20;
constexpr int kSubMenuTrailingPadding = 10;

// One choice in a sub-menu pop-up: its title on a 40-point row, on a plate of gray 0.25 when
// selected and 0.15 under the pointer.
class SubMenuItemRow : public QWidget {
public:
    SubMenuItemRow(const MenuItem& item, bool selected, bool hovered)
        : m_opacity(selected ? 0.25 : hovered ? 0.15 : 0.0)
    {
        setFixedHeight(LauncherMenuRow::rowHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        auto* title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setText(item.title);
        AppearanceChange::setColor(title, QPalette::WindowText,
                                   [] { return AppTheme::shared().selected().colors().textPrimary(); });
        row->addWidget(title);
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_opacity <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(QRectF(rect()), 8), KitColor::gray(m_opacity));
    }

private:
    double m_opacity;
};

} // namespace

LauncherMenuRow::LauncherMenuRow(const LauncherMenu& menu, QWidget* parent)
    : QWidget(parent)
    , m_menu(menu)
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_chevron(new QLabel)
{
    setObjectName(QStringLiteral("LauncherMenuRow"));
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

    m_icon->setFixedSize(kIconSize + 2 * kIconPadding, kIconSize + 2 * kIconPadding);
    m_title->setTextFormat(Qt::PlainText);
    m_chevron->setFixedSize(kChevronSize, kChevronSize);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);
    line->addWidget(m_title, 0, Qt::AlignVCenter);
    line->addStretch(1);
    line->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // The end mark: a fixed gap after the chevron.
    line->addSpacing(kEndMarkWidth);
    // The icon plate and chevron are drawn pictures in the appearance's colours.
    AppearanceChange::follow(this, [this] { refreshLook(); });
}

LauncherMenuRow::~LauncherMenuRow()
{
    delete m_subMenu.data();
}

void LauncherMenuRow::setMenu(const LauncherMenu& menu)
{
    // The same entry from another filter run: nothing to draw again (drawing the icon is
    // the dear part of a row, and every keystroke hands every row its entry anew).
    const bool sameLook = menu.title == m_menu.title && menu.icon == m_menu.icon && menu.iconType == m_menu.iconType
        && menu.iconBg == m_menu.iconBg && menu.subMenus == m_menu.subMenus;
    const bool sameHints = menu.promptTemplate.has_value() == m_menu.promptTemplate.has_value()
        && menu.hasRequiredParams() == m_menu.hasRequiredParams()
        && menu.hasConfigurableParams() == m_menu.hasConfigurableParams();
    m_menu = menu;
    if (!sameLook)
        refreshLook();
    if (!sameHints)
        rebuildHints();
}

SubMenuPopupView* LauncherMenuRow::subMenuPopup() const
{
    return m_subMenu.data();
}

bool LauncherMenuRow::hasSubMenus() const
{
    return m_menu.subMenus && !m_menu.subMenus->isEmpty();
}

QPixmap LauncherMenuRow::iconPlate(const LauncherMenu& menu, qreal devicePixelRatio)
{
    const int side = kIconSize + 2 * kIconPadding;
    QPixmap plate(QSize(side, side) * devicePixelRatio);
    plate.setDevicePixelRatio(devicePixelRatio);
    plate.fill(Qt::transparent);
    QPainter painter(&plate);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(0, 0, side, side), 4),
                     KitColor::withOpacity(IconBgColorInfo::background(menu.iconBg), 0.8));
    QPixmap icon;
    if (menu.iconType == QLatin1String("asset")) {
        // An image of the program's own, tinted white like the symbols.
        const QPixmap image = ImageAsset::pixmap(menu.icon, {kIconSize, kIconSize}, devicePixelRatio);
        if (!image.isNull()) {
            icon = QPixmap(image.size());
            icon.setDevicePixelRatio(image.devicePixelRatio());
            icon.fill(Qt::transparent);
            QPainter tint(&icon);
            tint.drawPixmap(0, 0, image);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(icon.rect(), Qt::white);
        }
    } else {
        icon = SystemSymbol::pixmap(menu.icon, {kIconSize, kIconSize}, Qt::white, devicePixelRatio);
    }
    // The backend may name an image or a symbol this program has no picture for: the plate
    // still shows a glyph, never an empty square.
    if (icon.isNull())
        icon = SystemSymbol::pixmap(SystemSymbol::fallbackSymbol(), {kIconSize, kIconSize}, Qt::white, devicePixelRatio);
    if (!icon.isNull()) {
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF((side - size.width()) / 2, (side - size.height()) / 2), icon);
    }
    return plate;
}

void LauncherMenuRow::refreshLook()
{
    const qreal dpr = devicePixelRatioF();
    m_icon->setPixmap(iconPlate(m_menu, dpr));
    m_title->setText(m_menu.title);
    if (hasSubMenus()) {
        m_chevron->setPixmap(SystemSymbol::pixmap(QStringLiteral("chevron.right"), {kChevronSize, kChevronSize},
                                                  AppTheme::shared().selected().colors().indicator(), dpr));
    } else {
        m_chevron->setPixmap(QPixmap());
    }
}

void LauncherMenuRow::setState(bool selected, bool commandKeyPressed, std::optional<int> badge)
{
    if (selected == m_selected && commandKeyPressed == m_commandKeyPressed && badge == m_badge)
        return;
    m_selected = selected;
    m_commandKeyPressed = commandKeyPressed;
    m_badge = badge;
    rebuildHints();
    update();
}

void LauncherMenuRow::rebuildHints()
{
    if (m_hints) {
        // The badge may be the button being clicked right now (its run opens another page,
        // which takes the badges away): it goes once that click is over.
        m_hints->hide();
        m_hints->deleteLater();
        m_hints = nullptr;
    }
    m_runHint = nullptr;
    m_runWithConfigHint = nullptr;
    m_badgeButton = nullptr;
    if (!m_selected && !m_commandKeyPressed)
        return;

    m_hints = new QWidget(this);
    m_hints->setObjectName(QStringLiteral("RowHints"));
    auto* row = new QHBoxLayout(m_hints);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (m_selected && !m_menu.hasRequiredParams()) {
        ActionButton::Options run;
        run.title = QStringLiteral("Run");
        run.keys = {KeyType::text(QStringLiteral("\u21B5"))};
        m_runHint = new ActionButton(run, std::make_shared<ActionButtonStyle>(true));
        m_runHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_runHint);
    }
    if (m_selected && m_menu.hasConfigurableParams()) {
        // Command is the Ctrl key here; the cap names the key the user presses, as every
        // shortcut is named.
        ActionButton::Options config;
        config.title = QStringLiteral("Run with config");
        config.keys = {KeyType::text(platform::modifierName(platform::modifier::command)),
                       KeyType::text(QStringLiteral("\u21B5"))};
        m_runWithConfigHint = new ActionButton(config, std::make_shared<ActionButtonStyle>(true));
        m_runWithConfigHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_runWithConfigHint);
    }
    if (m_commandKeyPressed && m_badge) {
        const int number = *m_badge;
        ActionButton::Options badge;
        badge.keys = {KeyType::text(QString::number(number))};
        // Ctrl+1 … Ctrl+9 are read by the page at the key press, by the key's place on the
        // keyboard: a button shortcut would complete its click only a moment later, when
        // Ctrl may be up and the badge gone, and would follow the layout's characters.
        badge.action = [this] { Q_EMIT badgeClicked(); };
        m_badgeButton = new ActionButton(badge, std::make_shared<ActionButtonStyle>(false));
        row->addWidget(m_badgeButton);
    }
    m_hints->adjustSize();
    m_hints->show();
    placeOverlays();
}

void LauncherMenuRow::setSubMenu(bool showing, bool handleKeyEvents)
{
    const bool drawn = showing && hasSubMenus() && m_menu.subMenuParamName;
    if (!drawn) {
        if (m_subMenu) {
            SubMenuPopupView* popup = m_subMenu;
            m_subMenu = nullptr;
            // Closed by its row: no report back.
            popup->disconnect(this);
            popup->setShowingPopover(false);
            popup->deleteLater();
        }
        return;
    }
    if (!m_subMenu) {
        SubMenuGroup group;
        group.title = *m_menu.subMenuParamName;
        for (const QString& choice : *m_menu.subMenus)
            group.items.append(MenuItem(choice));
        m_subMenu = new SubMenuPopupView(
            {group}, handleKeyEvents, [this](const MenuItem& item) { Q_EMIT subMenuChosen(item); },
            [](const MenuItem& item, bool selected, bool hovered) -> QWidget* {
                return new SubMenuItemRow(item, selected, hovered);
            },
            200, 180, this);
        m_subMenu->setObjectName(QStringLiteral("SubMenuPopup"));
        connect(m_subMenu, &SubMenuPopupView::showingPopoverChanged, this, &LauncherMenuRow::subMenuShowingChanged);
        m_subMenu->show();
        placeOverlays();
    }
    m_subMenu->setHandleKeyEvents(handleKeyEvents);
    m_subMenu->setShowingPopover(true);
}

void LauncherMenuRow::placeOverlays()
{
    if (m_hints) {
        const QSize size = m_hints->sizeHint();
        m_hints->setGeometry(width() - kHintsTrailingPadding - size.width(), (height() - size.height()) / 2,
                             size.width(), size.height());
        m_hints->raise();
    }
    if (m_subMenu)
        m_subMenu->setGeometry(width() - kSubMenuTrailingPadding - 5, 0, 5, height());
}

void LauncherMenuRow::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(rect()), 8), KitColor::gray(0.2));
}

void LauncherMenuRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void LauncherMenuRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    Q_EMIT hoverChanged(true);
}

void LauncherMenuRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void LauncherMenuRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LauncherMenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
