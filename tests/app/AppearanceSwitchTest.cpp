// Every main screen follows a switch between light and dark while it exists: built in one
// appearance, switched, it looks as the same screen built fresh in the other.
#include "support/Eventually.h"
#include "onboarding/WelcomeFixture.h"

#include "launcher/ActionBar.h"
#include "launcher/CommandConfigView.h"
#include "launcher/ConfigTestSupport.h"
#include "launcher/LauncherNavigationView.h"
#include "launcher/LauncherMenuRow.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/LauncherView.h"
#include "launcher/SearchBar.h"
#include "llm/ScriptedChatClient.h"
#include "onboarding/PageModel.h"
#include "onboarding/WelcomeWindow.h"
#include "result/ResultTestSupport.h"
#include "result/ResultView.h"
#include "settings/FeedbackModel.h"
#include "settings/FeedbackWindow.h"
#include "settings/SettingsView.h"
#include "toolbar/FloatingToolbar.h"
#include "toolbar/PopoverWindow.h"
#include "toolbar/PopupView.h"
#include "toolbar/SubMenuPopupView.h"
#include "toolbar/ToolbarManager.h"
#include "ui/AppTheme.h"
#include "ui/Gallery.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

class AppearanceSwitch;

namespace {

const char* const answer = R"(Sorting keeps the **names** in order:

```python
names = ["Bea", "adam", "Cy"]
print(sorted(names, key=str.lower))
```

> A quoted remark.

- Lowercase first
- Then compare

| Name | Length |
|:-----|------:|
| adam | 4 |
| Bea | 3 |
)";

struct Difference {
    double share = 1; // of the pixels that differ by more than the tolerance
    QPoint first{-1, -1};
};

// Pixels whose colour differs by more than `tolerance` in any channel, as a share of all.
Difference compare(const QImage& a, const QImage& b, int tolerance = 24)
{
    Difference result;
    if (a.size() != b.size())
        return result;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            if (std::abs(qRed(p[column]) - qRed(q[column])) > tolerance
                || std::abs(qGreen(p[column]) - qGreen(q[column])) > tolerance
                || std::abs(qBlue(p[column]) - qBlue(q[column])) > tolerance) {
                if (differing++ == 0)
                    result.first = QPoint(column, row);
            }
        }
    }
    result.share = double(differing) / double(qMax<qint64>(1, qint64(x.width()) * x.height()));
    return result;
}

// One main screen: builds it (shown, laid out) and hands back the widget to photograph; the
// screen is taken down by the returned owner.
struct Screen {
    const char* name;
    std::function<std::shared_ptr<QWidget>(AppearanceSwitch&)> build;
};

// Failures name the screen.
[[maybe_unused]] void PrintTo(const Screen& screen, std::ostream* os)
{
    *os << screen.name;
}

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        drainMainThread();
    }
}

} // namespace

