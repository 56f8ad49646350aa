// A small observer of the real desktop backend for the whole-program tests: it installs the
// X11 platform, runs the selection monitor and the global shortcuts exactly as the program
// does, and reports on stdout, one JSON object per line, every published selection context,
// every key event the program posts and every opening of the launcher. Commands on stdin:
//   write <JSON string>   replace the last editable selection's text ("AXSelectedText")
//   replace <JSON string> the same through the paste service, which pastes when the write
//                         does not take; prints the outcome
//   value                 the last editable element's whole text ("AXValue"), read again
//   read                  reads the frontmost application's selection now, as a context line
//   quit
#include "accessibility/TextSelectionManager.h"
#include "context/PasteService.h"
#include "context/ShortcutManager.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "support/AwaitTrust.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

namespace {

// Compact JSON keeps one event per line, and the flush gets each line past pipe buffering to the
// script at once.
void emitLine(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Passes every call through, and reports the key events the program posts.
class RecordingKeyEvents final : public platform::KeyEvents {
public:
    explicit RecordingKeyEvents(platform::KeyEvents& inner) : m_inner(inner) {}
    std::optional<platform::KeyboardEvent> createKeyboardEvent(quint16 keyCode, bool keyDown) override
    {
        return m_inner.createKeyboardEvent(keyCode, keyDown);
    }
    // The line is printed before the real post, so a failed post is still reported. flags is
    // widened to qint64 for QJsonValue.
    bool post(const platform::KeyboardEvent& event, platform::EventTapLocation tap) override
    {
        emitLine({{"event", "posted"}, {"keyCode", int(event.keyCode)}, {"keyDown", event.keyDown},
                  {"flags", qint64(event.flags)}});
        return m_inner.post(event, tap);
    }

private:
    platform::KeyEvents& m_inner;
};

// Only key events are wrapped here; accessibility passes through, so writes are reported by the
// command handlers below rather than by the platform. m_inner is declared first, so it is
// initialised before m_keys and outlives it.
class RecordingPlatform final : public platform::Platform {
public:
    explicit RecordingPlatform(std::unique_ptr<platform::Platform> inner)
        : m_inner(std::move(inner)), m_keys(m_inner->keyEvents()) {}
    platform::Accessibility& accessibility() override { return m_inner->accessibility(); }
    platform::EventMonitors& eventMonitors() override { return m_inner->eventMonitors(); }
    platform::KeyEvents& keyEvents() override { return m_keys; }
    platform::Pasteboard& pasteboard() override { return m_inner->pasteboard(); }
    platform::Workspace& workspace() override { return m_inner->workspace(); }
    platform::Screens& screens() override { return m_inner->screens(); }
    platform::Application& application() override { return m_inner->application(); }
    platform::HotKeys& hotKeys() override { return m_inner->hotKeys(); }
    platform::LoginItems& loginItems() override { return m_inner->loginItems(); }
    QString name() const override { return m_inner->name(); }

private:
    std::unique_ptr<platform::Platform> m_inner;
    RecordingKeyEvents m_keys;
};

// An absent context becomes {"event":"context","absent":true} with no other keys. Otherwise every
// key is present, with null for missing optionals. For example, bounds (10, 20, 80, 14) becomes
// [10, 20, 80, 14].
QJsonObject describe(const std::optional<SelectedTextContext>& context)
{
    QJsonObject object{{"event", "context"}};
    if (!context) {
        object.insert("absent", true);
        return object;
    }
    object.insert("text", context->text ? QJsonValue(*context->text) : QJsonValue());
    if (context->textBounds) {
        const QRectF b = *context->textBounds;
        object.insert("bounds", QJsonArray{b.x(), b.y(), b.width(), b.height()});
    } else {
        object.insert("bounds", QJsonValue());
    }
    object.insert("isByMouse", context->isByMouse);
    object.insert("editable", context->editable);
    object.insert("bundleID", context->bundleID ? QJsonValue(*context->bundleID) : QJsonValue());
    object.insert("bundleName", context->bundleName ? QJsonValue(*context->bundleName) : QJsonValue());
    return object;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorbel-x11-driver"));
    // The program's log goes to stderr, which the script shows when a step fails.
    Log::addConsoleDestination();
    Log::installQtMessageHandler();

    QString warning;
    std::unique_ptr<platform::Platform> desktop = platform::createDefault(&warning);
    if (desktop->name() != QLatin1String("x11")) {
        emitLine({{"event", "error"}, {"message", warning}});
        return 2;
    }
    platform::install(std::make_unique<RecordingPlatform>(std::move(desktop)));
    // Trust is only reported; the driver keeps running untrusted.
    const bool trusted = awaitTrust(platform::current().accessibility());
    emitLine({{"event", "trust"}, {"trusted", trusted}});

    TextSelectionManager& selection = TextSelectionManager::shared();
    // lastEditable changes only when a context carries both text and an editable element, so later
    // contexts without them keep the previous target for write, replace and value.
    std::optional<platform::Element> lastEditable;
    QObject::connect(&selection, &TextSelectionManager::selectedTextContextChanged,
                     [&lastEditable](const std::optional<SelectedTextContext>& context) {
                         if (context && context->text && context->editableElement)
                             lastEditable = context->editableElement;
                         emitLine(describe(context));
                     });
    // The handler is connected before the monitor is installed, so a context published during
    // installation is reported too.
    selection.installSelectionMonitor();
    QObject::connect(&ShortcutManager::shared(), &ShortcutManager::openLauncherRequested,
                     [] { emitLine({{"event", "launcher"}}); });
    // The launcher signal is likewise connected before setup.
    ShortcutManager::shared().setup();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&pending, &lastEditable, &input] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline).trimmed();
            pending.remove(0, newline + 1);
            if (line == "quit") {
                QCoreApplication::quit();
            } else if (line.startsWith("write ")) {
                // The argument is wrapped in brackets because fromJson accepts only an object or
                // array at top level. For example, write "a\nb" parses ["a\nb"], giving a two-line
                // text. Invalid JSON yields an empty array, and so an empty text.
                const QJsonDocument document = QJsonDocument::fromJson("[" + line.mid(6) + "]");
                const QString text = document.array().at(0).toString();
                // As the program writes: in the background, answered on a later turn.
                if (lastEditable) {
                    platform::current().accessibility().setAttributeValueInBackground(
                        *lastEditable, QString::fromLatin1(platform::ax::selectedText), text, nullptr,
                        [](platform::AXError result) {
                            emitLine({{"event", "written"}, {"result", platform::toString(result)}});
                        });
                } else {
                    // With no editable element seen yet, noValue is reported at once and nothing
                    // is written.
                    emitLine({{"event", "written"}, {"result", platform::toString(platform::AXError::noValue)}});
                }
            } else if (line.startsWith("replace ")) {
                // mid(8) skips "replace "; parsing works as for write.
                const QJsonDocument document = QJsonDocument::fromJson("[" + line.mid(8) + "]");
                const QString text = document.array().at(0).toString();
                // Each outcome maps to one word, and exactly one "replaced" line is printed per
                // call to this callback.
                const auto report = [](PasteService::Outcome outcome) {
                    QString said;
                    switch (outcome) {
                    case PasteService::Outcome::written: said = QStringLiteral("written"); break;
                    case PasteService::Outcome::pasted: said = QStringLiteral("pasted"); break;
                    case PasteService::Outcome::failed: said = QStringLiteral("failed"); break;
                    }
                    emitLine({{"event", "replaced"}, {"outcome", said}});
                };
                if (lastEditable)
                    PasteService::shared().replaceSelectedText(*lastEditable, text, nullptr, report);
                else
                    emitLine({{"event", "replaced"}, {"outcome", QStringLiteral("no editable selection")}});
            } else if (line == "read") {
                // Reads the frontmost application's selection on demand instead of waiting for the
                // monitor. When no application is found, the result is reported as an absent
                // context.
                platform::current().accessibility().copyAttributeValuesInBackground(
                    platform::current().accessibility().systemWideElement(),
                    {QString::fromLatin1(platform::ax::focusedApplication)}, nullptr,
                    [](const platform::Accessibility::AttributeResults& results) {
                        const std::optional<platform::Element> application =
                            results.value(0, platform::AXError::failure).ok() ? results[0]->toElement() : std::nullopt;
                        if (application) {
                            TextSelectionManager::shared().readSelection(
                                *application, [](const SelectedTextContext& context) { emitLine(describe(context)); });
                        } else {
                            emitLine(describe(std::nullopt));
                        }
                    });
            } else if (line == "value") {
                // "text" is null when the read failed or the value is not a string.
                const auto emitValue = [](const platform::AXResult<platform::Value>& value) {
                    emitLine({{"event", "value"},
                              {"text", value.ok() && value->toString() ? QJsonValue(*value->toString()) : QJsonValue()}});
                };
                if (!lastEditable) {
                    // With no editable element, the noValue error is passed as a failed result, so
                    // the reply has the same shape as a failed read.
                    emitValue(platform::AXError::noValue);
                } else {
                    platform::current().accessibility().copyAttributeValuesInBackground(
                        *lastEditable, {QString::fromLatin1(platform::ax::value)}, nullptr,
                        [emitValue](const platform::Accessibility::AttributeResults& results) {
                            emitValue(results.value(0, platform::AXError::failure));
                        });
                }
            }
        }
    });

    // Printed after all connections and the notifier are set up, which tells the script it may
    // start sending commands.
    emitLine({{"event", "ready"}});
    return application.exec();
}
