// The reader of accessible objects that works beside the main thread, against applications on a
// real bus that answer only when the test lets them: the main thread keeps turning while an
// application sits on a call, one that stops answering is not waited for again and again, and
// nothing the caller hands in is let go of on the reader's thread. Needs a session bus: run
// inside the private desktop session (ctest's e2e.x11_accessibility_events does); skipped
// where there is none.
#ifdef QUORBEL_HAVE_X11

#include "platform/x11/AtspiBackgroundReader.h"
#include "support/Eventually.h"
#include "support/MainLoopPauses.h"
#include "support/PrivateBusConnection.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using platform::AXError;
using platform::x11::AccessibleAddress;
using platform::x11::AtspiBackgroundReader;

namespace {

const char* const textPath = "/org/a11y/atspi/accessible/text";
const char* const rootPath = "/org/a11y/atspi/accessible/root";

// An application with one editable text object (and, at its root, a number of windows), served
// by hand: a call waits until the test serves the application's connection. Offsets are in
// characters, as AT-SPI counts them.
class TextApplication {
public:
    explicit TextApplication(const char* address)
    {
        m_connection = openPrivateBusConnection(address);
    }
    ~TextApplication()
    {
        if (!m_connection)
            return;
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
    bool connected() const { return m_connection != nullptr; }
    QString name() const { return QString::fromLatin1(dbus_bus_get_unique_name(m_connection)); }

    // Whether a call has come in that is not answered yet.
    bool callWaiting()
    {
        dbus_connection_read_write(m_connection, 0);
        return dbus_connection_get_dispatch_status(m_connection) == DBUS_DISPATCH_DATA_REMAINS;
    }
    // Answers every call that came in; calls on the windows are read and left unanswered when
    // `windowsAnswer` is false.
    void serve()
    {
        dbus_connection_read_write(m_connection, 0);
        while (DBusMessage* message = dbus_connection_pop_message(m_connection)) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL)
                answer(message);
            dbus_message_unref(message);
        }
        dbus_connection_flush(m_connection);
    }

    QList<uint> text; // characters
    int selectionStart = 0;
    int selectionEnd = 0;
    int caret = 0;
    bool takesEdits = true;  // false: edits are answered as done and change nothing
    // false: a selection asked for is answered as done and not made (yet), as a busy browser's
    // page, another process, makes it some time after
    bool takesSelections = true;
    QByteArray toolkit = "GTK"; // "Gecko" for a browser
    int windows = 0;
    int activeWindow = -1;            // the window with the active state
    QList<QByteArray> windowChildren; // the objects in each window
    QSet<QByteArray> focused{textPath}; // the objects with the focused state
    QList<QByteArray> childrenAsked;  // the objects whose children were asked, in order
    bool windowsAnswer = true;
    int windowCalls = 0;
    QMap<QByteArray, int> asked; // the calls answered, by member

    QString textString() const { return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()), text.size()); }
    void setText(const QString& value)
    {
        text.clear();
        for (const char32_t c : value.toUcs4())
            text.append(uint(c));
    }

