#include "accessibility/TextSelectionManager.h"

#include "accessibility/AXUIElement.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <utility>

namespace {

QString attributeName(const char* name)
{
    return QString::fromLatin1(name);
}

// Roles whose elements have no text selection of their own: a simulated Copy there would
// copy whatever the application copies by default, or nothing, and cost 100 ms.
const QStringList& rolesWithoutCopy()
{
    static const QStringList roles = {
        QStringLiteral("AXToolbar"), QStringLiteral("AXDockItem"),   QStringLiteral("AXSplitGroup"),
        QStringLiteral("AXPopUpButton"), QStringLiteral("AXButton"), QStringLiteral("AXMenuBar"),
        QStringLiteral("AXMenuBarItem"), QStringLiteral("AXOutline"), QStringLiteral("AXWindow"),
        QStringLiteral("AXImage"),
    };
    return roles;
}

bool isArrowKey(quint16 keyCode)
{
    using namespace platform::keycode;
    return keyCode == leftArrow || keyCode == rightArrow || keyCode == upArrow || keyCode == downArrow;
}

QString normalizedIdentifier(const QString& identifier)
{
    QString id = identifier.trimmed();
    if (id.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        id.chop(8);
    return id.toCaseFolded();
}

// Text made only of object-replacement characters is a web document's placeholder for its
// paragraphs, read where the selection does not live: nobody selected it.
bool isPlaceholderOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c != QChar(0xFFFC))
            return false;
    }
    return true;
}

bool isOwnProcess(pid_t pid)
{
    return qint64(pid) == QCoreApplication::applicationPid();
}

// The program itself: its launcher, come up over the application the user was in.
bool isOwnApplication(const platform::Element& application)
{
    const platform::AXResult<pid_t> pid = platform::current().accessibility().pid(application);
    return pid.ok() && isOwnProcess(*pid);
}

// The monitored kinds of input, by name, for the log.
QString inputName(const platform::Event& event)
{
    switch (event.type) {
    case platform::EventType::leftMouseDown: return QStringLiteral("a press");
    case platform::EventType::leftMouseUp: return QStringLiteral("a release");
    case platform::EventType::leftMouseDragged: return QStringLiteral("a drag");
    case platform::EventType::keyDown: return QStringLiteral("key %1").arg(event.keyCode);
    case platform::EventType::flagsChanged: return QStringLiteral("a modifier");
    default: return QStringLiteral("event %1").arg(int(event.type));
    }
}

bool isMissing(const std::optional<QString>& text)
{
    return !text || text->isEmpty() || isPlaceholderOnly(*text);
}

// The answer to one question of a background read; a failure when the answer is missing.
const platform::AXResult<platform::Value>& resultAt(const platform::Accessibility::AttributeResults& results,
                                                    qsizetype index)
{
    static const platform::AXResult<platform::Value> missing(platform::AXError::failure);
    return index < results.size() ? results[index] : missing;
}

std::optional<QString> stringOf(const platform::AXResult<platform::Value>& result)
{
    return result.ok() ? result->toString() : std::nullopt;
}

// The citation footer the Books application appends to copied text, Chinese form first.
const QString booksBundleIdentifier = QStringLiteral("com.apple.iBooksX");
const QString booksFooterChinese = QStringLiteral("\n\n摘录来自\n");
const QString booksFooterEnglish = QStringLiteral("\n\nExcerpt From\n");

} // namespace

bool operator==(const SelectedTextContext& a, const SelectedTextContext& b)
{
    // QRectF's own comparison is fuzzy; contexts compare their bounds exactly.
    const auto sameRect = [](const std::optional<QRectF>& x, const std::optional<QRectF>& y) {
        if (x.has_value() != y.has_value())
            return false;
        return !x || (x->x() == y->x() && x->y() == y->y() && x->width() == y->width() && x->height() == y->height());
    };
    return a.text == b.text && sameRect(a.textBounds, b.textBounds) && a.isScrollingUpward == b.isScrollingUpward
        && a.isByMouse == b.isByMouse && a.bundleID == b.bundleID && a.bundleName == b.bundleName
        && a.bundleIcon == b.bundleIcon && a.editable == b.editable && a.editableElement == b.editableElement
        && a.useCommandToInsert == b.useCommandToInsert && a.window == b.window;
}

TextSelectionManager& TextSelectionManager::shared()
{
    static TextSelectionManager* manager = new TextSelectionManager;
    return *manager;
}

TextSelectionManager::TextSelectionManager(QObject* parent)
    : QObject(parent),
      UnSupportedCmdCAppList(defaultTerminalAppList()),
      copyableAppList(defaultPasteAppList()),
      m_copyWait(defaultCopyWait())
{
}

TextSelectionManager::Wait TextSelectionManager::defaultCopyWait()
{
    // A single-shot timer, never a nested event loop: events that arrive meanwhile stay in
    // the queue of the main loop and keep their order.
    return [this](std::chrono::milliseconds interval, std::function<void()> done) {
        QTimer::singleShot(interval, this, std::move(done));
    };
}

TextSelectionManager::~TextSelectionManager() = default;

