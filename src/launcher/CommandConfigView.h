#pragma once

#include "data/LauncherMenu.h"
#include "launcher/FormViewModel.h"
#include "launcher/Page.h"
#include "platform/EventMonitors.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class VisualEffectView;

// The launcher's Config page: a form with one field per parameter of the menu's template.
// Submit checks the required parameters and, when they are all given, runs the menu's
// command on a Result page pushed over this one; otherwise it scrolls the first missing
// field to the top of the form. Escape or the back button leave the page. The values live
// as long as the page is on the stack, also while a Result page covers it.
class CommandConfigView : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(const Page&)>;

    // The check's answer: valid exactly when no parameter failed.
    struct Validation {
        bool isValid = true;
        std::optional<Param> firstInvalidParam;
    };

    // Which field a parameter gets.
    enum class FieldKind { none, textField, radioGroup, choicePicker, checkBox };

    static constexpr int headerHeight = 44;
    static constexpr int maxRadioChoices = 100;
    static constexpr int submitWidth = 200;
    static constexpr int submitHeight = 36;
    // How long a scroll target stays set, so a later failure on the same field scrolls again.
    static constexpr int scrollResetMs = 500;

    CommandConfigView(LauncherMenu menu, Navigate nav, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~CommandConfigView() override;

    const LauncherMenu& menu() const { return m_menu; }
    const FormViewModel& vm() const { return m_vm; }
    std::optional<QUuid> scrollToID() const { return m_scrollToID; }
    void setScrollToID(std::optional<QUuid> id);

    // The first required parameter, in template order, whose cell holds nothing, an empty
    // text or false. Parameters without a cell are skipped, and so is everything when there
    // are no cells at all.
    static Validation validateParams(const QList<Param>& params, const QHash<QUuid, ViewModel>& items);
    // Name → value of every cell holding a text or a Boolean; empty cells add nothing.
    static QVariantMap collectArgs(const QHash<QUuid, ViewModel>& items);
    // The Submit button's action.
    void submit();
    // The page's key monitor: Escape leaves the page and is swallowed, whatever has the
    // focus; every other key (Return included) passes unchanged.
    std::optional<platform::Event> handleKeyDown(const platform::Event& event);
    // Scrolls the field of the parameter in scrollToID to the top, then clears scrollToID.
    void scrollToField();

    // By exact type: "string" with 1 to 100 choices → radio group, more → choice picker,
    // none → text field; "bool" → check box; any other type → no field.
    static FieldKind fieldKind(const Param& param);
    QWidget* fieldView(const Param& param);
    QComboBox* choicePicker(const Param& param);
    // "form_" + the parameter's id in upper-case text form: the name of its field's cell.
    static QString fieldIdentifier(const QUuid& id);

    // What the page shows, for tests and screenshots.
    QWidget* field(const QUuid& paramID) const { return m_fields.value(paramID); }
    QLabel* nameLabel(const QUuid& paramID) const { return m_nameLabels.value(paramID); }
    QLabel* requiredMarker(const QUuid& paramID) const { return m_requiredMarkers.value(paramID); }
    QAbstractButton* backButton() const { return m_backButton; }
    QAbstractButton* submitButton() const { return m_submitButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    bool hasEventMonitor() const { return m_eventMonitor.has_value(); }

Q_SIGNALS:
    void scrollToIDChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeForm();
    QWidget* makeNameCell(const Param& param);
    ViewModelBinding cellBinding(const QUuid& id);
    void installEventMonitor();
    void removeEventMonitor();
    void applyColors();

    LauncherMenu m_menu;
    Navigate m_nav;
    std::function<void()> m_onDismiss;
    FormViewModel m_vm;
    std::optional<platform::MonitorToken> m_eventMonitor;
    std::optional<QUuid> m_scrollToID;

    VisualEffectView* m_background = nullptr;
    QWidget* m_header = nullptr;
    QAbstractButton* m_backButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_content = nullptr;
    QAbstractButton* m_submitButton = nullptr;
    QHash<QUuid, QWidget*> m_fields;
    QHash<QUuid, QLabel*> m_nameLabels;
    QHash<QUuid, QLabel*> m_requiredMarkers;
    QPointer<QPropertyAnimation> m_scrollAnimation;
};