private:
    void answer(DBusMessage* call)
    {
        const QByteArray path = dbus_message_get_path(call);
        const QByteArray member = dbus_message_get_member(call);
        if (path.startsWith("/org/a11y/atspi/accessible/window")) {
            ++windowCalls;
            if (!windowsAnswer)
                return;
        }
        ++asked[member];
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter iter;
        dbus_message_iter_init_append(reply, &iter);
        const auto appendBool = [&iter](bool value) {
            const dbus_bool_t b = value;
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &b);
        };
        const auto appendInt = [&iter](int value) {
            const dbus_int32_t i = value;
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &i);
        };
        const auto ints = [call](int count, int* out) {
            DBusMessageIter args;
            dbus_message_iter_init(call, &args);
            for (int i = 0; i < count; ++i) {
                dbus_int32_t value = 0;
                if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32)
                    dbus_message_iter_get_basic(&args, &value);
                out[i] = value;
                dbus_message_iter_next(&args);
            }
        };
        if (member == "GetState") {
            const bool window = path.startsWith("/org/a11y/atspi/accessible/window");
            dbus_uint32_t words[2] = {0, 0};
            for (const AtspiStateType state : {ATSPI_STATE_SHOWING, ATSPI_STATE_MULTI_LINE, ATSPI_STATE_EDITABLE})
                words[state / 32] |= 1u << (state % 32);
            if (focused.contains(path))
                words[ATSPI_STATE_FOCUSED / 32] |= 1u << (ATSPI_STATE_FOCUSED % 32);
            if (window) {
                words[0] = 1u << ATSPI_STATE_SHOWING;
                if (path == "/org/a11y/atspi/accessible/window" + QByteArray::number(activeWindow))
                    words[0] |= 1u << ATSPI_STATE_ACTIVE;
            }
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "u", &array);
            for (const dbus_uint32_t word : words)
                dbus_message_iter_append_basic(&array, DBUS_TYPE_UINT32, &word);
            dbus_message_iter_close_container(&iter, &array);
        } else if (member == "GetRole") {
            const dbus_uint32_t role = ATSPI_ROLE_TEXT;
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &role);
        } else if (member == "GetInterfaces") {
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &array);
            for (const char* name : {"org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "org.a11y.atspi.EditableText"})
                dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &name);
            dbus_message_iter_close_container(&iter, &array);
        } else if (member == "GetChildren") {
            childrenAsked.append(path);
            // The root's children are the windows; each window holds the objects of
            // `windowChildren`, which hold none.
            QList<QByteArray> children;
            if (path == rootPath) {
                for (int n = 0; n < windows; ++n)
                    children.append("/org/a11y/atspi/accessible/window" + QByteArray::number(n));
            } else if (path.startsWith("/org/a11y/atspi/accessible/window")) {
                children = windowChildren;
            }
            DBusMessageIter array;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "(so)", &array);
            for (const QByteArray& child : std::as_const(children)) {
                DBusMessageIter reference;
                const char* bus = "";
                const char* childPath = child.constData();
                dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &reference);
                dbus_message_iter_append_basic(&reference, DBUS_TYPE_STRING, &bus);
                dbus_message_iter_append_basic(&reference, DBUS_TYPE_OBJECT_PATH, &childPath);
                dbus_message_iter_close_container(&array, &reference);
            }
            dbus_message_iter_close_container(&iter, &array);
        } else if (member == "GetText") {
            int range[2];
            ints(2, range);
            const int end = range[1] < 0 ? int(text.size()) : std::min(range[1], int(text.size()));
            const QList<uint> part = text.mid(range[0], std::max(0, end - range[0]));
            const QByteArray utf8 =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()).toUtf8();
            const char* value = utf8.constData();
            dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &value);
        } else if (member == "GetNSelections") {
            appendInt(selectionEnd != selectionStart ? 1 : 0);
        } else if (member == "GetSelection") {
            appendInt(selectionStart);
            appendInt(selectionEnd);
        } else if (member == "Get") {
            const char* interface = "";
            const char* property = "";
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                  DBUS_TYPE_INVALID);
            DBusMessageIter variant;
            if (QByteArray(property) == "ToolkitName") {
                dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "s", &variant);
                const char* name = toolkit.constData();
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &name);
            } else {
                dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "i", &variant);
                const dbus_int32_t value = caret;
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &value);
            }
            dbus_message_iter_close_container(&iter, &variant);
        } else if (member == "GetCharacterExtents" || member == "GetRangeExtents") {
            // Each character has a box of its own on one line; a range's box holds them all.
            int range[2];
            const bool character = member == "GetCharacterExtents";
            ints(character ? 1 : 2, range);
            if (character)
                range[1] = range[0] + 1;
            const bool shown = range[0] >= 0 && range[0] <= int(text.size());
            appendInt(shown ? 10 + 8 * range[0] : 0);
            appendInt(shown ? 40 : 0);
            appendInt(shown ? 8 * std::max(0, std::min(range[1], int(text.size())) - range[0]) : 0);
            appendInt(shown ? 16 : 0);
        } else if (member == "SetCaretOffset") {
            ints(1, &caret);
            selectionStart = selectionEnd = caret;
            appendBool(true);
        } else if (member == "SetSelection" || member == "AddSelection") {
            int args[3];
            const bool numbered = member == "SetSelection";
            ints(numbered ? 3 : 2, args);
            if (takesSelections) {
                selectionStart = args[numbered ? 1 : 0];
                selectionEnd = args[numbered ? 2 : 1];
            }
            appendBool(true);
        } else if (member == "DeleteText") {
            int range[2];
            ints(2, range);
            if (takesEdits)
                text.remove(range[0], range[1] - range[0]);
            appendBool(true);
        } else if (member == "SetTextContents") {
            const char* contents = "";
            dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &contents, DBUS_TYPE_INVALID);
            if (takesEdits)
                setText(QString::fromUtf8(contents));
            appendBool(true);
        } else if (member == "InsertText") {
            DBusMessageIter args;
            dbus_message_iter_init(call, &args);
            dbus_int32_t position = 0;
            const char* inserted = "";
            dbus_message_iter_get_basic(&args, &position);
            dbus_message_iter_next(&args);
            dbus_message_iter_get_basic(&args, &inserted);
            if (takesEdits) {
                int at = position;
                for (const char32_t c : QString::fromUtf8(inserted).toUcs4())
                    text.insert(at++, uint(c));
            }
            appendBool(true);
        } else {
            dbus_message_unref(reply);
            reply = dbus_message_new_error(call, "org.freedesktop.DBus.Error.UnknownMethod", member.constData());
        }
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    }

    DBusConnection* m_connection = nullptr;
};

