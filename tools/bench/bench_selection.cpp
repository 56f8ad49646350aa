// Per-event cost of the selection monitor on the simulated desktop: the budget a desktop
// backend adds its own cost to. Run from a Release build without sanitizers.
#include "accessibility/TextSelectionManager.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"

#include <memory>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using platform::EventType;

// A fresh desktop with an editor in front whose focused text area has a selection.
platform::fake::FakePlatform& installEditor()
{
    auto owned = std::make_unique<platform::fake::FakePlatform>();
    platform::fake::FakePlatform& desktop = *owned;
    platform::install(std::move(owned));
    desktop.addApplication(501, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    desktop.workspace().activateApplication(501);
    platform::fake::FakeAccessibility& ax = desktop.accessibility();
    const platform::Element area = ax.createElement(501, QStringLiteral("AXTextArea"));
    ax.setAttribute(area, QStringLiteral("AXValue"), platform::Value(QStringLiteral("The quick brown fox")), true);
    ax.setFocusedElement(501, area);
    ax.setSelection(area, QStringLiteral("quick brown"), {4, 11}, QRectF(40, 100, 90, 16));
    return desktop;
}

// One Command+A key-down through handleEvent to a published context with text and bounds.
void BM_SelectionEventToPublishedContext(benchmark::State& state)
{
    installEditor();
    TextSelectionManager manager;
    auto eventState = std::make_shared<TextSelectionManager::EventState>();
    qint64 published = 0;
    QObject::connect(&manager, &TextSelectionManager::selectedTextContextChanged,
                     [&published](const std::optional<SelectedTextContext>& context) {
                         published += context && context->text ? 1 : 0;
                     });
    const platform::Event selectAll =
        platform::makeKeyEvent(EventType::keyDown, platform::keycode::a, platform::modifier::command, 1.0);
    for (auto _ : state) {
        manager.handleEvent(selectAll, eventState);
        // The application in front and the selection are answered on later turns of the loop.
        while (manager.isReading())
            QCoreApplication::processEvents();
    }
    if (published != qint64(state.iterations()))
        state.SkipWithError("not every event published a context with text");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectionEventToPublishedContext);

// Drag events through the installed global monitor (1 000 a second while the user drags):
// each one asks for the focused application before it is evaluated.
void BM_DragEventThroughMonitor(benchmark::State& state)
{
    platform::fake::FakePlatform& desktop = installEditor();
    TextSelectionManager manager;
    manager.installSelectionMonitor();
    double timestamp = 10.0;
    desktop.eventMonitors().injectGlobalEvent(platform::makeMouseEvent(EventType::leftMouseDown, {100, 100}, timestamp));
    for (auto _ : state) {
        timestamp += 0.001;
        desktop.eventMonitors().injectGlobalEvent(
            platform::makeMouseEvent(EventType::leftMouseDragged, {100 + timestamp, 100}, timestamp));
        // The application in front is answered on a later turn of the loop.
        while (manager.isReading())
            QCoreApplication::processEvents();
    }
    // At 1 000 drag events a second, the time per event times 1 000 is the share of each
    // second the main thread spends here.
    state.SetItemsProcessed(state.iterations());
    manager.removeSelectionMonitor();
}
BENCHMARK(BM_DragEventThroughMonitor);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::install(nullptr);
    return 0;
}
