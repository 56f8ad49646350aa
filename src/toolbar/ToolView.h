#pragma once

#include "llm/Command.h"
#include "data/PromptTemplate.h"

#include <QPointer>
#include "toolbar/ToolbarButton.h"
#include <QString>
#include <QWidget>

#include <optional>

class ToolbarButton;
class ToolbarManager;
class GlobalShortcutName;

// The floating toolbar's row of buttons: the application icon (opens the launcher), Explain,
// Summarize, Proofread and replace, Translate and Translate and replace. The two replace
// buttons exist only while the selection can be edited. It tells the manager when the
// pointer is over it or over one of its lists, and whether it is on screen.
class ToolView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* translationLanguageKey = "selectedTranslationTargetLanguage";
    static constexpr const char* replacingLanguageKey = "selectedReplacingTargetLanguage";

    explicit ToolView(ToolbarManager& toolbarManager, QWidget* parent = nullptr);
    ~ToolView() override;

    // A command over the selected text of this moment (none is passed on as it is); none
    // only when no template has that id (logged).
    static CommandPtr createCommand(const QString& name, PromptTemplate::ID id);
    // "(Ctrl+Shift+P)" for a recorded shortcut; empty once the user has cleared it.
    static QString shortcutSuffix(const GlobalShortcutName& name);

    static std::optional<QString> selectedTranslationTargetLanguage();
    static std::optional<QString> selectedReplacingTargetLanguage();

    // The buttons in row order, the application icon first.
    QList<ToolbarButton*> buttons() const;
    // The button with that tooltip text, or none.
    ToolbarButton* button(const QString& tooltipStart) const;

    bool isHoveringOnSelf() const { return m_isHoveringOnSelf; }
    bool isHoveringOnPopover() const { return m_isHoveringOnPopover; }

    // The actions of the buttons.
    void explain();
    void summarize();
    void translate();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void evaluate();
    void updateTooltips();
    void setIsHoveringOnPopover(bool hovering);
    QString proofreadTooltip() const;
    QString translateTooltip() const;
    QString translateAndReplaceTooltip() const;
    static void openResult(const CommandPtr& command);

    ToolbarManager& m_toolbarManager;
    QWidget* m_buttons = nullptr;
    QPointer<ToolbarButton> m_translateButton;
    QPointer<ToolbarButton> m_translateAndReplaceButton;
    QPointer<ToolbarButton> m_proofreadButton;
    bool m_builtForEditable = false;
    bool m_isHoveringOnSelf = false;
    bool m_isHoveringOnPopover = false;
};
