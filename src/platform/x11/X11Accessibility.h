#pragma once

#include "platform/Accessibility.h"
#include "platform/Events.h"
#include "platform/x11/KnownApplications.h"
#include "platform/x11/XConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiText AtspiText;
typedef struct DBusConnection DBusConnection;

namespace platform::x11 {

class AtspiBackgroundReader;
class PrimarySelectionReader;
class X11Screens;
class X11Workspace;
class X11Observer;

// Accessibility through AT-SPI. Elements of applications that speak AT-SPI are its
// accessible objects; the focused one is kept by a tracker listening to focus events (and
// searched for when none was heard). Applications without AT-SPI (xterm and friends) get
// stand-in elements: the application and its window, whose selected text is the X PRIMARY
// selection when one of that window's own widgets owns it.
// Trust means the desktop's accessibility support is on (org.a11y.Status IsEnabled, held by
// the accessibility bus launcher, another process); the prompting check turns it on and tells
// the user so. Both are asked of the launcher in the background only.
class X11Accessibility final : public Accessibility {
    Q_OBJECT
public:
    X11Accessibility(XConnection& connection, X11Workspace& workspace, X11Screens& screens);
    ~X11Accessibility() override;

    bool isProcessTrusted(bool prompt) override;
    void askProcessTrusted(bool prompt, QObject* context, std::function<void(bool trusted)> done) override;
    Element systemWideElement() override;
    Element applicationElement(pid_t pid) override;
    void applicationElementInBackground(pid_t pid, QObject* context,
                                        std::function<void(const Element& application)> done) override;
    AXError setAttributeValue(const Element& element, const QString& attribute, const Value& value) override;
    AXResult<pid_t> pid(const Element& element) override;
    AXResult<std::shared_ptr<Observer>> createObserver(pid_t pid, ObserverCallback callback) override;
    AXError addNotification(Observer& observer, const Element& element, const QString& notification,
                            void* context) override;
    AXError removeNotification(Observer& observer, const Element& element, const QString& notification) override;
    void copyAttributeValuesInBackground(const Element& element, const QStringList& attributes, QObject* context,
                                         std::function<void(const AttributeResults& results)> done) override;
    void queryAttributesInBackground(const Element& element, const QList<AttributeQuery>& queries, QObject* context,
                                     std::function<void(const AttributeResults& results)> done) override;
    void setAttributeValueInBackground(const Element& element, const QString& attribute, const Value& value,
                                       QObject* context, std::function<void(AXError error)> done) override;

    // Whether the AT-SPI bus could be reached at start.
    bool hasService() const { return m_started; }
    // The last trust answer (false until the first one). The desktop announces each change of
    // its switch, which is taken in at once; an answer older than two seconds is also asked
    // again, in the background (this is asked at every input and every read: a round trip here
    // would hold up the first key or selection after every pause).
    bool trusted();
    // How long an answer is given without asking again (two seconds). Tests that must tell the
    // desktop's announcement from the question asked again set it far apart from their waits.
    void setTrustKeptForTesting(int ms) { m_trustKeptMs = ms; }
    // How many answers have been taken in so far, announced or asked.
    quint64 trustAnswersForTesting() const { return m_trustSerial; }
    // What one user input means for the answers an application gives after it.
    struct InputMeaning {
        // False for a modifier key pressed or let go, which changes nothing an application shows.
        bool changesContent = true;
        // The application holds a selection after it: the release of a double click or of a
        // drag, or Shift let go after arrow keys were typed while it was held.
        bool selects = false;
        friend bool operator==(const InputMeaning&, const InputMeaning&) = default;
    };
    // Follows the keyboard from one input to the next (Shift held, arrow keys typed meanwhile).
    class InputMeanings {
    public:
        InputMeaning of(const Event& event);

    private:
        bool m_shiftDown = false;
        bool m_arrowWhileShiftDown = false;
        bool m_draggedWhileDown = false; // the left button moved since it went down
    };
    // Called by the input reader for every user input event it hands to the monitors.
    void noteUserInput(const Event& event);
    // How long after an input a browser is given to catch up, when its answer is stale.
    static constexpr int settleAfterInputMs = 250;
    // Whether user input is waiting behind the one being handled; given by the platform.
    std::function<bool()> inputQueued;
    // Called by the input reader for a button press on another application's window.
    void notePointerPress();
    // Called by the input reader when the window manager has changed the active window.
    void activeWindowChanged();
    // How long the window manager is given to activate the window a press landed on.
    static constexpr int activationAfterPressMs = 1000;
    void setActivationAfterPressForTesting(int ms) { m_activationAfterPressMs = ms; }
    // How long the window manager is given to name the next active window, when none is
    // active and the input focus is in no application's window.
    static constexpr int frontHandOverMs = 300;
    void setFrontHandOverForTesting(int ms) { m_frontHandOverMs = ms; }

    // The accessibility role names of an AT-SPI role (with its multi-line state).
    static QString roleName(int atspiRole, bool multiLine);

    // A browser's answer to a read: its focused element (the one holding the selection) and
    // the selection there (start equals end at a caret; -1 when it has none), with the input
    // it was read after.
    struct BrowserAnswer {
        QString path;
        qint64 start = -1;
        qint64 end = -1;
        quint64 inputSerial = 0;
        bool sameAs(const BrowserAnswer& other) const
        {
            return path == other.path && start == other.start && end == other.end;
        }
    };
    // Whether a browser's answer read after an input may be from before it: `last` is the
    // answer read before (if any), `inputSelects` says the input leaves a selection (see
    // InputMeaning::selects).
    static bool isStale(const std::optional<BrowserAnswer>& last, const BrowserAnswer& answer, bool inputSelects);
    // How often a browser whose answer is stale is asked again, within the settling time.
    static constexpr int askAgainAfterMs = 10;

