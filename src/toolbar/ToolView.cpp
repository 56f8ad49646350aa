/*
 * Builds the toolbar's row of action buttons and keeps it in step with the current selection.
 * evaluate() rebuilds the row only when the selection's editability differs from the last build,
 * adding the two replace buttons for editable text; otherwise it only refreshes tooltips. Target
 * languages live in UserDefaults and are read and written through bindings that refresh the
 * tooltips. Hover over the row and over any button's pop-up list is merged into one flag for the
 * manager, and showing or hiding is reported to it. Explain, Summarize and Translate build a
 * command from the selection and ask the shared manager to open a result; the replace buttons call
 * the injected manager directly.
 */
#include "toolbar/ToolView.h"

#include "accessibility/TextSelectionManager.h"
#include "context/GlobalShortcutName.h"
#include "context/ShortcutManager.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "data/PromptTemplates.h"
#include "toolbar/ToolbarButton.h"
#include "toolbar/ToolbarManager.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>

#include <algorithm>

namespace {

std::optional<QString> storedLanguage(const char* key)
{
    return UserDefaults::standard().string(QString::fromLatin1(key));
}

// The getter reads the defaults on every call, so the list always shows the stored value. The
// setter writes a value, or removes the key for none, then calls `changed`. Example: picking
// "French" stores "French", and the tooltips are rebuilt to read "Translate to French".
Binding<std::optional<QString>> languageBinding(const char* key, std::function<void()> changed)
{
    const QString name = QString::fromLatin1(key);
    return {[name] { return UserDefaults::standard().string(name); },
            [name, changed](const std::optional<QString>& value) {
                if (value)
                    UserDefaults::standard().setString(name, *value);
                else
                    UserDefaults::standard().removeObject(name);
                changed();
            }};
}

// With no selection context at all, the selection counts as not editable.
bool selectionIsEditable()
{
    const std::optional<SelectedTextContext> context = TextSelectionManager::shared().selectedTextContext();
    return context && context->editable;
}

} // namespace

ToolView::ToolView(ToolbarManager& toolbarManager, QWidget* parent) : QWidget(parent), m_toolbarManager(toolbarManager)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The row is exactly one button cell high, so the panel's height does not depend on which
    // buttons are built.
    setFixedHeight(ToolbarButton::cellHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // SetFixedSize pins the widget to its contents' size, so the toolbar's width follows the
    // number of buttons: a non-editable selection gives a narrower row.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Shown again: the replace buttons follow the selection of that moment.
    connect(&toolbarManager, &ToolbarManager::isVisibleChanged, this, [this](bool visible) {
        if (visible)
            evaluate();
    });
    // The first build happens here, so the row already exists before the first showing.
    evaluate();
}

ToolView::~ToolView()
{
    // Going away counts as leaving: the manager must not think the pointer still rests here.
    if (m_isHoveringOnSelf || m_isHoveringOnPopover)
        m_toolbarManager.setIsHoveringOnToolbar(false);
}

std::optional<QString> ToolView::selectedTranslationTargetLanguage()
{
    return storedLanguage(translationLanguageKey);
}

std::optional<QString> ToolView::selectedReplacingTargetLanguage()
{
    return storedLanguage(replacingLanguageKey);
}

// Example: with no recorded shortcut the suffix is empty. With one recorded, the suffix is its
// text in parentheses, appended directly with no space before it.
QString ToolView::shortcutSuffix(const GlobalShortcutName& name)
{
    const std::optional<GlobalShortcut> shortcut = name.recordedShortcut();
    if (!shortcut)
        return {};
    return QStringLiteral("(") + ShortcutManager::text(*shortcut) + QStringLiteral(")");
}

QString ToolView::translateTooltip() const
{
    // With no stored choice this reads "Translate to English". The translate-and-replace tooltip
    // starts the same way, so button("Translate to") can match either one.
    return QStringLiteral("Translate to ") + selectedTranslationTargetLanguage().value_or(QStringLiteral("English"));
}

QString ToolView::translateAndReplaceTooltip() const
{
    return QStringLiteral("Translate to ") + selectedReplacingTargetLanguage().value_or(QStringLiteral("English"))
        + QStringLiteral(" and replace") + shortcutSuffix(GlobalShortcutName::translateAndReplace);
}