// Serves an application from the main loop as a slow one answers: a call waits until twenty
// turns of the loop, each a millisecond apart, have found a call waiting; from then on the
// application answers at every turn. waitAgain() makes the next call wait twenty turns again.
class LateServing {
public:
    explicit LateServing(TextApplication& application)
    {
        QObject::connect(&m_turn, &QTimer::timeout, [this, &application] {
            if (m_turnsWithACallWaiting < 20) {
                if (application.callWaiting())
                    ++m_turnsWithACallWaiting;
                return;
            }
            application.serve();
        });
        m_turn.start(1);
    }
    LateServing(const LateServing&) = delete;
    LateServing& operator=(const LateServing&) = delete;

    void waitAgain() { m_turnsWithACallWaiting = 0; }

private:
    QTimer m_turn;
    int m_turnsWithACallWaiting = 0;
};

// A caller's callback that notes on which thread each of its copies is let go of, as an element
// it holds would be.
struct ThreadNote {
    struct Log {
        QMutex lock;
        QList<QThread*> threads;
    };
    explicit ThreadNote(std::shared_ptr<Log> log) : log(std::move(log)) {}
    ThreadNote(const ThreadNote& other) : log(other.log) {}
    ThreadNote& operator=(const ThreadNote&) = delete;
    ~ThreadNote()
    {
        const QMutexLocker locker(&log->lock);
        log->threads.append(QThread::currentThread());
    }
    std::shared_ptr<Log> log;
};

QByteArray sessionBus()
{
    return qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A limit far beyond any wait here: only a main thread held in a call could reach it.
constexpr int patientCallMs = 120000;

TEST(AtspiBackgroundReader, AnApplicationSittingOnACallNeverHoldsUpTheMainThread)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    struct Case {
        const char* name;
        // Starts the request; `result` is set from its answer.
        std::function<void(AtspiBackgroundReader&, const AccessibleAddress&, std::optional<QString>& result)> start;
        bool takesEdits;
        const char* expected;
        const char* textAfter;
        bool takesSelections = true;
    };
    const auto write = [](const char* attribute) {
        return [attribute](AtspiBackgroundReader& reader, const AccessibleAddress& object,
                           std::optional<QString>& result) {
            reader.write({object, QString::fromLatin1(attribute), QStringLiteral("Good morning")},
                         [&result](AXError error) { result = platform::toString(error); });
        };
    };
    const auto read = [](const char* attribute) {
        return [attribute](AtspiBackgroundReader& reader, const AccessibleAddress& object,
                           std::optional<QString>& result) {
            reader.read({object, {QString::fromLatin1(attribute)}, {}},
                        [&result](const QList<AtspiBackgroundReader::Answer>& answers) {
                            const AtspiBackgroundReader::Answer& answer = answers.value(0);
                            result = answer.string ? *answer.string : platform::toString(answer.error);
                        });
        };
    };
    const Case cases[] = {
        {"the selection replaced", write("AXSelectedText"), true, "success (0)", "Good morning, world"},
        {"the whole text replaced", write("AXValue"), true, "success (0)", "Good morning"},
        // Answered as done, and the text does not show it: its selection is given back for a paste.
        {"an edit that does not show", write("AXSelectedText"), false, "cannotComplete (-25204)", "Hello, world"},
        // The same where a selection asked for is made only later: the caret was never moved.
        {"an edit that does not show, the selection given back late", write("AXSelectedText"), false,
         "cannotComplete (-25204)", "Hello, world", false},
        {"the text read", read("AXValue"), true, "Hello, world", "Hello, world"},
        {"the role read", read("AXRole"), true, "AXTextArea", "Hello, world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextApplication application(sessionBus().constData());
        ASSERT_TRUE(application.connected());
        application.setText(QStringLiteral("Hello, world"));
        application.selectionStart = 0;
        application.selectionEnd = 5;
        application.takesEdits = c.takesEdits;
        application.takesSelections = c.takesSelections;
        AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);

        std::optional<QString> result;
        c.start(reader, {application.name(), QString::fromLatin1(textPath)}, result);
        // The main thread turns while the application sits on the reader's call.
        const LateServing serving(application);
        EXPECT_EVENTUALLY(result.has_value());
        EXPECT_EQ(result.value_or(QString()), QString::fromUtf8(c.expected));
        EXPECT_EQ(application.textString(), QString::fromUtf8(c.textAfter));
        if (!c.takesEdits) {
            EXPECT_EQ(application.selectionStart, 0);
            EXPECT_EQ(application.selectionEnd, 5);
        }
        EXPECT_EQ(reader.pending(), 0);
    }
}