QStringList TextSelectionManager::defaultPasteAppList()
{
    // Desktop entry ids of the terminal, office suites, browsers and editor that take an
    // answer by a paste rather than by an accessibility write.
    return {
        QStringLiteral("dev.warp.Warp"),                     QStringLiteral("dev.warp.Warp-Stable"),
        QStringLiteral("libreoffice-writer"),                QStringLiteral("org.libreoffice.LibreOffice.writer"),
        QStringLiteral("libreoffice-impress"),               QStringLiteral("org.libreoffice.LibreOffice.impress"),
        QStringLiteral("onlyoffice-desktopeditors"),         QStringLiteral("org.onlyoffice.desktopeditors"),
        QStringLiteral("google-chrome"),                     QStringLiteral("com.google.Chrome"),
        QStringLiteral("chromium"),                          QStringLiteral("chromium-browser"),
        QStringLiteral("org.chromium.Chromium"),             QStringLiteral("firefox"),
        QStringLiteral("firefox-esr"),                       QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("dev.zed.Zed"),
    };
}

QStringList TextSelectionManager::defaultTerminalAppList()
{
    // Desktop entry ids of the common terminal emulators.
    return {
        QStringLiteral("org.gnome.Terminal"),       QStringLiteral("gnome-terminal"),
        QStringLiteral("org.gnome.Console"),        QStringLiteral("org.gnome.Ptyxis"),
        QStringLiteral("app.devsuite.Ptyxis"),      QStringLiteral("org.kde.konsole"),
        QStringLiteral("konsole"),                  QStringLiteral("org.kde.yakuake"),
        QStringLiteral("xfce4-terminal"),           QStringLiteral("org.xfce.terminal"),
        QStringLiteral("mate-terminal"),            QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),                QStringLiteral("org.lxqt.QTerminal"),
        QStringLiteral("io.elementary.terminal"),   QStringLiteral("deepin-terminal"),
        QStringLiteral("com.gexperts.Tilix"),       QStringLiteral("terminator"),
        QStringLiteral("guake"),                    QStringLiteral("tilda"),
        QStringLiteral("kitty"),                    QStringLiteral("Alacritty"),
        QStringLiteral("org.alacritty.Alacritty"),  QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("com.mitchellh.ghostty"),    QStringLiteral("foot"),
        QStringLiteral("footclient"),               QStringLiteral("org.codeberg.dnkl.foot"),
        QStringLiteral("xterm"),                    QStringLiteral("debian-xterm"),
        QStringLiteral("uxterm"),                   QStringLiteral("debian-uxterm"),
        QStringLiteral("rxvt-unicode"),             QStringLiteral("urxvt"),
        QStringLiteral("st"),                       QStringLiteral("sakura"),
        QStringLiteral("terminology"),              QStringLiteral("cool-retro-term"),
        QStringLiteral("com.raggesilver.BlackBox"), QStringLiteral("dev.warp.Warp"),
        QStringLiteral("hyper"),                    QStringLiteral("Eterm"),
    };
}

bool TextSelectionManager::listContains(const QStringList& list, const std::optional<QString>& bundleIdentifier)
{
    const QString wanted = normalizedIdentifier(bundleIdentifier.value_or(QString()));
    for (const QString& entry : list) {
        if (normalizedIdentifier(entry) == wanted)
            return true;
    }
    return false;
}

void TextSelectionManager::setSelectedTextContext(const std::optional<SelectedTextContext>& context)
{
    m_selectedTextContext = context;
    Q_EMIT selectedTextContextChanged(m_selectedTextContext);
}

void TextSelectionManager::setCopyWait(Wait wait)
{
    m_copyWait = wait ? std::move(wait) : defaultCopyWait();
}

void TextSelectionManager::handleEvent(const platform::Event& event, const std::shared_ptr<EventState>& state)
{
    // Only events with a system event behind them can carry the poster's mark; the
    // program's own Copy and Paste key strokes must never count as the user's input.
    if (!event.hasSystemEvent)
        return;
    if (event.sourceUserData == platform::ownEventMarker) {
        // The program's own Paste replaces the selection followed: that change is no news.
        if (event.type == platform::EventType::keyDown && event.keyCode == platform::keycode::v)
            stopFollowingSelection();
        return;
    }
    // While a simulated Copy waits for the application, the user's events wait their turn:
    // they are handled once the read is done, in the order they came (a Shift released
    // meanwhile must still reach the event state).
    // So do they while the application in front is asked for the one before. The window the
    // input went to is taken as it comes, in its order with the hot key's press: by the time
    // the event's turn comes the launcher may be in front.
    QueuedEvent input{event, state, {}, ++m_inputSerial, std::chrono::steady_clock::now()};
    if (event.type != platform::EventType::leftMouseDragged) {
        input.front = FrontWindow::now();
        // A modifier let go after the hot key (Shift still held from the keys that selected)
        // ends those keys: it went where they went, not to the launcher come up meanwhile.
        // An input that comes while no window is in front at all (the window manager handing
        // the focus over) went to the window in front before it.
        const bool handedOver = !input.front.pid
            || (event.type == platform::EventType::flagsChanged && input.front.isOwn());
        if (handedOver && m_lastInputFront)
            input.front = *m_lastInputFront;
        m_lastInputFront = input.front;
        QLOG_DEBUG(QStringLiteral("Input %1 (%2) came with %3 in front")
                       .arg(input.serial)
                       .arg(inputName(event), input.front.name()));
    }
    if (m_isCopying || m_awaitsApplication) {
        m_queuedEvents.append(std::move(input));
        return;
    }
    process(input);
}