void ToolView::evaluate()
{
    // The buttons stay when the same ones are wanted (the common case, and the cheap one on
    // the way to a showing); only the texts that may have changed are read again.
    const bool editable = selectionIsEditable();
    // A row already built for the same editability is kept; only its tooltips are rebuilt, because
    // languages and shortcuts may have changed.
    if (m_buttons && editable == m_builtForEditable) {
        updateTooltips();
        return;
    }
    m_builtForEditable = editable;
    if (m_buttons) {
        // The old row is hidden, which closes its pop-up lists and tooltips through each button's
        // hideEvent. It is deleted later rather than at once, because a handler of one of its
        // buttons may still be running.
        layout()->removeWidget(m_buttons);
        m_buttons->hide();
        m_buttons->deleteLater();
    }
    // The QPointers would only clear when the deferred delete runs, so they are reset now.
    // updateTooltips then never reaches the old buttons, and the replace pointers stay null in a
    // non-editable build.
    m_translateButton = nullptr;
    m_translateAndReplaceButton = nullptr;
    m_proofreadButton = nullptr;
    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // One binding is shared by every button with a list. Writes go through setIsHoveringOnPopover,
    // so the manager always sees the merged flag.
    const auto popoverHover = Binding<bool>{[this] { return m_isHoveringOnPopover; },
                                            [this](const bool& hovering) { setIsHoveringOnPopover(hovering); }};

    // This button has no pop-up binding, and its action emits on the shared manager rather than on
    // m_toolbarManager.
    row->addWidget(new ToolbarButton({.imageName = QStringLiteral("AppIcon_32"),
                                      .tooltip = QStringLiteral("Quorbel"),
                                      .action = [] { Q_EMIT ToolbarManager::shared().showLauncherRequested(); }},
                                     m_buttons));
    auto* divider = new QFrame(m_buttons);
    // A 1-pixel divider as tall as a cell. Its colour is read again whenever the appearance
    // changes.
    divider->setFixedSize(1, ToolbarButton::cellHeight);
    divider->setAutoFillBackground(true);
    AppearanceChange::setColor(divider, QPalette::Window,
                               [] { return AppTheme::shared().selected().colors().divider(); });
    row->addWidget(divider);

    row->addWidget(new ToolbarButton({.imageName = QStringLiteral("book-open-text"),
                                      .tooltip = QStringLiteral("Explain"),
                                      .isHoveringOnPopover = popoverHover,
                                      .action = [this] { explain(); }},
                                     m_buttons));
    row->addWidget(new ToolbarButton({.imageName = QStringLiteral("list"),
                                      .tooltip = QStringLiteral("Summarize"),
                                      .isHoveringOnPopover = popoverHover,
                                      .action = [this] { summarize(); }},
                                     m_buttons));
    // The replace actions capture the manager itself; it checks visibility and runs one replace at
    // a time.
    ToolbarManager* manager = &m_toolbarManager;
    if (editable) {
        m_proofreadButton = new ToolbarButton({.systemName = QStringLiteral("text.magnifyingglass"),
                                               .tooltip = proofreadTooltip(),
                                               .isHoveringOnPopover = popoverHover,
                                               .action = [manager] { manager->proofreadAndReplace(); }},
                                              m_buttons);
        row->addWidget(m_proofreadButton);
    }
    // The choice is stored under translationLanguageKey, separately from the replace button's key,
    // so the two buttons can target different languages.
    m_translateButton = new ToolbarButton({.imageName = QStringLiteral("translate"),
                                      .tooltip = translateTooltip(),
                                      .isHoveringOnPopover = popoverHover,
                                      .subMenus = ToolbarManager::targetLanguages(),
                                      .selectedMenuItem = languageBinding(translationLanguageKey,
                                                                          [this] { updateTooltips(); }),
                                      .action = [this] { translate(); }},
                                     m_buttons);
    row->addWidget(m_translateButton);
    if (editable) {
        m_translateAndReplaceButton = new ToolbarButton({.imageName = QStringLiteral("translate_and_replace"),
                                          .tooltip = translateAndReplaceTooltip(),
                                          .isHoveringOnPopover = popoverHover,
                                          .subMenus = ToolbarManager::targetLanguages(),
                                          .selectedMenuItem = languageBinding(replacingLanguageKey,
                                                                              [this] { updateTooltips(); }),
                                          .action = [manager] { manager->translateAndReplace(); }},
                                         m_buttons);
        row->addWidget(m_translateAndReplaceButton);
    }
    // 8 points of trailing space after the last button.
    row->addSpacing(8);
    layout()->addWidget(m_buttons);
    // The layout is activated and the widget resized now, so the new row's size is known at once
    // rather than on a later pass of the event loop.
    layout()->activate();
    adjustSize();
}