// The selection as the application's text tells it: the selected characters, or the range in
// UTF-16 units (a character beyond the basic plane counts two), and at a caret no text and an
// empty range there. Read while the main thread turns and the application sits on the calls.
TEST(AtspiBackgroundReader, ReadsTheSelectionWithoutHoldingUpTheMainThread)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    struct Case {
        const char* name;
        const char* text;
        int selectionStart; // characters
        int selectionEnd;
        int caret;
        const char* selectedText;
        platform::TextRange selectedRange; // UTF-16 units
    };
    const Case cases[] = {
        {"a word selected", "Hello, world", 7, 12, 12, "world", {7, 5}},
        {"selected backwards", "Hello, world", 5, 0, 0, "Hello", {0, 5}},
        {"after characters beyond the basic plane", "\U0001F600\U0001F600 ok \U0001F44D!", 3, 7, 7,
         "ok \U0001F44D", {5, 5}},
        {"a caret only", "Hello, world", 0, 0, 4, "", {4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextApplication application(sessionBus().constData());
        ASSERT_TRUE(application.connected());
        application.setText(QString::fromUtf8(c.text));
        application.selectionStart = c.selectionStart;
        application.selectionEnd = c.selectionEnd;
        application.caret = c.caret;
        AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);

        std::optional<QList<AtspiBackgroundReader::Answer>> answers;
        reader.read({{application.name(), QString::fromLatin1(textPath)},
                     {QStringLiteral("AXSelectedText"), QStringLiteral("AXSelectedTextRange")},
                     {}},
                    [&answers](const QList<AtspiBackgroundReader::Answer>& result) { answers = result; });
        const LateServing serving(application);
        EXPECT_EVENTUALLY(answers.has_value());
        ASSERT_TRUE(answers.has_value());
        ASSERT_EQ(answers->size(), 2);
        EXPECT_EQ(answers->at(0).error, AXError::success);
        EXPECT_EQ(answers->at(0).string.value_or(QStringLiteral("(none)")), QString::fromUtf8(c.selectedText));
        EXPECT_EQ(answers->at(1).error, AXError::success);
        ASSERT_TRUE(answers->at(1).range.has_value());
        EXPECT_EQ(answers->at(1).range->location, c.selectedRange.location);
        EXPECT_EQ(answers->at(1).range->length, c.selectedRange.length);
    }
}