class AppearanceSwitch : public WelcomeFixture, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        WelcomeFixture::SetUp();
        // The program follows the desktop's palette, as it does outside tests.
        Appearances::overrideForTesting(std::nullopt);
        original = QApplication::palette();
        LauncherPanelManager::shared().resetForTesting();
        chatLog = std::make_shared<ScriptedChatClient::Log>();
    }
    void TearDown() override
    {
        LauncherPanelManager::shared().resetForTesting();
        QApplication::setPalette(original);
        settle();
        WelcomeFixture::TearDown();
    }

    static void use(Appearance appearance)
    {
        QApplication::setPalette(Gallery::paletteFor(appearance));
        settle();
        ASSERT_EQ(Appearances::current(), appearance);
    }

    static QImage shot(QWidget* widget)
    {
        settle();
        QImage image = widget->grab().toImage();
        return image;
    }

    // Sends an event of `type` to every widget of QApplication::allWidgets(), as Qt and the
    // platform themes do: one loop over the list taken before it, with plain pointers, so a
    // widget deleted by another's handler is still visited (and the sanitizers say so).
    static void sendToAllWidgets(QEvent::Type type)
    {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget* widget : widgets) {
            QEvent event(type);
            QCoreApplication::sendEvent(widget, &event);
        }
    }

    // The switch as a platform theme makes it: the theme hands Qt palettes for classes of
    // widgets besides the application's, so Qt hands the new application palette to every
    // widget of allWidgets() in one loop; then every widget is told of a new theme, palette
    // and style, one loop each; last the theme sets its palette on every widget of
    // allWidgets() itself, over the colours views gave their widgets when the change was
    // announced.
    static void useAsPlatformTheme(Appearance appearance)
    {
        const QPalette palette = Gallery::paletteFor(appearance);
        QApplication::setPalette(palette, "QLabel");
        QApplication::setPalette(palette);
        for (QEvent::Type type : {QEvent::ThemeChange, QEvent::PaletteChange, QEvent::StyleChange})
            sendToAllWidgets(type);
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget* widget : widgets)
            widget->setPalette(palette);
        settle();
        ASSERT_EQ(Appearances::current(), appearance);
    }

    // Built in `from`, switched to `to` by `switchTo`, against built fresh in `to`.
    void check(const Screen& screen, Appearance from, Appearance to,
               const std::function<void()>& switchTo = {})
    {
        const char* fromName = from == Appearance::dark ? "dark" : "light";
        const char* toName = to == Appearance::dark ? "dark" : "light";
        use(from);
        std::shared_ptr<QWidget> switched = screen.build(*this);
        ASSERT_TRUE(switched);
        const QImage before = shot(switched.get());
        if (switchTo)
            switchTo();
        else
            use(to);
        if (::testing::Test::HasFatalFailure())
            return;
        const QImage after = shot(switched.get());
        switched.reset();
        settle();
        std::shared_ptr<QWidget> fresh = screen.build(*this);
        ASSERT_TRUE(fresh);
        const QImage expected = shot(fresh.get());
        fresh.reset();
        settle();

        const Difference followed = compare(after, expected);
        EXPECT_LT(followed.share, 0.002)
            << screen.name << " built in " << fromName << " and switched to " << toName << " differs from one built in "
            << toName << " at " << followed.share * 100 << " % of its pixels, first at (" << followed.first.x() << ", "
            << followed.first.y() << ")";
        // The two appearances really look different, so the comparison above means something.
        EXPECT_GT(compare(before, expected).share, 0.05) << screen.name;
        if (followed.share >= 0.002) {
            const QString dir = QDir::temp().filePath(QStringLiteral("quorbel-appearance"));
            QDir().mkpath(dir);
            const QString base = QStringLiteral("%1-%2-to-%3").arg(QLatin1String(screen.name), QLatin1String(fromName),
                                                                   QLatin1String(toName));
            after.save(QDir(dir).filePath(base + QStringLiteral("-switched.png")));
            expected.save(QDir(dir).filePath(base + QStringLiteral("-fresh.png")));
        }
    }