QString ToolView::proofreadTooltip() const
{
    return QStringLiteral("Proofread and replace") + shortcutSuffix(GlobalShortcutName::proofread);
}

// Only the buttons of the current build are touched; in a non-editable build the two replace
// pointers are null.
void ToolView::updateTooltips()
{
    if (m_proofreadButton)
        m_proofreadButton->setTooltip(proofreadTooltip());
    if (m_translateButton)
        m_translateButton->setTooltip(translateTooltip());
    if (m_translateAndReplaceButton)
        m_translateAndReplaceButton->setTooltip(translateAndReplaceTooltip());
}

QList<ToolbarButton*> ToolView::buttons() const
{
    if (!m_buttons)
        return {};
    // Only direct children are returned: the divider is a QFrame and is not included, and each
    // button's own QToolButtons sit one level deeper.
    return m_buttons->findChildren<ToolbarButton*>(Qt::FindDirectChildrenOnly);
}

ToolbarButton* ToolView::button(const QString& tooltipStart) const
{
    for (ToolbarButton* button : buttons()) {
        // A prefix match, returning the first button found. A longer prefix is needed to tell
        // apart buttons whose tooltips begin alike.
        if (button->tooltip().startsWith(tooltipStart))
            return button;
    }
    return nullptr;
}

CommandPtr ToolView::createCommand(const QString& name, PromptTemplate::ID id)
{
    // Unlike the manager's createCommand, an absent or empty selection does not stop the command;
    // the text is passed as none or as it is.
    const std::optional<SelectedTextContext> context = TextSelectionManager::shared().selectedTextContext();
    const std::optional<QString> text = context ? context->text : std::nullopt;
    const QString templateId = PromptTemplate::rawValue(id);
    const QList<PromptTemplate>& templates = PromptTemplates::shared().templates();
    // The template is found by a linear search on its raw id.
    const auto found = std::find_if(templates.begin(), templates.end(),
                                    [&templateId](const PromptTemplate& t) { return t.id == templateId; });
    if (found == templates.end()) {
        QLOG_ERROR(QStringLiteral("template not found for id: ") + templateId);
        return nullptr;
    }
    return Command::make(name, *found, {.data = text});
}

void ToolView::explain()
{
    // When the template is missing, nothing opens; the error has already been logged.
    if (const CommandPtr command = createCommand(QStringLiteral("Explain"), PromptTemplate::ID::explain))
        openResult(command);
}

void ToolView::summarize()
{
    if (const CommandPtr command = createCommand(QStringLiteral("Summarize"), PromptTemplate::ID::summarize))
        openResult(command);
}

// Uses the translation button's stored language, not the replace button's. It falls back to
// "English" and offers the full language list, so the result view can switch languages.
void ToolView::translate()
{
    const CommandPtr command = createCommand(QStringLiteral("Translate"), PromptTemplate::ID::translate);
    if (!command)
        return;
    command->subMenuParamName = QStringLiteral("Language");
    command->subMenus = ToolbarManager::targetLanguages();
    command->selectedSubmenu = selectedTranslationTargetLanguage().value_or(QStringLiteral("English"));
    openResult(command);
}

void ToolView::openResult(const CommandPtr& command)
{
    // The view opens nothing itself; the request is a signal on the shared manager.
    Q_EMIT ToolbarManager::shared().openResultRequested(command);
}

// Repeated values are dropped. A change reports the OR of row and pop-up hover, so leaving the
// list while still over the row keeps the flag true.
void ToolView::setIsHoveringOnPopover(bool hovering)
{
    if (m_isHoveringOnPopover == hovering)
        return;
    m_isHoveringOnPopover = hovering;
    m_toolbarManager.setIsHoveringOnToolbar(m_isHoveringOnSelf || m_isHoveringOnPopover);
}

// Only Enter and Leave update the flag. Example: once a list has recorded its pointer entry, the
// row's Leave still reports hovering as true, because the pop-up half of the OR holds it.
bool ToolView::event(QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_isHoveringOnSelf = event->type() == QEvent::Enter;
        m_toolbarManager.setIsHoveringOnToolbar(m_isHoveringOnSelf || m_isHoveringOnPopover);
    }
    // Every event, including Enter and Leave, still reaches QWidget, so the widget's normal hover
    // handling is kept.
    return QWidget::event(event);
}

void ToolView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_toolbarManager.setIsShowToolView(true);
}

void ToolView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Reporting false also stops the manager's distance timer, so the loading and error views are
    // not hidden by pointer distance.
    m_toolbarManager.setIsShowToolView(false);
}
