// Every animated view, set moving and then hidden with its window: nothing keeps moving, nothing
// new starts, and the program's animation clock stops ticking. A tray program spends nearly all
// its time with its windows hidden; an animation left running there wakes it sixty times a second.
#include "support/Eventually.h"
#include "ResultTestSupport.h"

#include "launcher/ConfigTestSupport.h"
#include "launcher/ContextChipView.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherTestSupport.h"
#include "result/CopyButton.h"
#include "result/ReferencedTextView.h"
#include "result/StopButton.h"
#include "ui/Indicators.h"
#include "ui/RotatingRainbowBorderModifier.h"
#include "windows/FloatingPanel.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

class HiddenMotion;

namespace {

// Counts the ticks of Qt's animation clock and of repeating timers anywhere in the program.
class TickCounter : public QObject {
public:
    TickCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TickCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    TickCounter(const TickCounter&) = delete;
    TickCounter& operator=(const TickCounter&) = delete;

    int ticks = 0;
    QStringList sources;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        const auto* timer = qobject_cast<QTimer*>(watched);
        const bool animationClock = watched->inherits("QAnimationDriver")
            || qstrcmp(watched->metaObject()->className(), "QUnifiedTimer") == 0;
        if (animationClock || (timer && !timer->isSingleShot())) {
            ++ticks;
            const QObject* owner = timer && timer->parent() ? timer->parent() : watched;
            sources << QString::fromLatin1(owner->metaObject()->className());
        }
        return false;
    }
};

QList<QAbstractAnimation*> running(QWidget* window)
{
    QList<QAbstractAnimation*> found;
    for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
        if (animation->state() == QAbstractAnimation::Running)
            found << animation;
    }
    return found;
}

std::string describe(const QList<QAbstractAnimation*>& animations)
{
    QStringList names;
    for (QAbstractAnimation* animation : animations)
        names << QString::fromLatin1(animation->parent() ? animation->parent()->metaObject()->className() : "?");
    return names.join(QStringLiteral(", ")).toStdString();
}

// One animated view: `show` builds it in a shown window and returns that window; `move` sets it
// moving (again, after the window has gone: a change while hidden must not start anything).
struct Animated {
    const char* name;
    std::function<QWidget*(HiddenMotion&)> show;
    std::function<void(HiddenMotion&)> move;
};

[[maybe_unused]] void PrintTo(const Animated& animated, std::ostream* os)
{
    *os << animated.name;
}

} // namespace

class HiddenMotion : public ResultPageFixture, public ::testing::WithParamInterface<Animated> {
protected:
    void TearDown() override
    {
        LauncherPanelManager::shared().resetForTesting();
        host.reset();
        ResultPageFixture::TearDown();
    }

public:
    // A plain window holding `view`, shown.
    QWidget* hostWith(QWidget* view, QSize size = {420, 240})
    {
        host = std::make_unique<QWidget>();
        host->resize(size);
        view->setParent(host.get());
        view->move(10, 10);
        host->show();
        QCoreApplication::processEvents();
        return host.get();
    }

    // The Result page, its Stop button on the way in as the request starts.
    QWidget* resultPage() { return &open(); }
    // Ends the answer (the Stop button goes) or asks for another (it comes).
    void toggleStream()
    {
        if (page->chat()->isReceiving()) {
            stream(QStringLiteral("An answer."));
            finish();
        } else {
            page->chat()->regenerate();
            drainMainThread();
        }
    }

    std::unique_ptr<QWidget> host;
    QPointer<CopyButton> copy;
    QPointer<ReferencedTextView> quote;
    QPointer<ContextChipView> chip;
    QPointer<CommandConfigView> config;
    QUuid lastField;
};

namespace {

const QString longQuote = QStringLiteral("One.\nTwo.\nThree, cut short where the fourth begins.\nFour.\nFive.");

} // namespace

