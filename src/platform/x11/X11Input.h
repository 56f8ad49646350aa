#pragma once

#include "platform/EventMonitors.h"
#include "platform/HotKeys.h"
#include "platform/KeyEvents.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XKeys.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace platform::x11 {

// The user's input on the whole X display, on a connection of its own that the main thread
// reads when the server has something (a socket notifier): XInput2 raw events for the
// global monitors, key presses of the grabbed hot keys, and changes of the active window.
// Synthetic keys go out through XTest on the same connection, so their echo in the raw
// event stream can be recognised: the program's own keys reach the monitors marked with the
// poster's user data, and the modifier presses made around them never reach them at all.
class X11Input final : public QObject, public EventMonitors, public KeyEvents, public HotKeys {
    Q_OBJECT
public:
    // None (with *error set) without an X display, XInput 2 or XTest.
    static std::unique_ptr<X11Input> create(QString* error);
    ~X11Input() override;

    // Where the pointer is, in screen coordinates (y up); given by the platform.
    std::function<QPointF()> pointerLocation;
    // Whether key events may reach global monitors (accessibility trust).
    std::function<bool()> isTrusted;
    // Told of every user input event before the monitors get it.
    std::function<void(const Event&)> userInput;
    // Told of every button press on another application's window, before its event is delivered.
    std::function<void()> pointerPressed;
    // The active window changed (its new id; 0 for none).
    std::function<void(XWindow)> activeWindowChanged;

    // EventMonitors
    std::optional<MonitorToken> addGlobalMonitor(EventMask mask, GlobalHandler handler) override;
    std::optional<MonitorToken> addLocalMonitor(EventMask mask, LocalHandler handler) override;
    void removeMonitor(const MonitorToken& token) override;
    std::optional<quint16> keyCodeOf(const QKeyEvent& event) const override;

    // KeyEvents
    std::optional<KeyboardEvent> createKeyboardEvent(quint16 keyCode, bool keyDown) override;
    bool post(const KeyboardEvent& event, EventTapLocation tap = EventTapLocation::session) override;
    // A posted key has been delivered once its echo has come back on the raw input stream: the
    // server hands the key to the focus window as it makes the echo. What has come back on the
    // connection is read first: the echo may be waiting there unread after the program was held
    // up (a busy machine, a call that waited), and a delivered key would count as lost.
    bool allPostedEventsDelivered() override;

    // HotKeys
    HotKeyRegistration registerHotKey(const KeyCombination& combination, std::function<void()> onKeyDown) override;
    bool unregisterHotKey(HotKeyId id) override;
    QString keyEquivalent(quint16 keyCode) const override;

