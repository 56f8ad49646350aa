/*
 * Shows and records the key combination of one named global shortcut, painting a 160×24 field at
 * the widget's trailing edge. A click inside the field starts or stops a recording. While
 * recording, a local key monitor from the platform layer receives key-down and key-up events, and
 * handleKey passes key-downs on. handleKey ends the recording, then cancels, clears, or passes the
 * combination to record. record tests the hot key with a throwaway registration before store
 * writes it to ShortcutRegistry. The monitor token in m_monitor is the recording state.
 * stopRecording removes it, and losing focus, hiding and destruction all call stopRecording.
 */
#include "settings/ShortcutRecorder.h"

#include "context/ShortcutManager.h"
#include "platform/Platform.h"
#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int fieldWidth = 160;
constexpr int fieldHeight = 24;
// handleKey accepts a key only when at least one of these three is held, so Shift alone never
// makes a shortcut.
constexpr platform::ModifierFlags holdingModifiers =
    platform::modifier::command | platform::modifier::control | platform::modifier::option;
} // namespace

ShortcutRecorder::ShortcutRecorder(const GlobalShortcutName& name,
                                   std::function<void(const std::optional<GlobalShortcut>&)> onChange,
                                   QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_onChange(std::move(onChange))
{
    // Click focus makes a press on the widget take the focus, so the focusOutEvent that comes
    // later ends the recording. Tab never lands here.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    AppearanceChange::setColor(m_message, QPalette::WindowText, [] { return KitColor::red(); });
    QFont small = m_message->font();
    // Scales the label's font to 85 percent; for example, a 13 pt font becomes 11.05 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_message->setFont(small);
    m_message->hide();
    // The field itself is painted at the trailing edge.
    auto* field = new QWidget(this);
    // Reserves room in the layout for the field that paintEvent draws; the widget itself draws
    // nothing.
    field->setFixedSize(fieldWidth, fieldHeight);
    // Presses pass through this placeholder to the recorder's own mousePressEvent, which checks
    // fieldRect.
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(field, 0, Qt::AlignVCenter);
    // The cross is not in the layout; placeClearButton positions it by hand over the field's right
    // end.
    m_clear = new QToolButton(this);
    m_clear->setText(QStringLiteral("×"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setFixedSize(18, 18);
    connect(m_clear, &QToolButton::clicked, this, [this] { clear(); });
    // The same shortcut may be recorded or cleared in another window (the welcome window's
    // quick start, or another settings page).
    connect(&ShortcutRegistry::shared(), &ShortcutRegistry::shortcutChanged, this, [this](const QString& rawName) {
        // Other names' changes are ignored; a change made by this recorder's own store also lands
        // here and refreshes again.
        if (rawName == m_name.rawValue)
            refresh();
    });
    // Places the cross for the current size before any resize; resizeEvent places it again each
    // time the size changes.
    placeClearButton();
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Removes the key monitor so its callback, which captures this, is not left registered after
    // the widget is gone.
    stopRecording();
}

QSize ShortcutRecorder::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    // Never smaller than the field. For example, a layout hint of 100×30 becomes 160×30.
    return size.expandedTo(QSize(fieldWidth, fieldHeight));
}

QRect ShortcutRecorder::fieldRect() const
{
    // The field is right-aligned and centred vertically. For example, in a 300×30 widget it starts
    // at x 140, y 3.
    return QRect(width() - fieldWidth, (height() - fieldHeight) / 2, fieldWidth, fieldHeight);
}

QString ShortcutRecorder::text(const GlobalShortcut& shortcut)
{
    // Named as everywhere else (the refusal under the field, the tooltips, the tray menu).
    return ShortcutManager::text(shortcut);
}

QString ShortcutRecorder::displayText() const
{
    if (isRecording())
        return QStringLiteral("Type shortcut…");
    const auto shortcut = m_name.recordedShortcut();
    return shortcut ? text(*shortcut) : QStringLiteral("Record Shortcut");
}

QLabel* ShortcutRecorder::messageLabel() const
{
    return m_message;
}

QString ShortcutRecorder::message() const
{
    // Empty when the label is gone, because m_message is a QPointer, or when the label is hidden.
    return !m_message || m_message->isHidden() ? QString() : m_message->text();
}

void ShortcutRecorder::refresh()
{
    // The cross shows only when not recording and a shortcut is stored.
    m_clear->setVisible(!isRecording() && m_name.recordedShortcut().has_value());
    update();
}

void ShortcutRecorder::placeClearButton()
{
    const QRect field = fieldRect();
    // QRect::right is left + width − 1. For the 300×30 example the field spans 140 to 299, so the
    // 18×18 cross goes to x 278 and y 3 + 3 = 6.
    m_clear->move(field.right() - m_clear->width() - 3, field.top() + (field.height() - m_clear->height()) / 2);
}

void ShortcutRecorder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeClearButton();
}

void ShortcutRecorder::paintEvent(QPaintEvent*)
{
    // Only paints: a change of geometry or of a child from here would ask for the next paint.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp.
    const QRectF field = QRectF(fieldRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = Appearances::current() == Appearance::dark;
    painter.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(255, 255, 255));
    painter.setPen(QPen(isRecording() ? NamedColor::themeColor() : KitColor::gray(0.4), isRecording() ? 1.5 : 1));
    painter.drawRoundedRect(field, 6, 6);
    const bool placeholder = isRecording() || !m_name.recordedShortcut();
    painter.setPen(placeholder ? KitColor::secondary() : KitColor::primary());
    // Leaves 22 pixels on the right so the text does not run under the cross.
    painter.drawText(field.adjusted(8, 0, -22, 0), Qt::AlignCenter, displayText());
}

void ShortcutRecorder::mousePressEvent(QMouseEvent* event)
{
    // Presses beside the field, for example on the message label's area, get the default handling
    // and do not toggle.
    if (!fieldRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (isRecording())
        stopRecording();
    else
        startRecording();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    stopRecording();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    stopRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::startRecording()
{
    // A second start would install a second monitor and overwrite the token of the first.
    if (isRecording())
        return;
    setFocus(Qt::MouseFocusReason);
    // Keys go to the recorder only, so the combination does not act in the window as well.
    m_monitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown) | platform::eventMask(platform::EventType::keyUp),
        [this](const platform::Event& event) { return handleKey(event); });
    refresh();
}

void ShortcutRecorder::stopRecording()
{
    if (!m_monitor)
        return;
    // The token is copied and m_monitor is cleared before removal. This makes isRecording false
    // for the refresh below, and a call made during removal returns early.
    const platform::MonitorToken token = *m_monitor;
    m_monitor.reset();
    platform::current().eventMonitors().removeMonitor(token);
    refresh();
}

std::optional<platform::Event> ShortcutRecorder::handleKey(const platform::Event& event)
{
    // Key-ups reach the monitor too but are ignored here.
    if (event.type != platform::EventType::keyDown)
        return std::nullopt;
    // Keeps only the modifier bits in KeyCombination::relevantModifiers.
    const platform::ModifierFlags held = event.modifierFlags & platform::KeyCombination::relevantModifiers;
    // Esc or Delete with a modifier held is not taken as a command; it goes on to be checked as a
    // shortcut.
    if (held == 0 && event.keyCode == platform::keycode::escape) {
        stopRecording();
        return std::nullopt;
    }
    if (held == 0 && (event.keyCode == platform::keycode::deleteKey || event.keyCode == platform::keycode::forwardDelete)) {
        stopRecording();
        clear();
        return std::nullopt;
    }
    // A global shortcut needs a modifier besides Shift, or it would take a key from typing.
    if ((held & holdingModifiers) == 0)
        return std::nullopt;
    // Stops first, so that store's refresh already shows the idle field and the cross.
    stopRecording();
    record(GlobalShortcut{event.keyCode, held});
    return std::nullopt;
}

void ShortcutRecorder::record(const GlobalShortcut& shortcut)
{
    const auto previous = m_name.recordedShortcut();
    // Choosing the shortcut already stored only hides any earlier refusal; nothing is registered
    // or stored again.
    if (previous && previous->combination() == shortcut.combination()) {
        showMessage({});
        return;
    }
    // Try the combination before anything is stored: a refusal leaves the previous hot key
    // registered and working.
    platform::HotKeys& hotKeys = platform::current().hotKeys();
    // The probe uses an empty callback and is removed at once when it succeeds; the real
    // registration happens through the registry.
    const platform::HotKeyRegistration probe = hotKeys.registerHotKey(shortcut.combination(), [] {});
    if (probe.ok()) {
        hotKeys.unregisterHotKey(*probe.id());
    } else if (probe.error() == platform::HotKeyError::takenByOtherProgram
               || probe.error() == platform::HotKeyError::alreadyRegistered) {
        // Nothing is stored and the recording stays stopped; the message names the conflict.
        showMessage(probe.errorMessage());
        return;
    }
    // Without global hot keys on this desktop the choice is still kept for a later session.
    store(shortcut);
}

void ShortcutRecorder::clear()
{
    stopRecording();
    store(std::nullopt);
}

void ShortcutRecorder::store(const std::optional<GlobalShortcut>& shortcut)
{
    // The registry answers with error text; an empty answer hides the message.
    const QString error = ShortcutRegistry::shared().setShortcut(m_name, shortcut);
    showMessage(error);
    refresh();
    // m_onChange runs with the requested value whatever text the registry returned.
    if (m_onChange)
        m_onChange(shortcut);
}

void ShortcutRecorder::showMessage(const QString& message)
{
    if (m_message) {
        m_message->setText(message);
        // The label is visible only while it has text.
        m_message->setVisible(!message.isEmpty());
    }
    refresh();
}