// The reads of one selection ask an object's states and interfaces once while nothing may have
// changed (the same epoch), and its selected text and range are one read of the selection; after
// an input, an event or a write (a new epoch) they are asked again, and the answer is the
// application's new selection.
TEST(AtspiBackgroundReader, WhatWasReadIsAskedAgainOnlyOnceSomethingMayHaveChanged)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.setText(QStringLiteral("Hello, world"));
    application.selectionStart = 7;
    application.selectionEnd = 12;
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);
    const auto read = [&](quint64 epoch) {
        AtspiBackgroundReader::Request request{{application.name(), QString::fromLatin1(textPath)},
                                               {QStringLiteral("AXSelectedText"), QStringLiteral("AXSelectedTextRange")},
                                               {}};
        request.epoch = epoch;
        std::optional<QList<AtspiBackgroundReader::Answer>> answers;
        reader.read(request, [&answers](const QList<AtspiBackgroundReader::Answer>& result) { answers = result; });
        const LateServing serving(application);
        EXPECT_EVENTUALLY(answers.has_value());
        return answers.value_or(QList<AtspiBackgroundReader::Answer>{});
    };
    QList<AtspiBackgroundReader::Answer> answers = read(1);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].string, QStringLiteral("world"));
    EXPECT_EQ(application.asked.value("GetState"), 1);
    EXPECT_EQ(application.asked.value("GetInterfaces"), 1) << "the text's interfaces asked for each attribute";
    EXPECT_EQ(application.asked.value("GetSelection"), 1);
    EXPECT_EQ(application.asked.value("GetText"), 1);

    // The user selects another word: the next read is of a new epoch.
    application.asked.clear();
    application.selectionStart = 0;
    application.selectionEnd = 5;
    answers = read(2);
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].string, QStringLiteral("Hello"));
    ASSERT_TRUE(answers[1].range.has_value());
    EXPECT_EQ(answers[1].range->location, 0);
    EXPECT_EQ(answers[1].range->length, 5);
    EXPECT_EQ(application.asked.value("GetState"), 1);
    EXPECT_EQ(application.asked.value("GetInterfaces"), 1);
}

// Far beyond the test's patience: only a catch-up cut short ends within it.
constexpr int endlessWaitMs = patientCallMs;

// Reads of a browser's focused object (its text, announced as focused) under a catch-up after
// an input that selects, and what the browser answered.
class BrowserFocusReads {
public:
    using Answers = std::optional<QList<AtspiBackgroundReader::Answer>>;
    BrowserFocusReads(TextApplication& application, AtspiBackgroundReader& reader)
        : m_application(application), m_reader(reader)
    {
        QObject::connect(&m_serving, &QTimer::timeout, [&application] { application.serve(); });
        m_serving.start(1);
    }

    // A read after input `inputSerial`, the answer before it being `before` (start..end), asked
    // again while stale until `waitMs` from now.
    void read(Answers& answers, quint64 inputSerial, std::pair<int, int> before, int waitMs)
    {
        AtspiBackgroundReader::Request request{{m_application.name(), QString::fromLatin1(rootPath)},
                                               {QStringLiteral("AXFocusedUIElement")},
                                               {m_application.name(), QString::fromLatin1(textPath)}};
        AtspiBackgroundReader::CatchUp catchUp;
        catchUp.before = AtspiBackgroundReader::FocusSelection{QString::fromLatin1(textPath), before.first,
                                                               before.second, inputSerial - 1};
        catchUp.inputSerial = inputSerial;
        catchUp.inputSelects = true;
        catchUp.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        request.catchUp = catchUp;
        request.epoch = inputSerial;
        m_reader.read(request, [&answers](const QList<AtspiBackgroundReader::Answer>& result) { answers = result; });
    }
    // The browser's answer as "start..end".
    static std::string selection(const Answers& answers)
    {
        const AtspiBackgroundReader::Answer answer = answers ? answers->value(0) : AtspiBackgroundReader::Answer();
        return answer.focusSelection
            ? std::to_string(answer.focusSelection->start) + ".." + std::to_string(answer.focusSelection->end)
            : "none";
    }
    // Waits until the browser's selection has been asked `times` more times.
    void askedAgain(int times)
    {
        const int before = asked();
        EXPECT_EVENTUALLY(asked() >= before + times);
    }
    int asked() const { return m_application.asked.value("GetNSelections"); }
    // A read after input `inputSerial` that the browser holds up: unanswered while it is asked
    // again, it is answered once the browser shows the selection start..end. Its answer.
    std::string readHeldUntilTheBrowserShows(quint64 inputSerial, std::pair<int, int> before, int start, int end)
    {
        Answers answers;
        read(answers, inputSerial, before, endlessWaitMs);
        askedAgain(3);
        EXPECT_FALSE(answers.has_value());
        m_application.selectionStart = start;
        m_application.selectionEnd = end;
        EXPECT_EVENTUALLY(answers.has_value());
        return selection(answers);
    }

private:
    TextApplication& m_application;
    AtspiBackgroundReader& m_reader;
    QTimer m_serving;
};

// A browser's focused text is asked again while its answer is the one read before the input (a
// caret where the input selects). A newer input ends the catch-up of a read made before it at
// once, the answer taken as it stands: the newer input's own read follows, which the wait would
// only hold up. A read made after that input still waits for the browser to catch up.
TEST(AtspiBackgroundReader, ANewerInputEndsTheCatchUpOfAReadMadeBeforeIt)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.toolkit = "Gecko";
    application.setText(QStringLiteral("Hello, world"));
    application.caret = 3;
    application.selectionStart = application.selectionEnd = 3;
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);
    BrowserFocusReads reads(application, reader);

    // The browser never shows the selection the input made: the first read is asked again and
    // again until the user's next input comes.
    BrowserFocusReads::Answers first;
    reads.read(first, 2, {3, 3}, endlessWaitMs);
    reads.askedAgain(3);
    EXPECT_FALSE(first.has_value());
    reader.noteInput();
    EXPECT_EVENTUALLY(first.has_value());
    EXPECT_EQ(BrowserFocusReads::selection(first), "3..3");

    // The read of that newer input waits until the browser shows its selection.
    EXPECT_EQ(reads.readHeldUntilTheBrowserShows(3, {3, 3}, 0, 5), "0..5");
    EXPECT_EQ(reader.pending(), 0);
}

// A browser whose focused text shows no caret at all (one that turned its accessibility on after
// it had started knows neither the focus nor the caret) is waited for once, for the whole
// settling time; after that the same answer is taken at once, until it shows a caret again.
TEST(AtspiBackgroundReader, ABrowserThatShowedNoCaretForAWholeSettlingTimeIsNotWaitedForAgain)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.toolkit = "Gecko";
    application.setText(QStringLiteral("Hello, world"));
    application.caret = -1;
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);
    BrowserFocusReads reads(application, reader);

    // Asked again and again, the whole settling time long.
    BrowserFocusReads::Answers answers;
    int asked = reads.asked();
    reads.read(answers, 2, {-1, -1}, 300);
    EXPECT_EVENTUALLY(answers.has_value());
    EXPECT_EQ(BrowserFocusReads::selection(answers), "-1..-1");
    // Each time it is asked, its selection is asked twice: which object holds it, and what it is.
    EXPECT_GE(reads.asked(), asked + 4) << "not asked again";

    // The next input's read takes the same answer at once.
    answers.reset();
    asked = reads.asked();
    reads.read(answers, 3, {-1, -1}, endlessWaitMs);
    EXPECT_EVENTUALLY(answers.has_value());
    EXPECT_EQ(BrowserFocusReads::selection(answers), "-1..-1");
    EXPECT_LE(reads.asked(), asked + 2) << "asked again";

    // The browser shows a selection, then no caret again: it is waited for again.
    application.selectionStart = 0;
    application.selectionEnd = 5;
    answers.reset();
    reads.read(answers, 4, {-1, -1}, endlessWaitMs);
    EXPECT_EVENTUALLY(answers.has_value());
    EXPECT_EQ(BrowserFocusReads::selection(answers), "0..5");
    application.selectionStart = application.selectionEnd = 0;
    EXPECT_EQ(reads.readHeldUntilTheBrowserShows(5, {0, 5}, 6, 11), "6..11");
    EXPECT_EQ(reader.pending(), 0);
}

// An application that announced no focus is walked through, from its active window, for the
// focused object; the next read asks that object first, and walks again only once it or its
// window has lost the focus.
TEST(AtspiBackgroundReader, AFocusFoundByAWalkIsAskedFirstUntilItMoves)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    const QByteArray other = "/org/a11y/atspi/accessible/other";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.windows = 2;
    application.activeWindow = 1;
    application.windowChildren = {textPath, other};
    application.focused = {textPath};
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);
    QTimer serving;
    QObject::connect(&serving, &QTimer::timeout, [&application] { application.serve(); });
    serving.start(1);

    quint64 epoch = 0;
    // The focused object's path, or the error.
    const auto focusedObject = [&] {
        application.childrenAsked.clear();
        AtspiBackgroundReader::Request request{{application.name(), QString::fromLatin1(rootPath)},
                                               {QStringLiteral("AXFocusedUIElement")},
                                               {}};
        request.epoch = ++epoch;
        std::optional<AtspiBackgroundReader::Answer> answer;
        reader.read(request, [&answer](const QList<AtspiBackgroundReader::Answer>& answers) { answer = answers.value(0); });
        EXPECT_EVENTUALLY(answer.has_value());
        if (!answer)
            return QStringLiteral("no answer");
        return answer->object ? answer->object->path : platform::toString(answer->error);
    };
    const auto walked = [&application] { return application.childrenAsked.contains(rootPath); };

    EXPECT_EQ(focusedObject(), QString::fromLatin1(textPath));
    EXPECT_TRUE(walked());
    EXPECT_EQ(focusedObject(), QString::fromLatin1(textPath));
    EXPECT_FALSE(walked()) << "asked for the children of: " << application.childrenAsked.join(' ').constData();

    // The focus moves to another object of the window: found by a walk again.
    application.focused = {other};
    EXPECT_EQ(focusedObject(), QString::fromLatin1(other));
    EXPECT_TRUE(walked());
    EXPECT_EQ(focusedObject(), QString::fromLatin1(other));
    EXPECT_FALSE(walked());

    // Its window is no longer the active one: the object keeps its focused state, and is not it.
    application.activeWindow = -1;
    EXPECT_EQ(focusedObject(), platform::toString(AXError::noValue));
    EXPECT_TRUE(walked());
}