    // The modifier flags held now, as this connection has seen them.
    ModifierFlags currentModifiers() const;
    // X server time of the user's latest key or button press seen here (a grabbed hot key's
    // press included); 0 before the first one.
    unsigned long lastUserTime() const { return m_lastUserTime; }
    // Whether a key or button event has come in that the monitors have not been handed yet
    // (the user is already past the event being handled).
    bool hasQueuedInput();
    // How many presses of a key or a mouse button, anywhere on the display, the server has
    // sent this connection so far: the ones read and the ones still waiting in its queue (what
    // has reached the socket is read into the queue first, without waiting for more).
    std::uint64_t pressCount();
    // Events the global monitors received (the program's dropped modifier echoes excluded).
    int deliveredEventCount() const { return m_deliveredCount; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit X11Input(std::unique_ptr<XConnection> connection, int xiOpcode);
    void readEvents();
    void scheduleRead();
    void handleRawEvent(void* cookieData, int evtype);
    void handleRawKey(unsigned int xKeyCode, bool press, int sourceDevice, double timestamp);
    // A key event that came through a key grab of this connection in place of its raw event.
    void handleCoreKey(unsigned int xKeyCode, bool press, unsigned long serverTimeMs);
    void handleRawButton(unsigned int button, bool press, double timestamp);
    void flushMotion();
    void deliverGlobal(Event event);
    bool wantsGlobal(EventType type) const;
    bool isGrabbedHotKey(unsigned int xKeyCode, ModifierFlags flags) const;
    static bool isOverOwnWindow();
    // Whether the press or scroll of X server time `timestamp` (seconds) was one on the
    // program's own windows: Qt has delivered it to one of them, or, when Qt has not read it
    // yet, the pointer is over one of them now.
    bool isOwnPointerEvent(double timestamp) const;
    void noteOwnPointerEvent(quint64 serverTimeMs);
    bool postOnMainThread(const KeyboardEvent& event);
    // Hot keys come on this connection, the keys typed into the program's windows on Qt's
    // own: on a busy desktop either may be read first. A hot key pressed after keys aimed at
    // one of the program's windows acts only once Qt has handed those keys to their window
    // (an Esc that hides the launcher, then the shortcut that shows it again).
    void runAfterOwnKeys(const std::shared_ptr<std::function<void()>>& handler);
    bool qtHasDeliveredKeyOf(unsigned long serverTimeMs) const;
    void noteKeyDeliveredByQt(unsigned long serverTimeMs);
    void postHotKeysAfterOwnKeys();
    void runHotKeysAfterOwnKeys();
    void fakeKey(unsigned int xKeyCode, bool press, std::optional<qint64> echoMark);

    struct Monitor {
        quint64 id = 0;
        bool isLocal = false;
        EventMask mask = 0;
        std::shared_ptr<GlobalHandler> global;
        std::shared_ptr<LocalHandler> local;
    };
    // One synthetic key transition whose echo is still to come back.
    struct Echo {
        unsigned int xKeyCode = 0;
        bool press = true;
        std::optional<qint64> mark; // none: the echo is dropped
        qint64 sentAtMs = 0;
    };
    // What a synthetic key-down changed, to undo at its key-up.
    struct Injection {
        QList<unsigned int> pressedModifiers;
        QList<unsigned int> releasedModifiers;
    };
    struct HotKey {
        KeyCombination combination;
        unsigned int xKeyCode = 0;
        unsigned int mask = 0;
        std::shared_ptr<std::function<void()>> handler;
    };

    std::unique_ptr<XConnection> m_connection;
    QSocketNotifier* m_notifier = nullptr;
    int m_xiOpcode = 0;
    int m_xtestKeyboard = -1;
    KeyMap m_keyMap;
    QList<Monitor> m_monitors;
    quint64 m_nextMonitorId = 1;
    bool m_reading = false;
    bool m_readScheduled = false;
    int m_deliveredCount = 0;

    // Input state seen on the raw stream.
    QList<unsigned int> m_heldModifierKeys;
    bool m_capsLock = false;
    unsigned int m_buttons = 0; // bit n: button n is down
    bool m_motionPending = false;
    double m_motionTime = 0;
    // Click counting (our own double-click timing).
    unsigned int m_lastPressButton = 0;
    double m_lastPressTime = -1;
    QPointF m_lastPressLocation;
    qint64 m_clickCount = 0;
    bool m_pressOnOwnWindow = false;
    // X server times of the latest presses and scrolls Qt delivered to the program's windows.
    QList<quint64> m_ownPointerEventTimes;

    QList<Echo> m_echoes;
    std::map<unsigned int, Injection> m_injections; // by X key code
    QElapsedTimer m_clock;

    std::map<HotKeyId, HotKey> m_hotKeys;
    HotKeyId m_nextHotKeyId = 1;
    // Keys pressed as a registered hot key: kept from the global monitors until released.
    QList<unsigned int> m_hotKeysDown;
    unsigned int m_numLockMask = 0;
    unsigned long m_lastUserTime = 0;
    std::uint64_t m_pressesRead = 0;

    // X server time of the latest key press (not a modifier, not a hot key) made while one of
    // the program's windows had Qt's focus, and of the latest key Qt delivered to a window.
    std::optional<unsigned long> m_ownKeyTime;
    std::optional<unsigned long> m_qtKeyTime;
    // Hot key handlers waiting for Qt to deliver the key of m_ownKeyTime, in press order.
    QList<std::shared_ptr<std::function<void()>>> m_hotKeysAfterOwnKeys;
    QTimer* m_ownKeysTimeout = nullptr;
    bool m_hotKeysRunPosted = false;
};

} // namespace platform::x11
