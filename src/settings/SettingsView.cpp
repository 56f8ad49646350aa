/*
 * A settings window with a bar of three checkable tab buttons (General, Account, About) above
 * three pages stacked in one vertical layout, of which only the selected page is visible. The
 * selected tab is stored in user defaults under "selectedSettingsTab" and restored when the view
 * is built or showStoredTab is called. showTab redraws the tab symbols, toggles the pages and
 * fixes the window size to the shown page. Each time the view is shown, its window is registered
 * with WindowManager on the next turn of the event loop.
 */
#include "settings/SettingsView.h"

#include "core/UserDefaults.h"
#include "settings/AccountModel.h"
#include "settings/AccountSettingsView.h"
#include "settings/GeneralSettingsView.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/SystemSymbol.h"
#include "windows/SceneID.h"
#include "windows/WindowManager.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString selectedSettingsTabKey = QStringLiteral("selectedSettingsTab");

struct TabItem {
    const char* label;
    const char* symbol;
};
// The order here is the Tabs raw value, the button id and the index into m_pages, so all three
// must stay in step.
constexpr std::array<TabItem, 3> tabItems{{{"General", "gear"}, {"Account", "person"}, {"About", "info.circle"}}};
} // namespace

std::optional<SettingsView::Tabs> SettingsView::tabFromRawValue(int raw)
{
    // Only 0, 1 and 2 are tabs; for example a stored 5 gives no value.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Tabs>(raw);
}

SettingsView::Tabs SettingsView::storedSelectedSettingsTab()
{
    const auto stored = UserDefaults::standard().integer(selectedSettingsTabKey);
    if (!stored)
        return Tabs::general;
    // An unset key or an out-of-range value both fall back to the General tab.
    return tabFromRawValue(int(*stored)).value_or(Tabs::general);
}

SettingsView::SettingsView(Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_environment(std::move(environment))
{
    setObjectName(WindowManager::settingsWindowID());
    // Closing the window destroys the view and its pages.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 6, 0, 6);
    barLayout->setSpacing(4);
    barLayout->addStretch(1);
    m_group = new QButtonGroup(this);
    // Exclusive, so checking one tab's button unchecks the others.
    m_group->setExclusive(true);
    for (size_t i = 0; i < tabItems.size(); ++i) {
        auto* button = new QToolButton(bar);
        button->setText(QString::fromLatin1(tabItems[i].label));
        button->setIconSize(QSize(22, 22));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setMinimumWidth(64);
        // The button's id is its index, which the idClicked handler turns back into a tab.
        m_group->addButton(button, int(i));
        barLayout->addWidget(button);
        m_buttons[i] = button;
    }
    barLayout->addStretch(1);
    layout->addWidget(bar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    layout->addWidget(line);

    auto* general = new GeneralSettingsView(this);
    // General and Account get a fixed height; the About page keeps its own size hint, so the
    // window height changes with the tab.
    general->setFixedHeight(fixedPageHeight);
    auto* account = new AccountSettingsView(AccountModel::shared(), this);
    account->setFixedHeight(fixedPageHeight);
    auto* about = new AboutView(m_environment.about, this);
    m_pages = {general, account, about};
    for (QWidget* page : m_pages) {
        page->hide();
        layout->addWidget(page);
    }

    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Clicks go through setSelectedSettingsTab, so the choice is stored as well as shown.
        if (const auto tab = tabFromRawValue(id))
            setSelectedSettingsTab(*tab);
    });
    // Shows the stored tab without writing it back.
    showTab(storedSelectedSettingsTab());
    // The tab symbols are drawn in the colours of the appearance.
    AppearanceChange::follow(this, [this] { showTab(m_selected); });
}

SettingsView::~SettingsView() = default;

GeneralSettingsView* SettingsView::generalPage() const
{
    return static_cast<GeneralSettingsView*>(m_pages[0]);
}

AccountSettingsView* SettingsView::accountPage() const
{
    return static_cast<AccountSettingsView*>(m_pages[1]);
}

AboutView* SettingsView::aboutPage() const
{
    return static_cast<AboutView*>(m_pages[2]);
}

void SettingsView::setSelectedSettingsTab(Tabs tab)
{
    // Stored before showing, so showStoredTab on a later view opens the same tab.
    UserDefaults::standard().setValue(selectedSettingsTabKey, static_cast<int>(tab));
    showTab(tab);
}

void SettingsView::showStoredTab()
{
    showTab(storedSelectedSettingsTab());
}

void SettingsView::showTab(Tabs tab)
{
    m_selected = tab;
    const auto index = static_cast<size_t>(tab);
    m_buttons[index]->setChecked(true);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        // Every icon is redrawn: the selected tab in the theme colour and the rest in the
        // secondary colour, at the screen's pixel ratio. This is why an appearance change simply
        // calls showTab again.
        m_buttons[i]->setIcon(QIcon(SystemSymbol::pixmap(QString::fromLatin1(tabItems[i].symbol), QSize(22, 22),
                                                         i == index ? NamedColor::themeColor() : KitColor::secondary(),
                                                         devicePixelRatioF())));
        m_pages[i]->setVisible(i == index);
    }
    setWindowTitle(QString::fromLatin1(tabItems[index].label));
    // The window's height follows the page shown.
    layout()->activate();
    setFixedSize(windowWidth, layout()->sizeHint().height());
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the view is placed in a shown window, that window is entered into the
    // bookkeeping (on the next turn, once the window is really there).
    QPointer<SettingsView> self(this);
    // The registration waits one turn of the event loop, and `self` is checked before it is used.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->registerWindow(self->window());
    });
}

void SettingsView::registerWindow(QWidget* window)
{
    // A null window is ignored and m_window is left as it was.
    if (!window)
        return;
    m_window = window;
    // Runs on every show, so the window is registered again each time the view is shown.
    WindowManager::shared().registerWindow(SceneID::settings, window);
}
