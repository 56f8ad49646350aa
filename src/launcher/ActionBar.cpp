/*
 * Builds the bar's row: a popup model selector tied to the page's selected-model binding, then a
 * Tab hint, a Navigate hint and a Contexts hint. The popover's open flag lives in a Binding shared
 * with the page. togglePopover flips it and syncPopover pushes it into the selector, while the
 * selector's showingPopoverChanged signal writes it back. The selector's sections are rebuilt from
 * AIModels whenever the provider models change. A local key-down monitor is added on every show
 * and removed on hide and in the destructor, so Tab works only while the bar is on screen.
 */
#include "launcher/ActionBar.h"

#include "data/AIModels.h"
#include "platform/Platform.h"
#include "result/AIModelRow.h"
#include "toolbar/ModelListSections.h"
#include "toolbar/PopupView.h"
#include "ui/ActionButton.h"

#include <QHBoxLayout>
#include <QPointer>

// onModelChanged may be empty; it is checked before each call.
ActionBar::ActionBar(std::function<void(const AIModel&)> onModelChanged, Binding<bool> isShowingPopover,
                     Binding<std::optional<AIModel>> selectedModel, QWidget* parent)
    : QWidget(parent)
    , m_onModelChanged(std::move(onModelChanged))
    , m_isShowingPopover(std::move(isShowingPopover))
    , m_selectedModel(std::move(selectedModel))
{
    setObjectName(QStringLiteral("ActionBar"));
    setFixedHeight(barHeight);

    // The selector reads and writes its selection through the page's selectedModel binding,
    // converting between AIModel and list item on each access; an empty optional means no row is
    // marked.
    FlexibleListView::SelectedItem selection{
        [this]() -> std::optional<ListItem> {
            const std::optional<AIModel> model = m_selectedModel.value();
            if (!model)
                return std::nullopt;
            return ModelListSections::item(*model);
        },
        [this](const std::optional<ListItem>& item) {
            // A cleared list selection writes nullopt back; otherwise the item is turned back into
            // an AIModel with as<AIModel>.
            m_selectedModel.setValue(item ? std::optional<AIModel>(item->as<AIModel>()) : std::nullopt);
        }};
    // The list opens above the bar (Position::top), and the row factory builds a fresh AIModelRow
    // for each item with its selected and hovered state.
    m_selector = new PopupView(
        280, 300, PopupView::Position::top, QStringLiteral("Select Model"),
        ModelListSections::sections(AIModels::shared().providerModels()), selection,
        [this](const ListItem& item) {
            // Picking a row reports the model to the page; the binding itself is written by the
            // selection setter above.
            if (m_onModelChanged)
                m_onModelChanged(item.as<AIModel>());
        },
        [](const ListItem& item, bool selected, bool hovered) -> QWidget* {
            return new AIModelRow(item.as<AIModel>(), selected, hovered);
        });
    m_selector->setObjectName(QStringLiteral("ModelSelector"));
    m_selector->setFixedWidth(selectorWidth);
    // The list follows the model list: it is read again after a sign-in or a refresh.
    connect(&AIModels::shared(), &AIModels::providerModelsChanged, this,
            [this] { m_selector->setSections(ModelListSections::sections(AIModels::shared().providerModels())); });
    // The flag is written only when it differs, so a change that togglePopover already wrote is
    // not written a second time.
    connect(m_selector, &PopupView::showingPopoverChanged, this, [this](bool showing) {
        if (m_isShowingPopover.value() != showing)
            m_isShowingPopover.setValue(showing);
    });

    ActionButton::Options tab;
    tab.keys = {KeyType::text(QStringLiteral("TAB"))};
    tab.shortcut = QKeySequence(Qt::Key_Tab);
    tab.helpText = QStringLiteral("Press TAB to open AI model selection window");
    // Clicking the hint does exactly what the Tab key does in handleKeyDown.
    tab.action = [this] { togglePopover(); };
    m_tabHint = new ActionButton(tab, std::make_shared<ActionButtonStyle>(false));

    ActionButton::Options navigate;
    navigate.title = QStringLiteral("Navigate");
    navigate.keys = {KeyType::text(QStringLiteral("\u2191")), KeyType::text(QStringLiteral("\u2193")),
                     KeyType::text(QStringLiteral("\u2190")), KeyType::text(QStringLiteral("\u2192"))};
    navigate.helpText = QStringLiteral("Navigate instructions with arrow keys");
    m_navigateHint = new ActionButton(navigate, std::make_shared<ActionButtonStyle>(true));

    // Option is the Alt key here; the cap and the help name the key the user presses, as every
    // shortcut is named.
    const QString option = platform::modifierName(platform::modifier::option);
    ActionButton::Options contexts;
    contexts.title = QStringLiteral("Contexts");
    contexts.keys = {KeyType::text(option), KeyType::text(QStringLiteral("\u2190")),
                     KeyType::text(QStringLiteral("\u2192"))};
    // %1 is the same platform name for the option modifier that is shown on the first key cap.
    contexts.helpText = QStringLiteral("Use %1 + arrow keys or number keys to change active context").arg(option);
    m_contextsHint = new ActionButton(contexts, std::make_shared<ActionButtonStyle>(true));

    // Selector and Tab hint sit at the left, Navigate is centred between two equal stretches, and
    // Contexts sits at the right edge, with 20 px side margins.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    row->addWidget(m_selector, 0, Qt::AlignVCenter);
    row->addWidget(m_tabHint, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_navigateHint, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_contextsHint, 0, Qt::AlignVCenter);
}

ActionBar::~ActionBar()
{
    // The monitor must go when the bar is destroyed, so the platform stops holding a callback for
    // it.
    removeEventMonitor();
}

void ActionBar::syncPopover()
{
    // Only pushes the bound flag into the selector; the page calls this after it changes the flag
    // itself.
    m_selector->setShowingPopover(m_isShowingPopover.value());
}

void ActionBar::togglePopover()
{
    // The flag is flipped first and then synced, so the selector follows the new value: false
    // becomes true and the list opens.
    m_isShowingPopover.setValue(!m_isShowingPopover.value());
    syncPopover();
}

std::optional<platform::Event> ActionBar::handleKeyDown(const platform::Event& event)
{
    // Returning nullopt swallows Tab, so the focus never moves; every other event is returned
    // unchanged and goes on to normal handling.
    if (event.specialKey() == platform::SpecialKey::tab) {
        togglePopover();
        return std::nullopt;
    }
    return event;
}

void ActionBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // One monitor per appearance; a stale one is never left behind.
    removeEventMonitor();
    // Any earlier monitor was removed above, so at most one is registered at a time.
    m_eventMonitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown),
        [bar = QPointer<ActionBar>(this)](const platform::Event& event) -> std::optional<platform::Event> {
            if (!bar)
                return event;
            return bar->handleKeyDown(event);
        });
}

void ActionBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden bar stops catching Tab.
    removeEventMonitor();
}

void ActionBar::removeEventMonitor()
{
    // With no monitor this does nothing, so show, hide and the destructor may each call it in any
    // order.
    if (!m_eventMonitor)
        return;
    platform::current().eventMonitors().removeMonitor(*m_eventMonitor);
    // Resetting the token makes hasEventMonitor report false and makes the next call a no-op.
    m_eventMonitor.reset();
}