    // Every application event taken in so far, and the notifications handed to the main loop
    // that have not been delivered yet: what is left to do once the applications are quiet.
    quint64 eventsHeard() const { return m_eventsHeard; }
    int pendingNotifications() const { return m_pendingNotifications; }

private Q_SLOTS:
    void accessibilityStatusChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void setTrusted(bool trusted);
    // Asks the launcher for its switch again, unless a question is already on its way.
    void askTrustInBackground();
    // Asks the launcher for its switch and takes the answer in; `then` is told whether the
    // launcher answered.
    void readSwitchInBackground(std::function<void(bool answered)> then);
    // Turns the switch on, reads it back and tells the user when it was turned on; the
    // outcome goes to every question waiting in m_turnOnWaiters.
    void turnOnInBackground();
    static void onEvent(AtspiEvent* event, void* self);
    void handleEvent(AtspiEvent* event);
    // Selection changes of an application without AT-SPI: its taking of PRIMARY.
    AXError watchPrimaryOf(X11Observer& observer, const Element& element, void* context);
    void primaryTaken(pid_t pid);
    pid_t pidOfAccessible(AtspiAccessible* accessible);
    AtspiAccessible* atspiApplication(pid_t pid); // not referenced
    Element wrap(AtspiAccessible* accessible);
    // Whether a press landed on an application's window the window manager has not activated
    // yet, within its time: until then the active window is still the one focused before.
    bool awaitsActivation();
    // Answers the reads of the application in front that waited for the activation.
    void answerReadsOfFront();
    void startActivationTimer();
    // Reads of the system-wide element; "AXFocusedUIElement" is asked of the application in
    // the background.
    // With no window active, the read may wait for the window manager to name one
    // (`mayWait`), up to m_frontHandOverMs.
    void readSystemWide(const QList<AttributeQuery>& queries, const std::function<void(const AttributeResults&)>& answer,
                        bool mayWait = true);
    // Answers the reads of the application in front that waited for an active window.
    void answerReadsAwaitingFront();
    // The reads of the system-wide element, with the application in front (or the error
    // reading it gave).
    void answerSystemWide(const QList<AttributeQuery>& queries, const AXResult<Value>& front,
                          const std::function<void(const AttributeResults&)>& answer);
    // applicationElement without waiting for the registry (another process): at once when the
    // application is known, else after the background reader has asked the registry for its
    // applications; the same element either way.
    void applicationInBackground(pid_t pid, std::function<void(const Element& application)> done);
    AXResult<Value> standInAttribute(const Element& element, const QString& attribute);
    AXError writeText(AtspiAccessible* accessible, const QString& attribute, const Value& value);
    // Whether the text reads `expected`, now or within writeConfirmationMs.
    static bool showsText(AtspiText* text, const QString& expected);
    static constexpr int writeConfirmationMs = 400;
    // How often, and how far apart, a selection's boxes are asked again when it has none yet.
    static constexpr int boxRetries = 20;
    static constexpr int boxRetryIntervalMs = 10;

    XConnection& m_connection;
    X11Workspace& m_workspace;
    X11Screens& m_screens;
    bool m_started = false;
    bool m_trusted = false;
    QElapsedTimer m_trustAge;
    int m_trustKeptMs = 2000;
    bool m_trustAsked = false;  // a background question is on its way
    bool m_turningOn = false;   // the switch is being turned on
    QList<std::function<void(bool trusted)>> m_turnOnWaiters;
    quint64 m_trustSerial = 0;  // counts answers taken in; an older question's answer is dropped
    AtspiEventListener* m_listener = nullptr;
    QHash<QString, pid_t> m_pidByBus;
    KnownApplications<std::shared_ptr<AtspiAccessible>> m_applications;
    QHash<QString, AtspiAccessible*> m_focusedByBus; // referenced
    QList<std::weak_ptr<X11Observer>> m_observers;
    QElapsedTimer m_inputClock;                   // since the last user input
    QSet<QString> m_busesHeardSinceInput;         // applications that sent events since
    quint64 m_eventsHeard = 0;                    // every event heard, counted
    quint64 m_readEpoch = 0;                      // moves at every input, event heard and write
    int m_pendingNotifications = 0;               // handed to the main loop, not yet delivered
    quint64 m_contentInputSerial = 0;             // counts inputs that may change what is shown
    InputMeanings m_inputMeanings;
    bool m_inputSelects = false;                  // the last input leaves a selection
    bool m_inputSelectsByKeys = false;            // ... made by keys typed while Shift was held
    QHash<QString, BrowserAnswer> m_lastAnswerByBus; // each browser's last answer
    QElapsedTimer m_pressClock;                   // since the last button press
    XWindow m_pressedTopLevel = 0;                // the window it landed on, until it is active
    int m_activationAfterPressMs = activationAfterPressMs;
    // Reads of the application in front waiting for the window manager to activate the window
    // pressed on; answered at that change, or when its time is out.
    struct FrontRead {
        QList<AttributeQuery> queries;
        std::function<void(const AttributeResults&)> answer;
    };
    QList<FrontRead> m_readsAwaitingActivation;
    QTimer* m_activationTimer = nullptr;
    // Reads of the application in front made while no window was active; answered when the
    // window manager names one, or when m_frontHandOverMs is out.
    QList<FrontRead> m_readsAwaitingFront;
    QTimer* m_frontTimer = nullptr;
    int m_frontHandOverMs = frontHandOverMs;
    std::unique_ptr<AtspiBackgroundReader> m_reader; // reads that must not hold up the main thread
    std::unique_ptr<PrimarySelectionReader> m_primaryReader; // the selections of applications without AT-SPI
};

} // namespace platform::x11