TextSelectionManager::FrontWindow TextSelectionManager::FrontWindow::now()
{
    platform::Workspace& workspace = platform::current().workspace();
    FrontWindow front{workspace.frontmostWindow(), workspace.frontmostProcessIdentifier()};
    // No window in front: the window manager is handing the focus over, and keys go where the
    // keyboard focus already is.
    if (!front.pid) {
        if (const std::optional<pid_t> focus = workspace.keyboardFocusProcessIdentifier())
            front = {workspace.keyboardFocusWindow(), focus};
    }
    return front;
}

bool TextSelectionManager::FrontWindow::isOwn() const
{
    return pid && isOwnProcess(*pid);
}

QString TextSelectionManager::FrontWindow::name() const
{
    if (!pid)
        return QStringLiteral("no window");
    return QStringLiteral("window 0x%1 of %2%3")
        .arg(QString::number(window.value_or(0), 16))
        .arg(*pid)
        .arg(isOwn() ? QStringLiteral(" (the program's own)") : QString());
}

std::optional<platform::WindowID> TextSelectionManager::inputWindow(const platform::Event& event,
                                                                    const FrontWindow& atInput)
{
    const bool byPointer = event.type == platform::EventType::leftMouseUp
        || event.type == platform::EventType::leftMouseDown || event.type == platform::EventType::leftMouseDragged;
    if (byPointer) {
        const FrontWindow front = FrontWindow::now();
        if (!front.isOwn())
            return front.window;
    }
    return atInput.isOwn() ? std::nullopt : atInput.window;
}

void TextSelectionManager::handleQueuedEvents()
{
    while (!m_isCopying && !m_awaitsApplication && !m_queuedEvents.isEmpty()) {
        const QueuedEvent next = m_queuedEvents.takeFirst();
        process(next);
    }
}

void TextSelectionManager::process(const QueuedEvent& input)
{
    const platform::Event& event = input.event;
    ++m_handledEventCount;
    // What the user does next is read on its own: the selection before it is followed no longer.
    // A modifier pressed or let go alone changes no selection: until a key or a click comes
    // (Ctrl held for a copy, a second release of a Shift already up, as some input tools
    // send), the browser's later changes are still followed.
    if (event.type != platform::EventType::flagsChanged)
        stopFollowingSelection();

    // The focused application comes from the window manager, which may not have activated the
    // window just pressed on yet: it is asked in the background, and the events that come
    // meanwhile wait their turn (each one's reading depends on those before).
    m_awaitsApplication = true;
    const quint64 read = m_readId;
    platform::Accessibility& accessibility = platform::current().accessibility();
    query(accessibility.systemWideElement(), {Query::valueOf(attributeName(platform::ax::focusedApplication))},
          [this, input, read](const Results& results) {
              // Nobody watches the selection any more (the toolbar paused).
              if (m_readId != read) {
                  m_awaitsApplication = false;
                  handleQueuedEvents();
                  return;
              }
              const platform::AXResult<platform::Value>& front = resultAt(results, 0);
              const std::optional<platform::Element> application = front.ok() ? front->toElement() : std::nullopt;
              const std::optional<platform::WindowID> window = inputWindow(input.event, input.front);
              const auto processed = [this, input, window, read](const std::optional<platform::Element>& application) {
                  m_awaitsApplication = false;
                  if (m_readId == read)
                      processIn(application, window, input);
                  handleQueuedEvents();
              };
              // The program itself in front: its launcher came up after the input (the hot key
              // pressed right after a selection), and the input went to the application whose
              // window was in front then. So did a modifier let go while no application is in
              // front at all: it only ends the keys that went there.
              const bool modifierWithoutFront = !application && input.event.type == platform::EventType::flagsChanged;
              if ((modifierWithoutFront || (application && isOwnApplication(*application))) && input.front.pid
                  && !input.front.isOwn()) {
                  platform::current().accessibility().applicationElementInBackground(*input.front.pid, this, processed);
                  return;
              }
              processed(application);
          });
}

void TextSelectionManager::logPublished(const QueuedEvent& input, const QString& what,
                                        const std::optional<SelectedTextContext>& context)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - input.at);
    QString published = QStringLiteral("no context");
    if (context) {
        published = QStringLiteral("%1, %2 of %3")
                        .arg(context->text ? QStringLiteral("%1 characters").arg(context->text->size())
                                           : QStringLiteral("no text"),
                             context->editable ? QStringLiteral("editable") : QStringLiteral("not editable"),
                             context->bundleID.value_or(QStringLiteral("an unknown application")));
    }
    QLOG_DEBUG(QStringLiteral("Selection context published for input %1 (%2), %3 ms after it: %4; %5")
                   .arg(input.serial)
                   .arg(inputName(input.event))
                   .arg(ms.count())
                   .arg(what, published));
}