TEST_P(HiddenMotion, NothingMovesOnceItsWindowIsHidden)
{
    const Animated& animated = GetParam();
    QWidget* window = animated.show(*this);
    ASSERT_NE(window, nullptr);
    animated.move(*this);
    ASSERT_FALSE(running(window).isEmpty()) << "the view was not set moving; the check below would mean nothing";

    window->hide();
    EXPECT_TRUE(running(window).isEmpty()) << "still running when hidden: " << describe(running(window));

    // The clock stops once no animation is left; then nothing may wake it, not even a change
    // made to the hidden view or a delayed step of its own.
    QCoreApplication::processEvents();
    TickCounter counter;
    animated.move(*this);
    EXPECT_TRUE(running(window).isEmpty()) << "started while hidden: " << describe(running(window));
    eventually::runFor(300);
    EXPECT_TRUE(running(window).isEmpty()) << "started while hidden: " << describe(running(window));
    EXPECT_EQ(counter.ticks, 0) << "woken by " << counter.sources.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AnimatedViews, HiddenMotion,
    ::testing::Values(
        Animated{"CopyButton",
                 [](HiddenMotion& t) {
                     t.copy = new CopyButton([] {}, QStringLiteral("Copy"));
                     return t.hostWith(t.copy);
                 },
                 // A press springs the button in; its reset 0.1 s later springs it back.
                 [](HiddenMotion& t) { t.copy->click(); }},
        Animated{"ReferencedTextHover",
                 [](HiddenMotion& t) {
                     t.quote = new ReferencedTextView(longQuote);
                     t.quote->resize(400, 200);
                     return t.hostWith(t.quote);
                 },
                 [](HiddenMotion& t) {
                     QAbstractButton* button = t.quote->expandButton();
                     const bool hovered = button->property("hoveredForTest").toBool();
                     QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
                     QEvent leave(QEvent::Leave);
                     QApplication::sendEvent(button, hovered ? static_cast<QEvent*>(&leave) : &enter);
                     button->setProperty("hoveredForTest", !hovered);
                 }},
        Animated{"ReferencedTextExpand",
                 [](HiddenMotion& t) {
                     t.quote = new ReferencedTextView(longQuote);
                     t.quote->resize(400, 200);
                     return t.hostWith(t.quote);
                 },
                 [](HiddenMotion& t) { t.quote->toggleExpanded(); }},
        Animated{"ResultFloatingButtons",
                 // The Stop button comes in as the request starts; it goes when the answer ends.
                 [](HiddenMotion& t) { return t.resultPage(); },
                 [](HiddenMotion& t) { t.toggleStream(); }},
        Animated{"LauncherPages",
                 [](HiddenMotion&) -> QWidget* {
                     LauncherPanelManager& launcher = LauncherPanelManager::shared();
                     launcher.resetForTesting();
                     launcher.show();
                     FloatingPanel* panel = launcher.floatingPanel();
                     return panel && QTest::qWaitForWindowExposed(panel, eventually::patienceMs) ? panel : nullptr;
                 },
                 [](HiddenMotion&) {
                     LauncherPanelManager& launcher = LauncherPanelManager::shared();
                     if (launcher.naviState().currentPage() == Page::ID::Home)
                         launcher.naviState().navigate(Page(Page::ID::Config, makeMenu({makeParam("Audience", "string", true)})));
                     else
                         launcher.view()->back();
                 }},
        Animated{"ContextChipBadge",
                 [](HiddenMotion& t) {
                     t.chip = new ContextChipView(
                         0, launchertest::textItem(ContextType::selectedText, QStringLiteral("The quick brown fox")));
                     t.chip->resize(t.chip->sizeHint());
                     return t.hostWith(t.chip);
                 },
                 [](HiddenMotion& t) { t.chip->setBadgeShown(!t.chip->isBadgeShown()); }},
        Animated{"ConfigScroll",
                 [](HiddenMotion& t) {
                     QList<Param> params;
                     for (int i = 0; i < 12; ++i)
                         params << makeParam(QStringLiteral("Field %1").arg(i), "string", true);
                     t.lastField = params.last().id;
                     t.config = new CommandConfigView(makeMenu(params), [](const Page&) {}, [] {});
                     t.config->resize(600, 300);
                     return t.hostWith(t.config, {600, 300});
                 },
                 // Jumps to the last field and back to the first.
                 [](HiddenMotion& t) {
                     t.config->setScrollToID(std::nullopt);
                     const bool atEnd = t.config->property("atEndForTest").toBool();
                     t.config->setScrollToID(atEnd ? t.config->menu().promptTemplate->params.first().id : t.lastField);
                     t.config->scrollToField();
                     t.config->setProperty("atEndForTest", !atEnd);
                 }},
        Animated{"RainbowBorder",
                 [](HiddenMotion& t) {
                     auto* card = new QWidget;
                     card->resize(200, 80);
                     QWidget* window = t.hostWith(card);
                     new RotatingRainbowBorderModifier(card, 10, 2, 4, 4, 2);
                     QCoreApplication::processEvents();
                     return window;
                 },
                 // It turns from the moment it is shown; nothing to start.
                 [](HiddenMotion&) {}},
        Animated{"LoadingIndicators",
                 [](HiddenMotion& t) {
                     auto* column = new QWidget;
                     column->resize(200, 100);
                     new SingleDotLoadingIndicator(column);
                     (new RotatingIcon(column))->setGeometry(30, 0, 16, 16);
                     (new DotsIndicatorView(6, Qt::gray, column))->move(60, 0);
                     QWidget* window = t.hostWith(column);
                     // The third dot starts after its delay.
                     eventually::runFor(1000);
                     return window;
                 },
                 [](HiddenMotion&) {}}),
    [](const ::testing::TestParamInfo<Animated>& info) { return std::string(info.param.name); });