// What a read beyond a value answers, as one line.
QString describe(const AtspiBackgroundReader::Answer& answer)
{
    if (answer.boolean)
        return *answer.boolean ? QStringLiteral("true") : QStringLiteral("false");
    if (answer.rect)
        return QStringLiteral("%1,%2 %3x%4").arg(answer.rect->x()).arg(answer.rect->y()).arg(answer.rect->width()).arg(answer.rect->height());
    if (answer.string)
        return *answer.string;
    return platform::toString(answer.error);
}

// Whether text can be written, and the box of a character range given in UTF-16 units (a
// character beyond the basic plane counts two), asked beside the main thread.
TEST(AtspiBackgroundReader, ReadsWhetherTextIsWritableAndTheBoxesOfRanges)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    using Query = AtspiBackgroundReader::Query;
    struct Case {
        const char* name;
        Query query;
        const char* expected;
    };
    const Case cases[] = {
        {"the text is writable", {Query::Kind::settable, QStringLiteral("AXValue"), {}}, "true"},
        {"the selected text is writable", {Query::Kind::settable, QStringLiteral("AXSelectedText"), {}}, "true"},
        {"the selection can be moved", {Query::Kind::settable, QStringLiteral("AXSelectedTextRange"), {}}, "true"},
        {"the title is not writable", {Query::Kind::settable, QStringLiteral("AXTitle"), {}}, "false"},
        {"no such attribute", {Query::Kind::settable, QStringLiteral("AXFocusedWindow"), {}},
         "attributeUnsupported (-25205)"},
        // "\U0001F600ab cd": the range of "ab" starts at unit 2, character 1.
        {"a range after a wide character", {Query::Kind::boundsForRange, {}, {2, 2}}, "18,40 16x16"},
        {"a range to the end", {Query::Kind::boundsForRange, {}, {5, 2}}, "42,40 16x16"},
        {"a caret", {Query::Kind::boundsForRange, {}, {2, 0}}, "18,40 0x16"},
        {"a range that is no range", {Query::Kind::boundsForRange, {}, {-1, 2}}, "illegalArgument (-25201)"},
    };
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.setText(QString::fromUtf8("\U0001F600ab cd"));
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);
    LateServing serving(application);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serving.waitAgain();
        std::optional<QString> result;
        AtspiBackgroundReader::Request request{{application.name(), QString::fromLatin1(textPath)}, {}, {}, {c.query}};
        reader.read(request, [&result](const QList<AtspiBackgroundReader::Answer>& answers) {
            result = answers.size() == 1 ? describe(answers.constFirst()) : QStringLiteral("%1 answers").arg(answers.size());
        });
        EXPECT_EVENTUALLY(result.has_value());
        EXPECT_EQ(result.value_or(QString()), QString::fromUtf8(c.expected));
    }
}