void TextSelectionManager::processIn(const std::optional<platform::Element>& application,
                                     std::optional<platform::WindowID> window, const QueuedEvent& input)
{
    const platform::Event& event = input.event;
    EventState& state = *input.state;
    platform::Accessibility& accessibility = platform::current().accessibility();
    if (!application) {
        // A modifier pressed or let go alone changes no selection, wherever it went: the
        // selection made before stays (the hot key's own modifiers, let go while the launcher
        // takes the focus, must not throw it away).
        if (event.type == platform::EventType::flagsChanged) {
            evaluateEvent(event, state);
            QLOG_DEBUG(QStringLiteral("Input %1 (%2): no application in front, the context is left as it is")
                           .arg(input.serial)
                           .arg(inputName(event)));
            return;
        }
        beginRead();
        setSelectedTextContext(std::nullopt);
        logPublished(input, QStringLiteral("no application in front"), std::nullopt);
        return;
    }
    const platform::AXResult<pid_t> pid = accessibility.pid(*application);
    if (!pid.ok())
        return;
    const std::optional<platform::RunningApplication> running = platform::current().workspace().runningApplication(*pid);
    if (!running)
        return;
    if (running->bundleIdentifier == appBundleIdentifier())
        return;
    if (listContains(UnSupportedAppList, running->bundleIdentifier)) {
        beginRead();
        setSelectedTextContext(std::nullopt);
        logPublished(input, QStringLiteral("an application left alone"), std::nullopt);
        return;
    }

    const EventEvaluation evaluation = evaluateEvent(event, state);
    if (evaluation.shouldRead) {
        // Before the read: a change announced while it runs must not be missed either.
        followSelection(*application, *pid, evaluation);
        const quint64 followUp = m_followUp ? m_followUp->id : 0;
        readSelection(*application, window, beginRead(), [this, evaluation, followUp, input](SelectedTextContext context) {
            context.isScrollingUpward = evaluation.isScrollingUpward;
            context.isByMouse = evaluation.isByMouse;
            setSelectedTextContext(context);
            logPublished(input, QStringLiteral("the selection read"), context);
            if (m_followUp && m_followUp->id == followUp) {
                m_followUp->window = context.window;
                // The follow-up time counts from here: a read that waited long (a busy
                // machine, a Copy waited for) leaves the browser's later changes to follow.
                m_followUp->readDone = true;
                m_followUp->started = std::chrono::steady_clock::now();
                if (std::exchange(m_followUp->changedMeanwhile, false))
                    postReadAgain(followUp);
                // An announcement can be lost while the application learns that someone now
                // listens: the selection is also looked at again a little later, once or twice.
                for (const std::chrono::milliseconds after : selectionRecheckTimes) {
                    if (after < selectionFollowUpTime)
                        QTimer::singleShot(after, this, [this, followUp] { readSelectionAgain(followUp); });
                }
            }
        });
        return;
    }
    if (event.type == platform::EventType::leftMouseDown || event.type == platform::EventType::leftMouseDragged
        || evaluation.suppressFocusContext == true)
        return;
    readFocus(*application, beginRead(), [this, application = *application, window, input](const FocusedElement& focused) {
        setSelectedTextContext(focusContext(application, focused, window));
        logPublished(input, QStringLiteral("the focus read"), m_selectedTextContext);
    });
}

TextSelectionManager::Wanted TextSelectionManager::beginRead()
{
    const quint64 read = ++m_readId;
    return [this, read] { return m_readId == read; };
}

void TextSelectionManager::query(const platform::Element& element, const QList<Query>& queries,
                                 std::function<void(const Results&)> done)
{
    ++m_queriesInFlight;
    platform::current().accessibility().queryAttributesInBackground(
        element, queries, this, [this, done = std::move(done)](const Results& results) {
            --m_queriesInFlight;
            done(results);
        });
}

void TextSelectionManager::readFocus(const platform::Element& application, Wanted wanted,
                                     std::function<void(FocusedElement)> done)
{
    query(application, {Query::valueOf(attributeName(platform::ax::focusedUIElement))},
          [this, wanted, done = std::move(done)](const Results& results) {
              if (!wanted())
                  return;
              FocusedElement focus;
              const platform::AXResult<platform::Value>& element = resultAt(results, 0);
              focus.element = element.ok() ? element->toElement() : std::nullopt;
              if (!focus.element) {
                  QLOG_DEBUG(QStringLiteral("The application's focused element could not be read: %1")
                                 .arg(element.ok() ? QStringLiteral("not an element") : platform::toString(element.error())));
                  done(focus);
                  return;
              }
              // Whether it is a password field before anything else: its text is never read.
              query(*focus.element,
                    {Query::valueOf(attributeName(platform::ax::role)), Query::valueOf(attributeName(AXUIElement::subrole)),
                     Query::settableOf(attributeName(platform::ax::value))},
                    [this, wanted, done, focus](const Results& results) mutable {
                        if (!wanted())
                            return;
                        const QString secure = attributeName(AXUIElement::secureTextFieldRole);
                        focus.role = stringOf(resultAt(results, 0));
                        focus.secure = focus.role == secure || stringOf(resultAt(results, 1)) == secure;
                        const platform::AXResult<platform::Value>& settable = resultAt(results, 2);
                        const bool valueSettable = settable.ok() && settable->toBool() == true;
                        const bool textArea = focus.role == attributeName(platform::ax::textAreaRole);
                        if (textArea || !valueSettable || focus.secure) {
                            // A password field's value is its text: that it can be written says enough.
                            focus.editable = textArea || valueSettable;
                            done(focus);
                            return;
                        }
                        // A value that can be written counts once it can be read too.
                        query(*focus.element, {Query::valueOf(attributeName(platform::ax::value))},
                              [wanted, done, focus](const Results& results) mutable {
                                  if (!wanted())
                                      return;
                                  focus.editable = resultAt(results, 0).ok();
                                  done(focus);
                              });
                    });
          });
}

void TextSelectionManager::readSelectedText(
    const platform::Element& focused, Wanted wanted,
    std::function<void(std::optional<QString> text, std::optional<QRectF> bounds)> done)
{
    query(focused, {Query::valueOf(attributeName(platform::ax::selectedText)),
                    Query::valueOf(attributeName(platform::ax::selectedTextRange))},
          [this, focused, wanted, done = std::move(done)](const Results& results) {
              if (!wanted())
                  return;
              const std::optional<QString> text = stringOf(resultAt(results, 0));
              const platform::AXResult<platform::Value> range = resultAt(results, 1);
              const auto withBounds = [this, focused, wanted, range, done](const std::optional<QString>& text) {
                  readSelectedTextBounds(range, focused, wanted,
                                         [text, done](const std::optional<QRectF>& bounds) { done(text, bounds); });
              };
              if (!isMissing(text)) {
                  withBounds(text);
                  return;
              }
              query(focused, {Query::valueOf(attributeName(platform::ax::selectedTextMarkerRange))},
                    [this, focused, wanted, withBounds](const Results& results) {
                        if (!wanted())
                            return;
                        const platform::AXResult<platform::Value>& markerRange = resultAt(results, 0);
                        if (!markerRange.ok()) {
                            withBounds(std::nullopt);
                            return;
                        }
                        query(focused,
                              {Query::parameterizedOf(attributeName(platform::ax::stringForTextMarkerRange), *markerRange)},
                              [wanted, withBounds](const Results& results) {
                                  if (!wanted())
                                      return;
                                  const std::optional<QString> marked = stringOf(resultAt(results, 0));
                                  if (!marked)
                                      QLOG_WARNING(QStringLiteral("failed to get AXStringForTextMarkerRange"));
                                  withBounds(marked);
                              });
                    });
          });
}

void TextSelectionManager::readSelectedTextBounds(const platform::AXResult<platform::Value>& range,
                                                  const platform::Element& focused, Wanted wanted,
                                                  std::function<void(std::optional<QRectF>)> done)
{
    if (!range.ok()) {
        done(std::nullopt);
        return;
    }
    query(focused, {Query::parameterizedOf(attributeName(platform::ax::boundsForRange), *range)},
          [wanted, done = std::move(done)](const Results& results) {
              if (!wanted())
                  return;
              const platform::AXResult<platform::Value>& bounds = resultAt(results, 0);
              const std::optional<QRectF> rect = bounds.ok() && bounds->isGeometry() ? bounds->toRect() : std::nullopt;
              if (!rect || !(rect->width() > 0) || !(rect->height() > 0))
                  done(std::nullopt);
              else
                  done(rect);
          });
}

TextSelectionManager::EventEvaluation TextSelectionManager::evaluateEvent(const platform::Event& event,
                                                                          EventState& state) const
{
    using platform::EventType;
    EventEvaluation result;
    switch (event.type) {
    case EventType::leftMouseDown:
        state.isLeftDown = true;
        state.lastLeftMouseDownTime = event.timestamp;
        state.lastLeftMouseDownLocation = platform::current().screens().mouseLocation();
        result.isByMouse = true;
        break;
    case EventType::leftMouseUp: {
        state.isLeftDown = false;
        const bool dragged = state.lastMouseEventType == EventType::leftMouseDragged
            && event.timestamp - state.lastLeftMouseDownTime > 0.1;
        result.shouldRead = dragged || event.clickCount == 2;
        const QPointF pointer = platform::current().screens().mouseLocation();
        result.isScrollingUpward = state.lastLeftMouseDownLocation && pointer.y() > state.lastLeftMouseDownLocation->y();
        result.isByMouse = true;
        break;
    }
    case EventType::keyDown:
    case EventType::flagsChanged: {
        result.shouldRead = isShiftArrowSelection(event, state) || isSelectAll(event);
        const bool commandC = (event.modifierFlags & platform::modifier::command) && event.keyCode == platform::keycode::c;
        result.suppressFocusContext = commandC || event.type == EventType::flagsChanged;
        break;
    }
    case EventType::leftMouseDragged:
        result.isByMouse = true;
        break;
    default:
        break;
    }
    // A modifier change between the drag and the release makes the release a plain click.
    if (event.type != EventType::keyDown)
        state.lastMouseEventType = event.type;
    return result;
}