public:
    // The launcher panel as the hot key shows it: the home page.
    std::shared_ptr<QWidget> home()
    {
        LauncherPanelManager& launcher = LauncherPanelManager::shared();
        launcher.resetForTesting();
        launcher.show();
        FloatingPanel* panel = launcher.floatingPanel();
        if (!panel || !QTest::qWaitForWindowExposed(panel, eventually::patienceMs))
            return nullptr;
        // The caret blinks on its own time; the field keeps no focus for the picture.
        launcher.view()->setFocus();
        return std::shared_ptr<QWidget>(panel, [](QWidget*) { LauncherPanelManager::shared().resetForTesting(); });
    }

    // The home page with a search that matches nothing: the free-instruction hint.
    std::shared_ptr<QWidget> homeWithoutMatches()
    {
        std::shared_ptr<QWidget> panel = home();
        if (!panel)
            return nullptr;
        LauncherView* page = LauncherPanelManager::shared().view()->launcherView();
        QTest::keyClicks(page->searchBar()->lineEdit(), QStringLiteral("qqqq"));
        settle();
        if (page->isListShown())
            return nullptr;
        page->setFocus();
        return panel;
    }

    // A home row's sub-menu, open beside the panel.
    std::shared_ptr<QWidget> subMenu()
    {
        std::shared_ptr<QWidget> panel = home();
        if (!panel)
            return nullptr;
        pinLauncher();
        LauncherView* page = LauncherPanelManager::shared().view()->launcherView();
        for (LauncherMenuRow* row : page->rows()) {
            if (!row->hasSubMenus())
                continue;
            page->setSelectedItem(row->menu());
            page->setIsShowingSubMenu(true);
            settle();
            if (row->subMenuPopup() && row->subMenuPopup()->popover())
                return std::shared_ptr<QWidget>(row->subMenuPopup()->popover(), [panel](QWidget*) mutable { panel.reset(); });
            break;
        }
        return nullptr;
    }

    // The home page's model list, open over its action bar.
    std::shared_ptr<QWidget> homeModels()
    {
        std::shared_ptr<QWidget> panel = home();
        if (!panel)
            return nullptr;
        pinLauncher();
        PopupView* selector = LauncherPanelManager::shared().view()->launcherView()->actionBar()->modelSelector();
        selector->setShowingPopover(true);
        settle();
        if (!selector->popover())
            return nullptr;
        return std::shared_ptr<QWidget>(selector->popover(), [panel](QWidget*) mutable { panel.reset(); });
    }

    // A Result page with a finished answer (text, code, quote, list, table) under the user's bubble.
    std::shared_ptr<QWidget> result()
    {
        auto page = std::make_shared<ResultView>(explainCommand(QStringLiteral("Sort these names:\nBea\nadam\nCy\nCy")),
                                                 Binding<bool>::stored(false), [] {});
        page->chat()->setClientFactory(ScriptedChatClient::factory(chatLog));
        page->resize(600, 600);
        page->show();
        settle();
        if (chatLog->calls.empty())
            return nullptr;
        chatLog->calls.back()->chunk(makeChunk(QStringLiteral("c1"), {QString::fromUtf8(answer)}));
        chatLog->calls.back()->end();
        settle();
        page->conversationView()->verticalScrollBar()->setValue(0);
        return page;
    }

    // The Result page's model list, open under its header.
    std::shared_ptr<QWidget> resultModels()
    {
        std::shared_ptr<QWidget> page = result();
        if (!page)
            return nullptr;
        PopupView* selector = static_cast<ResultView*>(page.get())->modelSelector();
        selector->setShowingPopover(true);
        settle();
        if (!selector->popover())
            return nullptr;
        return std::shared_ptr<QWidget>(selector->popover(), [page](QWidget*) mutable { page.reset(); });
    }

    // The form of a command with parameters.
    std::shared_ptr<QWidget> config()
    {
        const Param audience = makeParam("Audience", "string", true);
        const Param tone = makeParam("Tone", "string", false, QStringList{"Casual", "Formal", "Friendly"});
        const Param greeting = makeParam("Add a greeting", "bool", true);
        auto view = std::make_shared<CommandConfigView>(
            makeMenu({audience, tone, greeting}, QStringLiteral("Write an email")), [](const Page&) {}, [] {});
        view->resize(600, 600);
        view->show();
        return view;
    }

    // The floating toolbar's row of tools over an editable selection.
    std::shared_ptr<QWidget> toolbar()
    {
        auto view = std::make_shared<FloatingToolbar>(ToolbarManager::shared());
        view->adjustSize();
        view->show();
        return view;
    }

    std::shared_ptr<QWidget> settingsPage(SettingsView::Tabs tab)
    {
        SettingsView::Environment environment;
        environment.about.openURL = [](const QUrl&) {};
        auto view = std::make_shared<SettingsView>(environment);
        view->setAttribute(Qt::WA_DeleteOnClose, false);
        view->setSelectedSettingsTab(tab);
        view->show();
        return view;
    }

    // The feedback form, half filled in.
    std::shared_ptr<QWidget> feedback()
    {
        FeedbackModel::resetSharedForTesting();
        FeedbackModel::shared().setContent(QStringLiteral("Pin the launcher to a corner, please."));
        FeedbackModel::shared().setRating(3.5);
        auto window = std::shared_ptr<QWidget>(new FeedbackWindow, [](QWidget* shown) {
            delete shown;
            FeedbackModel::resetSharedForTesting();
        });
        window->show();
        return window;
    }

    std::shared_ptr<QWidget> welcomePage(int index)
    {
        WelcomeWindow* window = openWelcome();
        for (int i = 0; i < index; ++i)
            window->pagerView()->page().next();
        settle();
        return std::shared_ptr<QWidget>(window);
    }

