/*
 * Builds the Config page for one launcher menu: a material background, a header with a back button
 * and the title, and a scroll area holding a grid with one name cell and one field per template
 * parameter, ending in a Submit button. Each field reads and writes the page's FormViewModel
 * through a per-parameter binding from cellBinding, so the values stay in m_vm. submit validates
 * the required cells. On a failure it sets scrollToID, whose change signal drives scrollToField;
 * on success it builds a Command from the collected arguments and navigates to a Result page.
 * resizeEvent places the background, header and form by hand, because none of them is in a layout.
 */
#include "launcher/CommandConfigView.h"

#include "core/Log.h"
#include "launcher/WrappedCheckBox.h"
#include "launcher/WrappedRadioGroup.h"
#include "launcher/WrappedTextField.h"
#include "llm/Command.h"
#include "platform/Platform.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"
#include "windows/VisualEffectView.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kTopInset = 10;      // the page's own inset above the header
constexpr int kSideInset = 8;      // the form column's left and right inset
constexpr int kColumnSpacing = 20;
constexpr int kRowSpacing = 30;
constexpr int kScrollDurationMs = 350; // the toolkit's default animation

// Works on a copy of the base font; a pixel size keeps the text the same number of pixels tall
// whatever the point-to-pixel ratio.
QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

CommandConfigView::CommandConfigView(LauncherMenu menu, Navigate nav, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_menu(std::move(menu))
    , m_nav(std::move(nav))
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("ConfigPage"));
    // Without a template m_vm stays default and holds no cells; submit then passes validation and
    // stops at the logged error.
    if (m_menu.promptTemplate)
        m_vm = FormViewModel::fromParams(m_menu.promptTemplate->params);

    // Created before the form and header, so it stacks below both siblings.
    m_background = new VisualEffectView({VisualEffectView::Material::sidebar, VisualEffectView::BlendingMode::behindWindow,
                                         VisualEffectView::State::active, false},
                                        this);
    // The form first, the header over it, so the header stays on top of scrolled rows.
    QWidget* form = makeForm();
    // The builders return widgets without a parent; only resizeEvent gives them a position and
    // size.
    form->setParent(this);
    m_header = makeHeader();
    m_header->setParent(this);
    // The back chevron is redrawn on each appearance change as well as on each show.
    AppearanceChange::follow(this, [this] { applyColors(); });

    // Every change of scrollToID, including the reset to nullopt, calls scrollToField, which
    // returns at once for nullopt.
    connect(this, &CommandConfigView::scrollToIDChanged, this, &CommandConfigView::scrollToField);
}

CommandConfigView::~CommandConfigView()
{
    removeEventMonitor();
}

QWidget* CommandConfigView::makeHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("ConfigHeader"));
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    // No title: the chevron icon is set later by applyColors.
    auto* back = new StyledButton(QString(), std::make_shared<BorderlessButtonStyle>());
    back->setObjectName(QStringLiteral("BackButton"));
    back->setIconSize({14, 14});
    back->setToolTip(QStringLiteral("Back"));
    // No focus, so keys never land on the button; the page is left by a click or by Escape.
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    m_backButton = back;
    row->addWidget(back, 0, Qt::AlignVCenter);

    m_titleLabel = new QLabel;
    m_titleLabel->setObjectName(QStringLiteral("ConfigTitle"));
    // Menu titles come from the backend: plain text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setText(m_menu.title);
    m_titleLabel->setFont(pixelFont(font(), 13, QFont::DemiBold));
    row->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return header;
}