bool TextSelectionManager::isShiftArrowSelection(const platform::Event& event, EventState& state)
{
    if (event.type == platform::EventType::flagsChanged) {
        if (event.modifierFlags & platform::modifier::shift) {
            if (!state.isShiftDown) {
                state.isShiftDown = true;
                state.usedArrowKeyWhileShiftDown = false;
            }
            return false;
        }
        if (state.isShiftDown) {
            const bool used = state.usedArrowKeyWhileShiftDown;
            state.isShiftDown = false;
            state.usedArrowKeyWhileShiftDown = false;
            return used;
        }
        return false;
    }
    if (event.type == platform::EventType::keyDown && state.isShiftDown && isArrowKey(event.keyCode))
        state.usedArrowKeyWhileShiftDown = true;
    return false;
}

bool TextSelectionManager::isSelectAll(const platform::Event& event)
{
    const platform::ModifierFlags flags = event.modifierFlags;
    return event.type == platform::EventType::keyDown && event.keyCode == platform::keycode::a
        && (flags & platform::modifier::command) && !(flags & platform::modifier::shift)
        && !(flags & platform::modifier::control);
}

void TextSelectionManager::readSelection(const platform::Element& application,
                                         std::function<void(SelectedTextContext)> done)
{
    const FrontWindow front = FrontWindow::now();
    readSelection(application, front.isOwn() ? std::nullopt : front.window, [] { return true; }, std::move(done));
}

void TextSelectionManager::readSelection(const platform::Element& application, std::optional<platform::WindowID> window,
                                         Wanted wanted, std::function<void(SelectedTextContext)> done)
{
    readFocus(application, wanted, [this, application, window, wanted, done = std::move(done)](const FocusedElement& focus) {
        SelectedTextContext context = focusContext(application, focus, window);
        // A password field's text is never read, by any means; nothing focused has nothing to
        // copy either.
        if (!focus.element || focus.secure) {
            done(context);
            return;
        }
        const platform::Element focused = *focus.element;
        // The bounds are read before a simulated Copy: the user's events that come during its
        // wait are handled once this read is published, in the order they came.
        readSelectedText(focused, wanted, [this, focus, context, wanted, done](const std::optional<QString>& text,
                                                                                const std::optional<QRectF>& bounds) mutable {
            context.textBounds = bounds;
            if (!isMissing(text)) {
                context.text = text;
                done(context);
                return;
            }
            QLOG_DEBUG(QStringLiteral("No selected text through accessibility (focused: %1); the text is copied")
                           .arg(focus.role.value_or(QStringLiteral("no role"))));
            copySelectionViaPasteboard(focus, context.bundleID,
                                       [context, wanted, done](const std::optional<QString>& copied) mutable {
                                           // Nobody watches any more (the monitor went): the
                                           // clipboard is restored all the same, the text dropped.
                                           if (!wanted())
                                               return;
                                           context.text = copied && isPlaceholderOnly(*copied) ? std::nullopt : copied;
                                           done(context);
                                       });
        });
    });
}

void TextSelectionManager::followSelection(const platform::Element& application, pid_t pid,
                                           const EventEvaluation& evaluation)
{
    // Keys typed at once reach a browser's page (another process) one after the other, and
    // the browser's accessibility side learns of each a moment later: the read at the Shift
    // release may get the selection of the first arrow key only. So do a drag's moves: the
    // read at the release may find the caret its press left, or the selection of its first
    // moves only, and a simulated Copy then may find nothing yet either. The browser announces
    // each later change of the selection; until the user's next input, such an announcement
    // reads the selection again, and a changed one is published, also after a read that
    // found none.
    platform::Accessibility& accessibility = platform::current().accessibility();
    const quint64 id = ++m_lastFollowUpId;
    const platform::AXResult<std::shared_ptr<platform::Observer>> created = accessibility.createObserver(
        pid, [this, id](platform::Observer&, const platform::Element&, const QString&, void*) { selectionAnnounced(id); });
    // An application that announces nothing (one without accessibility) is read once, as ever.
    if (!created.ok() || !*created
        || accessibility.addNotification(**created, application, attributeName(platform::ax::selectedTextChanged),
                                         nullptr)
            != platform::AXError::success)
        return;
    FollowUp followUp;
    followUp.id = id;
    followUp.application = application;
    followUp.evaluation = evaluation;
    followUp.observer = *created;
    followUp.started = std::chrono::steady_clock::now();
    m_followUp = std::move(followUp);
}

void TextSelectionManager::stopFollowingSelection()
{
    m_followUp.reset();
}

void TextSelectionManager::selectionAnnounced(quint64 id)
{
    if (!m_followUp || m_followUp->id != id)
        return;
    if (!m_followUp->readDone) {
        m_followUp->changedMeanwhile = true;
        return;
    }
    if (std::chrono::steady_clock::now() - m_followUp->started >= selectionFollowUpTime)
        return;
    postReadAgain(id);
}

void TextSelectionManager::postReadAgain(quint64 id)
{
    // A browser announces each step of a change at once (each arrow key's): the selection is
    // read once, after them all.
    if (std::exchange(m_followUp->readAgainPosted, true))
        return;
    QTimer::singleShot(0, this, [this, id] { readSelectionAgain(id); });
}

void TextSelectionManager::readSelectionAgain(quint64 id)
{
    if (!m_followUp || m_followUp->id != id)
        return;
    m_followUp->readAgainPosted = false;
    // Wanted while the selection is followed and no newer input has been read.
    const Wanted wanted = [this, id, read = m_readId] { return m_followUp && m_followUp->id == id && m_readId == read; };
    query(platform::current().accessibility().systemWideElement(),
          {Query::valueOf(attributeName(platform::ax::focusedApplication))}, [this, wanted](const Results& results) {
              if (!wanted())
                  return;
              const platform::AXResult<platform::Value>& front = resultAt(results, 0);
              const std::optional<platform::Element> application = front.ok() ? front->toElement() : std::nullopt;
              if (!application)
                  return;
              // The launcher come up over the application leaves its selection where it was:
              // a change the application announces now is still the one the user made there.
              if (!isOwnApplication(*application) && *application != m_followUp->application)
                  return;
              readFollowedSelection(m_followUp->application, wanted);
          });
}

void TextSelectionManager::readFollowedSelection(const platform::Element& application, const Wanted& wanted)
{
    readFocus(application, wanted, [this, application, wanted](const FocusedElement& focus) {
        if (!focus.element || focus.secure)
            return;
        // Only what accessibility tells: no simulated Copy without the user's input. A selection
        // that reads as none now is left to the user's next input.
        readSelectedText(*focus.element, wanted, [this, application, focus](const std::optional<QString>& text,
                                                                             const std::optional<QRectF>& bounds) {
            if (isMissing(text))
                return;
            // Under the program's own window, the selection is still in the window it was read in.
            const FrontWindow front = FrontWindow::now();
            SelectedTextContext context =
                focusContext(application, focus, front.isOwn() ? m_followUp->window : front.window);
            context.text = text;
            context.textBounds = bounds;
            context.isScrollingUpward = m_followUp->evaluation.isScrollingUpward;
            context.isByMouse = m_followUp->evaluation.isByMouse;
            if (m_selectedTextContext == context || !sameSelectionPlace(context))
                return;
            setSelectedTextContext(context);
            QLOG_DEBUG(QStringLiteral("Selection context published from a read again of the selection followed: "
                                      "%1 characters")
                           .arg(context.text->size()));
        });
    });
}

bool TextSelectionManager::sameSelectionPlace(const SelectedTextContext& reread) const
{
    // Only the followed selection's text and bounds change: a focus that has moved on (to
    // another element or window, or away from the application as the launcher comes up
    // over it) is no later state of that selection, and the context read at the input stands.
    const std::optional<SelectedTextContext>& read = m_selectedTextContext;
    return read && read->bundleID == reread.bundleID && read->editable == reread.editable
        && read->editableElement == reread.editableElement && read->window == reread.window;
}

SelectedTextContext TextSelectionManager::focusContext(const platform::Element& application,
                                                       const FocusedElement& focused,
                                                       std::optional<platform::WindowID> window) const
{
    SelectedTextContext context;
    const platform::AXResult<pid_t> pid = platform::current().accessibility().pid(application);
    if (pid.ok()) {
        if (const auto running = platform::current().workspace().runningApplication(*pid)) {
            context.bundleName = running->localizedName;
            context.bundleIcon = running->icon;
            context.bundleID = running->bundleIdentifier;
        }
    }
    context.editable = focused.element && focused.editable;
    if (context.editable)
        context.editableElement = focused.element;
    context.useCommandToInsert = context.bundleID && listContains(copyableAppList, context.bundleID);
    context.window = window;
    context.isByMouse = true;
    return context;
}

void TextSelectionManager::copySelectionViaPasteboard(const FocusedElement& focused,
                                                      const std::optional<QString>& bundleIdentifier,
                                                      std::function<void(const std::optional<QString>&)> done)
{
    if (listContains(UnSupportedCmdCAppList, bundleIdentifier) || !focused.element) {
        QLOG_DEBUG(QStringLiteral("No simulated Copy: a terminal, or nothing focused"));
        done(std::nullopt);
        return;
    }
    const std::optional<QString>& role = focused.role;
    if (!role || rolesWithoutCopy().contains(*role) || focused.secure) {
        QLOG_DEBUG(QStringLiteral("No simulated Copy: the focused element has nothing to copy"));
        done(std::nullopt);
        return;
    }

    // From here until the copied text is taken, the user's events wait their turn.
    m_isCopying = true;
    const auto finish = [this, done = std::move(done)](const std::optional<QString>& copied) {
        m_isCopying = false;
        done(copied);
        handleQueuedEvents();
    };
    // Every format, not only the text: the user's clipboard may hold an image or files, and the
    // simulated Copy must leave it as it found it. Its owner is another application, asked off
    // the main thread; the Copy goes out once the answer is in, and only if the whole clipboard
    // could be saved: what its owner did not give would be lost with the Copy.
    platform::current().pasteboard().snapshotInBackground(
        this, [this, bundleIdentifier, finish](const platform::PasteboardContents& saved, bool whole) {
            if (!whole) {
                QLOG_DEBUG(QStringLiteral("No simulated Copy: the clipboard could not be saved whole"));
                finish(std::nullopt);
                return;
            }
            // The key stroke goes to the window that holds the keyboard focus when it is posted,
            // which may have changed while the clipboard was saved: the hot key brings the
            // launcher up over the application, and a Ctrl+C there would copy in the program
            // itself. The application's selection is then left unread.
            const std::optional<pid_t> focus = platform::current().workspace().keyboardFocusProcessIdentifier();
            if (focus && isOwnProcess(*focus)) {
                QLOG_INFO(QStringLiteral("No simulated Copy: a window of the program holds the keyboard focus, "
                                         "the selection is left unread"));
                finish(std::nullopt);
                return;
            }
            platform::Pasteboard& pasteboard = platform::current().pasteboard();
            const qint64 changeCount = pasteboard.changeCount();

            platform::KeyEvents& keys = platform::current().keyEvents();
            if (std::optional<platform::KeyboardEvent> down = keys.createKeyboardEvent(platform::keycode::c, true)) {
                down->flags = platform::modifier::command;
                down->sourceUserData = platform::ownEventMarker;
                keys.post(*down, platform::EventTapLocation::session);
                if (std::optional<platform::KeyboardEvent> up = keys.createKeyboardEvent(platform::keycode::c, false)) {
                    up->flags = platform::modifier::command;
                    keys.post(*up, platform::EventTapLocation::session);
                }
            }

            m_copyWait(copyWaitInterval, [this, saved, changeCount, bundleIdentifier, finish] {
                platform::Pasteboard& pasteboard = platform::current().pasteboard();
                if (pasteboard.changeCount() == changeCount) {
                    QLOG_DEBUG(QStringLiteral("The simulated Copy put nothing on the clipboard within %1 ms")
                                   .arg(copyWaitInterval.count()));
                    finish(std::nullopt); // nothing was copied: the clipboard is as it was
                    return;
                }
                // The application that has just taken the clipboard answers in the background
                // too; an owner that never answers gives no text once the read's time runs out.
                pasteboard.readTextInBackground(
                    this, [saved, bundleIdentifier, finish](const platform::PasteboardText& copied) {
                        platform::current().pasteboard().restore(saved);
                        const std::optional<QString> text = copiedText(copied, bundleIdentifier);
                        if (!text)
                            QLOG_DEBUG(QStringLiteral("The simulated Copy gave no text"));
                        finish(text);
                    });
            });
        });
}

std::optional<QString> TextSelectionManager::copiedText(const platform::PasteboardText& copied,
                                                        const std::optional<QString>& bundleIdentifier)
{
    // A password manager's secret is never taken for the selection.
    if (!copied.string || copied.holdsSecret)
        return std::nullopt;
    const QString& text = *copied.string;
    if (bundleIdentifier == booksBundleIdentifier) {
        std::optional<qsizetype> footer = TextSearch::lastOccurrence(text, booksFooterChinese);
        if (!footer)
            footer = TextSearch::lastOccurrence(text, booksFooterEnglish);
        if (footer)
            return text.left(*footer);
    }
    return text;
}

void TextSelectionManager::installSelectionMonitor()
{
    removeSelectionMonitor();
    ++m_monitorChanges;
    auto state = std::make_shared<EventState>();
    observer = platform::current().eventMonitors().addGlobalMonitor(
        monitorMask, [this, state](const platform::Event& event) { handleEvent(event, state); });
}

void TextSelectionManager::installSelectionMonitorWhenTrusted()
{
    platform::Accessibility& accessibility = platform::current().accessibility();
    if (accessibility.isProcessTrusted(false)) {
        installSelectionMonitor();
        return;
    }
    // The desktop's answer may take long (its accessibility service is another process): the
    // main thread goes on meanwhile, and the user may pause or resume before it comes.
    const quint64 request = ++m_monitorChanges;
    accessibility.askProcessTrusted(true, this, [this, request](bool trusted) {
        if (trusted && request == m_monitorChanges)
            installSelectionMonitor();
    });
}

void TextSelectionManager::removeSelectionMonitor()
{
    ++m_monitorChanges;
    // A read still waiting for its application is of no use once nobody watches, nor are the
    // events waiting for their turn behind it.
    beginRead();
    m_queuedEvents.clear();
    stopFollowingSelection();
    if (!observer)
        return;
    platform::current().eventMonitors().removeMonitor(*observer);
    observer.reset();
}

namespace TextSearch {

std::optional<qsizetype> lastOccurrence(const QString& text, const QString& substring)
{
    if (substring.isEmpty() || text.size() < substring.size())
        return std::nullopt;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    const auto atBoundary = [&boundaries, &text](qsizetype position) {
        if (position == 0 || position == text.size())
            return true;
        boundaries.setPosition(position);
        return boundaries.isAtBoundary();
    };
    std::optional<qsizetype> last;
    qsizetype from = 0;
    while (true) {
        const qsizetype found = text.indexOf(substring, from);
        if (found < 0)
            break;
        if (atBoundary(found) && atBoundary(found + substring.size())) {
            last = found;
            from = found + substring.size();
        } else {
            from = found + 1;
        }
    }
    return last;
}

QString prefixOfCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++taken;
    }
    return text.left(position);
}

} // namespace TextSearch