// An application that sits on the calls of a whole selection read for seconds: the main thread
// keeps serving its own timer all the while. The longest wait between two of its turns stays a
// small part of the stall, which a main thread held in any of the calls would wait out whole.
TEST(AtspiBackgroundReader, AnApplicationSilentForSecondsLeavesTheMainThreadServing)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.setText(QStringLiteral("Hello, world"));
    application.selectionStart = 7;
    application.selectionEnd = 12;
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), patientCallMs);
    using Query = AtspiBackgroundReader::Query;
    const AtspiBackgroundReader::Request request{
        {application.name(), QString::fromLatin1(textPath)},
        {QStringLiteral("AXRole"), QStringLiteral("AXSubrole"), QStringLiteral("AXSelectedText"),
         QStringLiteral("AXSelectedTextRange")},
        {},
        {{Query::Kind::settable, QStringLiteral("AXValue"), {}}, {Query::Kind::boundsForRange, {}, {7, 5}}}};
    std::optional<QList<AtspiBackgroundReader::Answer>> answers;
    reader.read(request, [&answers](const QList<AtspiBackgroundReader::Answer>& result) { answers = result; });

    constexpr qint64 stallMs = 3000;
    QElapsedTimer stalled; // since the application's first call came in
    MainLoopPauses pauses(10);
    pauses.start();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (!stalled.isValid()) {
            if (application.callWaiting())
                stalled.start();
            return;
        }
        if (stalled.elapsed() >= stallMs)
            application.serve();
    });
    turn.start(10);
    EXPECT_EVENTUALLY(answers.has_value());
    turn.stop();
    pauses.stop();
    ASSERT_TRUE(stalled.isValid());
    EXPECT_GE(stalled.elapsed(), stallMs);
    EXPECT_LT(pauses.longestMs(), stallMs / 3);
    ASSERT_TRUE(answers.has_value());
    QStringList said;
    for (const AtspiBackgroundReader::Answer& answer : *answers)
        said << (answer.range ? QStringLiteral("%1+%2").arg(answer.range->location).arg(answer.range->length)
                              : describe(answer));
    EXPECT_EQ(said.join(QLatin1Char('|')).toStdString(),
              "AXTextArea|noValue (-25212)|world|7+5|true|66,40 40x16");
}

// An application that stops answering in the middle of a walk through its windows is waited for
// once, not once per window: the requests behind it, of other applications too, are not held
// up for the whole walk.
TEST(AtspiBackgroundReader, AnApplicationThatStopsAnsweringIsWaitedForOnce)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.windows = 30;
    application.windowsAnswer = false;
    // The time a call is given is short: each unanswered call waits it out.
    AtspiBackgroundReader reader(QString::fromLatin1(sessionBus()), 200);
    std::optional<AXError> focusedWindow;
    reader.read({{application.name(), QString::fromLatin1(rootPath)}, {QStringLiteral("AXFocusedWindow")}, {}},
                [&](const QList<AtspiBackgroundReader::Answer>& answers) { focusedWindow = answers.value(0).error; });
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { application.serve(); });
    turn.start(1);
    EXPECT_EVENTUALLY(focusedWindow.has_value());
    EXPECT_EQ(application.windowCalls, 1);
    EXPECT_EQ(focusedWindow.value_or(AXError::success), AXError::noValue);
}

// What the caller hands in (its callback and all it holds) stays on the caller's thread: it is
// called there and let go of there, whether answered or dropped when the reader goes away with
// requests still queued.
TEST(AtspiBackgroundReader, CallbacksAreLetGoOfOnTheCallersThread)
{
    if (sessionBus().isEmpty())
        GTEST_SKIP() << "needs a session bus (ctest runs it in e2e.x11_accessibility_events)";
    TextApplication application(sessionBus().constData());
    ASSERT_TRUE(application.connected());
    application.setText(QStringLiteral("Hello"));
    const AccessibleAddress object{application.name(), QString::fromLatin1(textPath)};
    auto log = std::make_shared<ThreadNote::Log>();
    int answered = 0;
    {
        auto reader = std::make_unique<AtspiBackgroundReader>(QString::fromLatin1(sessionBus()), 200);
        reader->read({object, {QStringLiteral("AXRole")}, {}},
                     [note = ThreadNote(log), &answered](const auto&) { ++answered; });
        reader->write({object, QStringLiteral("AXValue"), QStringLiteral("x")},
                      [note = ThreadNote(log), &answered](AXError) { ++answered; });
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] { application.serve(); });
        turn.start(1);
        EXPECT_EVENTUALLY(answered == 2);
        turn.stop();
        // The application stops answering; the reader goes while a call waits and more are queued.
        for (int n = 0; n < 3; ++n) {
            reader->read({object, {QStringLiteral("AXTitle")}, {}},
                         [note = ThreadNote(log), &answered](const auto&) { ++answered; });
        }
        EXPECT_EVENTUALLY(application.callWaiting());
    }
    EXPECT_EQ(answered, 2);
    const QMutexLocker locker(&log->lock);
    EXPECT_FALSE(log->threads.isEmpty());
    for (QThread* thread : std::as_const(log->threads))
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

} // namespace

#endif // QUORBEL_HAVE_X11