QWidget* CommandConfigView::makeForm()
{
    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("ConfigForm"));
    // The content follows the viewport's width, and there is never a horizontal scroll bar.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);

    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    // The Submit row's 30-point inset below it ends the content.
    column->setContentsMargins(16, 24, 16, 30);
    column->setSpacing(36);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kColumnSpacing);
    grid->setVerticalSpacing(kRowSpacing);
    // Names keep their natural width in column 0, and column 1 takes all the extra width.
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // An empty list when there is no template, which leaves the grid with only the Submit row.
    const QList<Param> params = m_menu.promptTemplate ? m_menu.promptTemplate->params : QList<Param>();
    for (const Param& param : params) {
        grid->addWidget(makeNameCell(param), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        QWidget* field = fieldView(param);
        // The object name ties the widget to its parameter's id, in the form made by
        // fieldIdentifier.
        field->setObjectName(fieldIdentifier(param.id));
        // scrollToField finds fields through this map; a repeated id keeps only the last widget.
        m_fields.insert(param.id, field);
        const FieldKind kind = fieldKind(param);
        // Text fields and radio groups fill the column's width; check boxes, pickers and empty
        // placeholders keep their natural size, left-aligned and vertically centred.
        if (kind == FieldKind::textField || kind == FieldKind::radioGroup)
            grid->addWidget(field, row, 1);
        else
            grid->addWidget(field, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }

    // An empty label fills column 0 of the Submit row, so the button lines up with the fields
    // above it.
    grid->addWidget(new QLabel, row, 0);
    auto* submit = new StyledButton(QStringLiteral("Submit"), std::make_shared<MainButtonStyle>());
    submit->setObjectName(QStringLiteral("SubmitButton"));
    submit->setFixedSize(submitWidth, submitHeight);
    // Only a click submits: Return means nothing on this page.
    submit->setFocusPolicy(Qt::NoFocus);
    connect(submit, &QAbstractButton::clicked, this, &CommandConfigView::submit);
    m_submitButton = submit;
    grid->addWidget(submit, row, 1, Qt::AlignLeft | Qt::AlignVCenter);

    column->addLayout(grid);
    // The stretch keeps the grid at the top when the content is shorter than the viewport.
    column->addStretch(1);
    m_scrollArea->setWidget(m_content);
    // The scroll area paints its content's background; the page's material shows through.
    m_content->setAutoFillBackground(false);
    return m_scrollArea;
}

QWidget* CommandConfigView::makeNameCell(const Param& param)
{
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* name = new QLabel;
    name->setTextFormat(Qt::PlainText);
    name->setText(param.name);
    name->setFont(pixelFont(font(), 14, QFont::Normal));
    // The colour is given as a function, so it can be evaluated again for a new appearance.
    AppearanceChange::setColor(name, QPalette::WindowText, [] { return KitColor::secondary(); });
    m_nameLabels.insert(param.id, name);
    row->addWidget(name, 0, Qt::AlignVCenter);
    // Required parameters get a star after the name, kept by id for requiredMarker.
    if (param.required) {
        auto* star = new QLabel(QStringLiteral("*"));
        star->setObjectName(QStringLiteral("RequiredMarker"));
        star->setFont(pixelFont(font(), 12, QFont::Bold));
        AppearanceChange::setColor(star, QPalette::WindowText, [] { return KitColor::red(); });
        star->setContentsMargins(2, 0, 0, 0);
        m_requiredMarkers.insert(param.id, star);
        row->addWidget(star, 0, Qt::AlignVCenter);
    }
    return cell;
}

void CommandConfigView::applyColors()
{
    // Guards against a call made before the header exists.
    if (m_backButton) {
        // Symbols are drawn in the text colour of the appearance.
        m_backButton->setIcon(QIcon(SystemSymbol::pixmap(QStringLiteral("chevron.left"), {14, 14},
                                                         KitColor::primary(), devicePixelRatioF())));
    }
}

void CommandConfigView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    // Example: a 400×300 page puts the header at (0,10) at 400×44 and the form at (8,54) at
    // 384×246; qMax keeps the sizes from going negative on a tiny page.
    m_header->setGeometry(0, kTopInset, width(), headerHeight);
    const int formTop = kTopInset + headerHeight;
    m_scrollArea->setGeometry(kSideInset, formTop, qMax(0, width() - 2 * kSideInset), qMax(0, height() - formTop));
}

QString CommandConfigView::fieldIdentifier(const QUuid& id)
{
    // Example: an id that prints as 1a2b… becomes "form_1A2B…", without braces.
    return QStringLiteral("form_") + id.toString(QUuid::WithoutBraces).toUpper();
}

CommandConfigView::FieldKind CommandConfigView::fieldKind(const Param& param)
{
    // The match is exact and case-sensitive, so "Bool" gets no field.
    if (param.type == QLatin1String("bool"))
        return FieldKind::checkBox;
    if (param.type != QLatin1String("string"))
        return FieldKind::none;
    // A missing enums list and an empty one both count as zero choices, giving a text field; 3
    // choices give a radio group and 101 a picker.
    const qsizetype choices = param.enums ? param.enums->size() : 0;
    if (choices == 0)
        return FieldKind::textField;
    return choices <= maxRadioChoices ? FieldKind::radioGroup : FieldKind::choicePicker;
}

ViewModelBinding CommandConfigView::cellBinding(const QUuid& id)
{
    // The cell is looked up again on each read, and is nullopt when the id has none; writing
    // nullopt removes the cell.
    return {[this, id]() -> std::optional<ViewModel> {
                const auto it = m_vm.items.constFind(id);
                if (it == m_vm.items.cend())
                    return std::nullopt;
                return *it;
            },
            [this, id](const std::optional<ViewModel>& cell) {
                if (cell)
                    m_vm.items.insert(id, *cell);
                else
                    m_vm.items.remove(id);
            }};
}

QWidget* CommandConfigView::fieldView(const Param& param)
{
    switch (fieldKind(param)) {
    case FieldKind::textField:
        return new WrappedTextField(param, cellBinding(param.id));
    case FieldKind::radioGroup:
        return new WrappedRadioGroup(param, cellBinding(param.id));
    case FieldKind::choicePicker:
        return choicePicker(param);
    case FieldKind::checkBox:
        return new WrappedCheckBox(param, cellBinding(param.id));
    case FieldKind::none:
        break;
    }
    // Other types get a zero-size placeholder, so the row keeps its name cell and the id still has
    // an entry in m_fields.
    auto* nothing = new QWidget;
    nothing->setFixedSize(0, 0);
    return nothing;
}

QComboBox* CommandConfigView::choicePicker(const Param& param)
{
    auto* picker = new QComboBox;
    // Empty when enums is unset, which gives a picker with no items.
    const QStringList choices = param.enums.value_or(QStringList());
    picker->addItems(choices);
    // Nothing is chosen at first, and the picker has no label of its own.
    picker->setCurrentIndex(-1);
    picker->setMaxVisibleItems(20);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The choice goes into the parameter's cell, as a radio button's does: otherwise a
    // required parameter with this many choices could never be given.
    const ViewModelBinding vm = cellBinding(param.id);
    // choices is captured by value. With no cell for the id the choice is dropped. An index of -1
    // or one out of range stores an invalid QVariant, which validateParams counts as missing.
    connect(picker, &QComboBox::currentIndexChanged, this, [vm, choices](int index) {
        std::optional<ViewModel> cell = vm.value();
        if (!cell)
            return;
        cell->data = index >= 0 && index < choices.size() ? QVariant(choices.at(index)) : QVariant();
        vm.setValue(cell);
    });
    return picker;
}

CommandConfigView::Validation CommandConfigView::validateParams(const QList<Param>& params,
                                                                const QHash<QUuid, ViewModel>& items)
{
    // With no cells at all there is nothing to check, and the answer is valid.
    if (items.isEmpty())
        return {};
    for (const Param& param : params) {
        if (!param.required)
            continue;
        const auto it = items.constFind(param.id);
        // A required parameter without a cell is skipped rather than failed.
        if (it == items.cend())
            continue;
        const QVariant& data = it->data;
        // Missing means an invalid variant, an empty string or false; an unchecked required check
        // box therefore fails, while a value of any other type passes.
        const bool missing = !data.isValid()
            || (data.typeId() == QMetaType::QString && data.toString().isEmpty())
            || (data.typeId() == QMetaType::Bool && !data.toBool());
        if (missing)
            return {false, param};
    }
    return {};
}

QVariantMap CommandConfigView::collectArgs(const QHash<QUuid, ViewModel>& items)
{
    // Walked in a fixed order, so that when two parameters share a name the same one wins
    // every time (the last in id order).
    QList<QUuid> ids = items.keys();
    std::sort(ids.begin(), ids.end());
    QVariantMap args;
    for (const QUuid& id : std::as_const(ids)) {
        // Every id comes from keys(), so each lookup finds its cell.
        const ViewModel& cell = items[id];
        // A string cell is added even when empty; invalid cells and cells of other types add
        // nothing.
        if (cell.data.typeId() == QMetaType::QString)
            args.insert(cell.key, cell.data.toString());
        else if (cell.data.typeId() == QMetaType::Bool)
            args.insert(cell.key, cell.data.toBool());
    }
    return args;
}

void CommandConfigView::submit()
{
    const QList<Param> params = m_menu.promptTemplate ? m_menu.promptTemplate->params : QList<Param>();
    const Validation check = validateParams(params, m_vm.items);
    if (!check.isValid) {
        // validateParams sets firstInvalidParam whenever isValid is false. An id that is still set
        // from a recent failure is not set again, so no second scroll happens until the reset.
        setScrollToID(check.firstInvalidParam->id);
        return;
    }
    if (!m_menu.promptTemplate) {
        // The home page opens this page only for menus with a template.
        QLOG_ERROR(QStringLiteral("Config page for a menu without a template: ") + m_menu.title);
        return;
    }
    Command::Options options;
    options.subMenuParamName = m_menu.subMenuParamName;
    options.args = collectArgs(m_vm.items);
    // The command gets the menu title, its template, the sub-menu parameter name and the collected
    // arguments.
    const CommandPtr command = Command::make(m_menu.title, *m_menu.promptTemplate, options);
    // With an empty nav the Submit press does nothing more.
    if (m_nav)
        m_nav(Page(Page::ID::Result, command));
}

void CommandConfigView::setScrollToID(std::optional<QUuid> id)
{
    // Setting an equal value emits nothing, which is why scrollToField clears the id after
    // scrollResetMs.
    if (id == m_scrollToID)
        return;
    m_scrollToID = id;
    Q_EMIT scrollToIDChanged();
}

void CommandConfigView::scrollToField()
{
    if (!m_scrollToID)
        return;
    // An id with no field scrolls nothing, but the reset below is still scheduled.
    if (QWidget* target = field(*m_scrollToID)) {
        QScrollBar* bar = m_scrollArea->verticalScrollBar();
        // The field's y inside the content, clamped to the bar's range; a field at y 600 with a
        // maximum of 420 scrolls to 420, the bottom.
        const int top = std::clamp(target->mapTo(m_content, QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
        // A scroll still running is stopped, so two animations never fight over the bar.
        if (m_scrollAnimation)
            m_scrollAnimation->stop();
        if (isVisible()) {
            auto* animation = new QPropertyAnimation(bar, "value", this);
            animation->setDuration(kScrollDurationMs);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            animation->setStartValue(bar->value());
            animation->setEndValue(top);
            m_scrollAnimation = animation;
            // DeleteWhenStopped frees the animation when it ends, and the QPointer then reads
            // null.
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            // Nobody watches a hidden page scroll: it is where it goes at once.
            bar->setValue(top);
        }
    }
    // After 500 ms scrollToID goes back to nullopt; the timer is tied to the page, so it cannot
    // fire after the page is gone.
    QTimer::singleShot(scrollResetMs, this, [this] { setScrollToID(std::nullopt); });
}

std::optional<platform::Event> CommandConfigView::handleKeyDown(const platform::Event& event)
{
    // Only Escape, compared by key code; every other key passes on unchanged.
    if (event.keyCode != platform::keycode::escape)
        return event;
    if (m_onDismiss) {
        // Going back removes this page and its monitor: let the key handling finish first.
        QTimer::singleShot(0, this, [this] {
            if (m_onDismiss)
                m_onDismiss();
        });
    }
    // Escape is swallowed even when there is no onDismiss.
    return std::nullopt;
}

void CommandConfigView::installEventMonitor()
{
    // A second show keeps the single existing monitor.
    if (m_eventMonitor)
        return;
    m_eventMonitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown),
        [page = QPointer<CommandConfigView>(this)](const platform::Event& event) -> std::optional<platform::Event> {
            if (!page)
                return event;
            return page->handleKeyDown(event);
        });
}

void CommandConfigView::removeEventMonitor()
{
    if (!m_eventMonitor)
        return;
    platform::current().eventMonitors().removeMonitor(*m_eventMonitor);
    m_eventMonitor.reset();
}

void CommandConfigView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show installs the key monitor and redraws the chevron for the current appearance.
    installEventMonitor();
    applyColors();
}

void CommandConfigView::hideEvent(QHideEvent* event)
{
    // Covered by the Result page, popped, or the panel went away.
    removeEventMonitor();
    // A scroll under way ends where it was going; nothing animates off screen.
    if (m_scrollAnimation) {
        // The end value is read before stop, because stopping deletes an animation started with
        // DeleteWhenStopped.
        const QVariant end = m_scrollAnimation->endValue();
        m_scrollAnimation->stop();
        m_scrollArea->verticalScrollBar()->setValue(end.toInt());
    }
    // The base handler runs after the monitor and the scroll are settled.
    QWidget::hideEvent(event);
}