private:
    // Pop-ups close when the panel loses the focus; they stay open for the pictures.
    static void pinLauncher()
    {
        LauncherPanelManager::shared().floatingPanel()->setIsPinned(Binding<bool>::constant(true));
    }

    QPalette original;
    std::shared_ptr<ScriptedChatClient::Log> chatLog;
};

TEST_P(AppearanceSwitch, LightToDark)
{
    check(GetParam(), Appearance::light, Appearance::dark);
}

TEST_P(AppearanceSwitch, DarkToLight)
{
    check(GetParam(), Appearance::dark, Appearance::light);
}

// To the other appearance and back through the application palette, then to the other as a
// platform theme switches: the screen lives through every one of Qt's and the theme's loops
// over all widgets, and then looks as the screen built fresh.
TEST_P(AppearanceSwitch, LightToDarkAsAPlatformTheme)
{
    check(GetParam(), Appearance::light, Appearance::dark, [] {
        use(Appearance::dark);
        use(Appearance::light);
        useAsPlatformTheme(Appearance::dark);
    });
}

TEST_P(AppearanceSwitch, DarkToLightAsAPlatformTheme)
{
    check(GetParam(), Appearance::dark, Appearance::light, [] {
        use(Appearance::light);
        use(Appearance::dark);
        useAsPlatformTheme(Appearance::light);
    });
}

INSTANTIATE_TEST_SUITE_P(
    MainScreens, AppearanceSwitch,
    ::testing::Values(Screen{"Home", [](AppearanceSwitch& t) { return t.home(); }},
                      Screen{"HomeWithoutMatches", [](AppearanceSwitch& t) { return t.homeWithoutMatches(); }},
                      Screen{"HomeSubMenu", [](AppearanceSwitch& t) { return t.subMenu(); }},
                      Screen{"HomeModels", [](AppearanceSwitch& t) { return t.homeModels(); }},
                      Screen{"Result", [](AppearanceSwitch& t) { return t.result(); }},
                      Screen{"ResultModels", [](AppearanceSwitch& t) { return t.resultModels(); }},
                      Screen{"Config", [](AppearanceSwitch& t) { return t.config(); }},
                      Screen{"Toolbar", [](AppearanceSwitch& t) { return t.toolbar(); }},
                      Screen{"SettingsGeneral",
                             [](AppearanceSwitch& t) { return t.settingsPage(SettingsView::Tabs::general); }},
                      Screen{"SettingsAccount",
                             [](AppearanceSwitch& t) { return t.settingsPage(SettingsView::Tabs::account); }},
                      Screen{"SettingsAbout",
                             [](AppearanceSwitch& t) { return t.settingsPage(SettingsView::Tabs::about); }},
                      Screen{"Feedback", [](AppearanceSwitch& t) { return t.feedback(); }},
                      Screen{"WelcomeIntro", [](AppearanceSwitch& t) { return t.welcomePage(0); }},
                      Screen{"WelcomeQuickStart", [](AppearanceSwitch& t) { return t.welcomePage(1); }},
                      Screen{"WelcomeToolbar", [](AppearanceSwitch& t) { return t.welcomePage(2); }},
                      Screen{"WelcomeSignIn", [](AppearanceSwitch& t) { return t.welcomePage(3); }}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });
