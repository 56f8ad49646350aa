#pragma once

#include "platform/fake/FakePlatform.h"

#include <QRectF>
#include <QString>

#include <optional>

// Small scripts for the simulated desktop shared by the selection and context tests.
namespace DesktopScript {

struct App {
    pid_t pid = 0;
    platform::Element element; // the application element
};

// Starts an application and brings it to the front (it becomes the focused application).
inline App launch(platform::fake::FakePlatform& desktop, pid_t pid, const QString& bundleId, const QString& name)
{
    App app{pid, desktop.addApplication(pid, bundleId, name)};
    desktop.workspace().activateApplication(pid);
    return app;
}

// A focused control of `role` in the application; text controls get a writable "AXValue".
inline platform::Element focusControl(platform::fake::FakePlatform& desktop, const App& app, const QString& role,
                                      const std::optional<QString>& value = QString())
{
    platform::fake::FakeAccessibility& ax = desktop.accessibility();
    const platform::Element element = ax.createElement(app.pid, role);
    if (value)
        ax.setAttribute(element, QStringLiteral("AXValue"), platform::Value(*value), /*settable*/ true);
    ax.setFocusedElement(app.pid, element);
    return element;
}

// Makes the pasteboard's owner answer the program's Copy key stroke with `contents`
// (synchronously, as soon as the key-down is posted).
inline void answerCopyWith(platform::fake::FakePlatform& desktop, const platform::PasteboardContents& contents)
{
    platform::fake::FakePasteboard* pasteboard = &desktop.pasteboard();
    desktop.keyEvents().setResponder([pasteboard, contents](const platform::KeyboardEvent& event) {
        if (event.keyDown && event.keyCode == platform::keycode::c)
            pasteboard->restore(contents);
    });
}

inline platform::PasteboardContents textContents(const QString& text)
{
    return {{{platform::Pasteboard::stringType, text.toUtf8()}}};
}

} // namespace DesktopScript
