// LauncherPanelManager::open(command) → the Result page's first paint: the page is built,
// pushed onto the launcher's stack and painted once. The launcher panel is already on
// screen (built and shown before the runs); every run starts from the Home page. Prints the
// median and the 95th percentile of 200 runs. Runs on whatever QT_QPA_PLATFORM says
// (offscreen by default; under Xvfb with xcb for a real X server).
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "llm/CommandStreamChatSession.h"
#include "platform/Platform.h"
#include "platform/fake/FakePlatform.h"
#include "result/ResultView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include "BenchMain.h"
#include "PaintWatch.h"

#include <algorithm>
#include <cstdio>

namespace {

// A gateway that never answers: the runs time the page, not the network.
class SilentClient : public ChatClient {
public:
    ChatRequestPtr chats(const ChatQuery&, CompletionCallback) override { return nullptr; }
    ChatRequestPtr chatsStream(const ChatQuery&, StreamResultCallback, StreamEndCallback) override { return nullptr; }
};

CommandPtr command(int run)
{
    PromptTemplate t;
    t.id = QStringLiteral("explain");
    t.system = QStringLiteral("You explain things.");
    t.instruction = QStringLiteral("Explain the following text.");
    const AIModel model{QStringLiteral("OpenAI"), QStringLiteral("GPT-4o"), QStringLiteral("gpt-4o-mini"),
                        QStringLiteral("GPT-4o mini"), QString(), QStringLiteral("basic")};
    return Command::make(QStringLiteral("Explain"), t,
                         {.data = QStringLiteral("Selected text number %1,\nover two lines.").arg(run), .chosenModel = model});
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenTestEnvironment();
    QApplication application(argc, argv);
    platform::install(std::make_unique<platform::fake::FakePlatform>());

    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    constexpr int runs = 200;
    QList<double> times;
    for (int run = -5; run < runs; ++run) { // five warm-up runs
        launcher.naviState().popToRoot();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        PaintWatch watch;
        QElapsedTimer timer;
        timer.start();
        launcher.open(command(run));
        auto* page = qobject_cast<ResultView*>(launcher.view()->currentView());
        if (!page) {
            std::fprintf(stderr, "no Result page was pushed\n");
            return 1;
        }
        page->chat()->setClientFactory([](const QString&) { return std::make_shared<SilentClient>(); });
        page->installEventFilter(&watch);
        while (!watch.painted && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = timer.nsecsElapsed() / 1e6;
        page->removeEventFilter(&watch);
        if (!watch.painted) {
            std::fprintf(stderr, "the Result page was never painted\n");
            return 1;
        }
        if (run >= 0)
            times.append(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("open(command:) to the Result page's first paint (%s, %d runs): median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                qPrintable(QGuiApplication::platformName()), runs, times.at(runs / 2), times.at(runs * 95 / 100),
                times.last());
    return 0;
}
