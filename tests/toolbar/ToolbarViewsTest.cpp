// The toolbar's views offscreen: the content view's three faces and error texts, the tool
// row's buttons and tooltips, the toolbar button with its list and tooltip, the tooltip window.
#include "support/Eventually.h"
#include "ToolbarTestSupport.h"

#include "support/LogCapture.h"
#include "toolbar/FloatingToolbar.h"
#include "toolbar/ToolView.h"
#include "toolbar/ToolbarButton.h"
#include "launcher/LauncherPanelManager.h"
#include "launcher/Page.h"
#include "toolbar/FlexibleListView.h"
#include "toolbar/PlainFloatingPanel.h"
#include "ui/AppTheme.h"
#include "toolbar/TooltipView.h"
#include "toolbar/TooltipWindowManager.h"
#include "ui/Indicators.h"

#include "data/RemoteData.h"
#include "data/PromptTemplates.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QScopeGuard>
#include <QPointer>
#include <QToolButton>

using ToolbarViews = ToolbarFixture;

namespace {

// Builds a gateway completion error with the message "Server says no", the given type and code,
// and the third field left empty.
ToolbarError gatewayError(const QString& type, std::optional<QString> code)
{
    return ToolbarError::chat(ChatError::completion({QStringLiteral("Server says no"), type, std::nullopt, code}));
}

void enter(QWidget* widget)
{
    // The event is sent straight to the widget, so hover handlers run at once without moving the
    // real pointer.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    // This is the plain Leave event matching enter().
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

QStringList tooltips(const ToolView& row)
{
    QStringList texts;
    // Tooltips are collected in the row's button order, which the row tests compare index by
    // index.
    for (ToolbarButton* button : row.buttons())
        texts << button->tooltip();
    return texts;
}

} // namespace

TEST(FloatingToolbarText, ErrorsReadAsTheServersMessageWithAHintForTwoCodes)
{
    struct Case {
        const char* name;
        ToolbarError error;
        QString text;
    };
    // A hint is appended only for type "quorbel" with login_required or free_quota_exceeded. Any
    // other code, a missing code, or another type shows the server's message alone. Transport
    // failures and timeouts get a generic text, and a changed selection gets its own.
    const Case cases[] = {
        {"login required", gatewayError("quorbel", "login_required"), "Server says no, please login and retry"},
        {"free quota", gatewayError("quorbel", "free_quota_exceeded"), "Server says no, please update to Pro plan"},
        {"content too long", gatewayError("quorbel", "content_length_limit_exceeded"), "Server says no"},
        {"quota", gatewayError("quorbel", "quota_exceeded"), "Server says no"},
        {"unknown code", gatewayError("quorbel", "flux_capacitor"), "Server says no"},
        {"no code", gatewayError("quorbel", std::nullopt), "Server says no"},
        {"another type", gatewayError("invalid_request_error", "login_required"), "Server says no"},
        {"network", ToolbarError::chat(ChatError::transport(99, "connection refused")),
         "Something went wrong, please retry later"},
        {"timed out", ToolbarError::chat(ChatError::timedOut()), "Something went wrong, please retry later"},
        {"selection moved", ToolbarError::selectionChanged(),
         "The selection changed before the answer arrived, nothing was replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatingToolbar::errorText(c.error), c.text);
    }
    // An unknown code under the gateway's type still maps to a code, namely other, while a foreign
    // type yields none.
    EXPECT_EQ(FloatingToolbar::serverErrorCode(gatewayError("quorbel", "flux_capacitor")),
              ServerAPIError::Code::other);
    EXPECT_FALSE(FloatingToolbar::serverErrorCode(gatewayError("other", "login_required")).has_value());
}

TEST_F(ToolbarViews, TheContentShowsTheErrorBeforeTheLoadingViewBeforeTheRow)
{
    FloatingToolbar toolbar(*manager);
    // With neither loading nor an error, the row is shown.
    EXPECT_EQ(toolbar.content(), FloatingToolbar::Content::toolView);
    EXPECT_EQ(toolbar.height(), 32);

    // Loading replaces the row. The loading label starts as "Loading..." and follows later text
    // changes live.
    manager->setIsLoading(true);
    ASSERT_EQ(toolbar.content(), FloatingToolbar::Content::loading);
    EXPECT_EQ(qobject_cast<LoadingDialog*>(toolbar.contentView())->textLabel()->text(), QStringLiteral("Loading..."));
    manager->setLoadingText(QStringLiteral("Proofreading..."));
    EXPECT_EQ(qobject_cast<LoadingDialog*>(toolbar.contentView())->textLabel()->text(),
              QStringLiteral("Proofreading..."));

    // An error outranks loading, which in turn outranks the row.
    manager->setError(gatewayError("quorbel", "login_required")); // while still loading
    ASSERT_EQ(toolbar.content(), FloatingToolbar::Content::error);
    EXPECT_EQ(qobject_cast<ErrorDialog*>(toolbar.contentView())->textLabel()->text(),
              QStringLiteral("Server says no, please login and retry"));
    // All three faces keep the same 32-point height.
    EXPECT_EQ(toolbar.height(), 32);
}

// Without a compositing manager the X server shows the window's pixels unblended, a see-through
// pixel darkened towards black: inside the panel's window shape every pixel the bar paints is its
// colour, whole. With one, the bar keeps its see-through colour and its smoothed rounded corners.
TEST_F(ToolbarViews, TheBarIsWholeInsideItsShapeWithoutACompositorAndSeeThroughWithOne)
{
    showToolbar(selection());
    PlainFloatingPanel* panel = manager->toolbarWindow();
    ASSERT_TRUE(panel->isVisible());
    auto* toolbar = qobject_cast<FloatingToolbar*>(panel->rootView());
    ASSERT_TRUE(toolbar);
    ASSERT_EQ(toolbar->geometry(), panel->rect());
    // The default appearance is restored however the test exits, including through a failed
    // ASSERT.
    const auto restore = qScopeGuard([] { Appearances::overrideForTesting(std::nullopt); });
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        Appearances::overrideForTesting(appearance);
        // This is the bar colour expected for the appearance under test.
        const QColor background = AppTheme::shared().selected().colors().bg();
        // What the bar itself paints, on a see-through image as on its window's.
        const auto painted = [&] {
            // A transparent ARGB32 image shows both what the bar paints and what it leaves
            // uncovered.
            QImage image(toolbar->size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            toolbar->render(&image, {}, {}, QWidget::RenderFlags());
            return image;
        };

        // The window shape is read with compositing off, the case where it cuts the corners.
        desktop->workspace().setCompositing(false);
        const QRegion shape = panel->mask();
        ASSERT_FALSE(shape.isEmpty());
        // The window shape cuts the four corners alike.
        const int right = toolbar->width() - 1;
        const int bottom = toolbar->height() - 1;
        // The corner pixel is cut, while the edge midpoints are kept.
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));
        EXPECT_TRUE(shape.contains(QPoint(toolbar->width() / 2, 0)));
        EXPECT_TRUE(shape.contains(QPoint(0, toolbar->height() / 2)));
        // Each pixel must match its horizontal and vertical mirror images, so all four corners are
        // cut alike.
        for (int y = 0; y <= bottom; ++y) {
            for (int x = 0; x <= right; ++x) {
                const bool inside = shape.contains(QPoint(x, y));
                ASSERT_EQ(shape.contains(QPoint(right - x, y)), inside) << x << "," << y << " and its mirror";
                ASSERT_EQ(shape.contains(QPoint(x, bottom - y)), inside) << x << "," << y << " and its mirror";
            }
        }
        QImage image = painted();
        int wrong = 0;
        QString first;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!shape.contains(QPoint(x, y)))
                    continue;
                const QColor pixel = image.pixelColor(x, y);
                // rgb() carries alpha 255, so each pixel inside the shape must be exactly the bar
                // colour and fully opaque.
                if (pixel.rgba() != background.rgb()) {
                    // Only the first mismatch is described; the rest are just counted.
                    if (wrong++ == 0)
                        first = QStringLiteral("(%1, %2) %3 alpha %4").arg(x).arg(y).arg(pixel.name()).arg(pixel.alpha());
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels inside the shape other than the bar's colour " << background.name().toStdString()
                            << ", the first at " << first.toStdString();

        desktop->workspace().setCompositing(true);
        image = painted();
        // 0.95 × 255 = 242.25, which rounds to 242; the centre may differ from it by 1.
        const int seeThrough = qRound(0.95 * 255);
        EXPECT_NEAR(image.pixelColor(toolbar->rect().center()).alpha(), seeThrough, 1);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the rounded corner";
        // The rounded edge is smoothed: partly covered pixels along it, at every corner.
        for (const QPoint corner : {QPoint(2, 2), QPoint(right - 2, 2), QPoint(2, bottom - 2), QPoint(right - 2, bottom - 2)}) {
            const int alpha = image.pixelColor(corner).alpha();
            EXPECT_GT(alpha, 0) << corner.x() << "," << corner.y();
            EXPECT_LT(alpha, seeThrough) << corner.x() << "," << corner.y();
        }
        // Compositing is turned back off before the next appearance or the end of the test.
        desktop->workspace().setCompositing(false);
    }
}

TEST_F(ToolbarViews, TheRowOffersReplaceOnlyForEditableText)
{
    struct Case {
        const char* name;
        std::optional<SelectedTextContext> context;
        int buttons;
    };
    // Editable text adds the two replace buttons at indexes 3 and 5. Read-only text or no
    // selection leaves four buttons.
    const Case cases[] = {
        {"editable", selection(), 6},
        {"not editable", selection(QStringLiteral("teh"), false), 4},
        {"no selection", std::nullopt, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.context);
        // Each case builds a new row, which reads the selection published just before.
        ToolView row(*manager);
        const QStringList texts = tooltips(row);
        ASSERT_EQ(texts.size(), c.buttons);
        EXPECT_EQ(texts.at(0), QStringLiteral("Quorbel"));
        EXPECT_EQ(texts.at(1), QStringLiteral("Explain"));
        EXPECT_EQ(texts.at(2), QStringLiteral("Summarize"));
        EXPECT_EQ(row.height(), 32);
        if (c.buttons == 6) {
            // The shortcut is appended in parentheses, with no space, whenever one is set.
            EXPECT_EQ(texts.at(3), QStringLiteral("Proofread and replace(Ctrl+Shift+P)"));
            EXPECT_EQ(texts.at(4), QStringLiteral("Translate to English"));
            EXPECT_EQ(texts.at(5), QStringLiteral("Translate to English and replace(Ctrl+Shift+R)"));
        } else {
            EXPECT_EQ(texts.at(3), QStringLiteral("Translate to English"));
        }
    }
}

TEST_F(ToolbarViews, AClearedShortcutLeavesNoSuffixAndTheRowFollowsTheSelectionWhenShownAgain)
{
    // Clearing the stored proofread shortcut removes the suffix from that tooltip.
    UserDefaults::standard().setString(QStringLiteral("shortcut.proofread"), QString());
    showToolbar(selection(QStringLiteral("teh"), false));
    auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
    auto* row = qobject_cast<ToolView*>(toolbar->contentView());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->buttons().size(), 4);

    // A visible toolbar keeps the row it was shown with.
    publish(selection()); // editable now, but the toolbar stays as it was shown
    EXPECT_EQ(row->buttons().size(), 4);
    // Hiding and then showing again refreshes this same row object to six buttons.
    publish(std::nullopt);
    publish(selection());
    EXPECT_EQ(row->buttons().size(), 6);
    EXPECT_EQ(row->button(QStringLiteral("Proofread"))->tooltip(), QStringLiteral("Proofread and replace"));
}

TEST_F(ToolbarViews, PickingALanguageStoresItAtOnceAndRunsTheButtonsAction)
{
    showToolbar(selection());
    auto* toolbar = qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView());
    auto* row = qobject_cast<ToolView*>(toolbar->contentView());
    ToolbarButton* button = row->button(QStringLiteral("Translate to English and replace"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->chevronButton());
    // A chevron click opens the language list as a popover.
    QTest::mouseClick(button->chevronButton(), Qt::LeftButton);
    ASSERT_TRUE(button->isExpanding());
    ASSERT_TRUE(button->popover());
    // Eighteen items exceed the 280-point cap, so the list is 160 × 280, matching the size table
    // in CellsAndListSizes.
    EXPECT_EQ(button->popover()->contentRect().size(), QSize(160, 280));
    EXPECT_EQ(button->popover()->arrowEdge(), Qt::BottomEdge) << "the list opens above the chevron";
    QTest::mouseClick(button->chevronButton(), Qt::LeftButton); // open already: nothing changes
    EXPECT_TRUE(button->isExpanding());

    auto* list = button->popover()->findChild<FlexibleListView*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->flatItems().size(), 18);
    const QString tenth = list->flatItems().at(9).title;
    // This is the tenth entry in flat order.
    EXPECT_EQ(tenth, QStringLiteral("Japanese"));
    ASSERT_TRUE(list->rowFor(tenth));
    // The QPointer becomes null if the click destroys the button, so the tooltip is checked only
    // while the button exists.
    const QPointer<ToolbarButton> guard(button);
    QTest::mouseClick(list->rowFor(tenth), Qt::LeftButton);
    if (guard) {
        EXPECT_EQ(guard->tooltip(), QStringLiteral("Translate to Japanese and replace(Ctrl+Shift+R)"));
    }

    // The picked language is stored at once under the replacing-language key.
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("selectedReplacingTargetLanguage")),
              QStringLiteral("Japanese"));
    EXPECT_FALSE(button->isExpanding());
    // The action starts within the click, so loading is already on before any event loop turn.
    EXPECT_TRUE(manager->isLoading()) << "translate-and-replace did not run";
    EXPECT_EQ(manager->loadingText(), QStringLiteral("Translating..."));
    // Waiting for the gateway round trip to end the loading state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->isLoading(); }, eventually::patienceMs));
    const auto requests = backend->recordedRequests("chatCompletions");
    ASSERT_EQ(requests.size(), 1u);
    // The picked language reaches the request body as the Language parameter.
    EXPECT_NE(requests.front().body.find("Language:Japanese"), std::string::npos);
}

TEST_F(ToolbarViews, TheRowTellsTheManagerWhileThePointerIsOverItOrItsList)
{
    showToolbar(selection());
    auto* row = qobject_cast<ToolView*>(
        qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView())->contentView());
    // Hover state here comes only from these synthetic events.
    enter(row);
    EXPECT_TRUE(manager->isHoveringOnToolbar());
    ToolbarButton* translate = row->button(QStringLiteral("Translate to English"));
    translate->expand();
    enter(translate->popover());
    // Leaving the row while over its open list keeps the hover.
    leave(row);
    EXPECT_TRUE(manager->isHoveringOnToolbar()) << "the pointer is on the list";
    leave(translate->popover());
    EXPECT_FALSE(manager->isHoveringOnToolbar());
}

TEST(ToolbarButtonLayout, CellsAndListSizes)
{
    // runs counts action calls across the three buttons.
    int runs = 0;
    ToolbarButton plain({.systemName = QStringLiteral("text.magnifyingglass"),
                         .tooltip = QStringLiteral("Plain"),
                         .action = [&] { ++runs; }});
    EXPECT_FALSE(plain.chevronButton());
    // An icon-only cell without a list is 36 × 32 and has no chevron.
    EXPECT_EQ(plain.iconButton()->size(), QSize(36, 32));
    QTest::mouseClick(plain.iconButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    // Without any image, the cell keeps the same size and still runs its action.
    ToolbarButton empty({.tooltip = QStringLiteral("Empty"), .action = [&] { ++runs; }});
    EXPECT_EQ(empty.iconButton()->size(), QSize(36, 32));
    QTest::mouseClick(empty.iconButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 2);

    // The binding holds the chosen menu item and starts at B.
    auto chosen = Binding<std::optional<QString>>::stored(QStringLiteral("B"));
    ToolbarButton withList({.imageName = QStringLiteral("translate"),
                            .tooltip = QStringLiteral("List"),
                            .subMenus = QStringList{"A", "B"},
                            .selectedMenuItem = chosen,
                            .action = [&] { ++runs; }});
    withList.adjustSize();
    EXPECT_EQ(withList.iconButton()->size(), QSize(28, 32));
    ASSERT_TRUE(withList.chevronButton());
    EXPECT_EQ(withList.chevronButton()->size(), QSize(10, 30));
    // 28 + 1 + 10 + 1 = 40 covers the icon, the chevron and two 1-point spacings.
    EXPECT_EQ(withList.width(), 28 + 1 + 10 + 1);

    // Confirming the item already chosen still closes the list and runs the action.
    withList.expand();
    // Two items get the minimum list height of 80.
    EXPECT_EQ(withList.popover()->contentRect().size(), QSize(160, 80));
    withList.submit(QStringLiteral("B"));
    EXPECT_FALSE(withList.isExpanding());
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(chosen.value(), QStringLiteral("B"));

    struct Size {
        qsizetype items;
        int height;
    };
    // The pairs fit 25 points per item, kept between 80 and 280. For example, 3 × 25 = 75 rises to
    // 80, 11 × 25 = 275 stays, and 12 × 25 = 300 falls to 280.
    for (const Size s : {Size{0, 80}, Size{2, 80}, Size{3, 80}, Size{4, 100}, Size{11, 275}, Size{12, 280},
                         Size{18, 280}}) {
        EXPECT_EQ(ToolbarButton::popoverSize(s.items), QSize(160, s.height)) << s.items << " items";
    }
}

TEST_F(ToolbarViews, TheTooltipWaitsForThePointerToRestAndLeavesWithIt)
{
    // A 40 ms delay keeps the waits below short; the delay is set back to 1000 at the end.
    ToolbarButton::setTooltipDelayForTesting(40);
    TooltipWindowManager& tooltips = TooltipWindowManager::shared();
    // The tooltip window is shared, so one left visible by an earlier test is hidden first.
    if (tooltips.window())
        tooltips.window()->orderOut();
    ToolbarButton button({.imageName = QStringLiteral("list"), .tooltip = QStringLiteral("Summarize")});
    // Away from where the window system's own pointer rests, so only the test's events count.
    button.move(900, 700);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, eventually::patienceMs));
    // Lets the newly shown window settle before the synthetic events start.
    eventually::runFor(60);

    enter(button.iconButton());
    // Entering only schedules the tooltip, and leaving before the delay cancels it.
    EXPECT_TRUE(button.hasPendingTooltip());
    leave(button.iconButton());
    EXPECT_FALSE(button.hasPendingTooltip());
    // 100 ms is well past the 40 ms delay, so a tooltip that had not been cancelled would have
    // shown by now.
    eventually::runFor(100);
    EXPECT_TRUE(!tooltips.window() || !tooltips.window()->isVisible()) << "a cancelled tooltip showed";

    // The tooltip is placed from the reported pointer location, not from the widget's position.
    desktop->screens().setMouseLocation(QPointF(500, 500));
    enter(button.iconButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tooltips.window() && tooltips.window()->isVisible(); }, eventually::patienceMs));
    EXPECT_EQ(tooltips.tooltip(), QStringLiteral("Summarize"));
    const QRectF frame = tooltips.window()->frame();
    // x = 500 + 10 = 510. With y growing upward, the top edge y + height is 500 − 14 = 486.
    EXPECT_DOUBLE_EQ(frame.x(), 510);
    EXPECT_DOUBLE_EQ(frame.y() + frame.height(), 486) << "the top edge is 14 points below the pointer";
    auto* view = qobject_cast<TooltipView*>(tooltips.window()->rootView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->label()->text(), QStringLiteral("Summarize"));

    leave(button.iconButton());
    // Leaving hides a shown tooltip at once.
    EXPECT_FALSE(tooltips.window()->isVisible());

    // A button that goes away under the pointer (the toolbar hides) takes its tooltip along.
    enter(button.iconButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tooltips.window()->isVisible(); }, eventually::patienceMs));
    button.hide();
    EXPECT_FALSE(tooltips.window()->isVisible());

    desktop->screens().setMouseLocation(QPointF(1400, 880));
    tooltips.show(QStringLiteral("A much longer tooltip text"));
    EXPECT_EQ(view->label()->text(), QStringLiteral("A much longer tooltip text"));
    // 1400 + 10 = 1410, so the same offset applies even with a long text near the far corner.
    EXPECT_DOUBLE_EQ(tooltips.window()->frame().x(), 1410) << "not kept inside the screen";
    tooltips.window()->orderOut();
    // The tooltip delay is set back to 1000 ms for later tests.
    ToolbarButton::setTooltipDelayForTesting(1000);
}

TEST_F(ToolbarViews, ATemplateMissingFromTheListIsLoggedAndTheOtherButtonsKeepWorking)
{
    // A cached list that holds only "explain".
    const QString cache = QDir(RemoteDataBase::dataDirectory()).filePath(QStringLiteral("prompt_templates.json"));
    {
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"([{"id": "explain", "system": "Explain.", "instruction": "Explain:",
                        "require_responding_language": false, "can_use_data_as_only_parameter": true,
                        "params": []}])");
    }
    // Reloading from the cache leaves explain as the only known template.
    PromptTemplates::shared().reload();
    ASSERT_EQ(PromptTemplates::shared().templates().size(), 1);
    // The cache is removed and the full list reloaded however the test ends.
    const auto restore = qScopeGuard([&] {
        QFile::remove(cache);
        PromptTemplates::shared().reload();
    });

    // Captures log lines from this point on.
    LogCapture log;
    showToolbar(selection());
    // Proofread has no template, so it logs one error line, the toolbar closes as after a finished
    // action, and no error is set.
    manager->proofreadAndReplace();
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("template not found for id: proofread")).size(), 1);
    EXPECT_FALSE(manager->isVisible()) << "ends as a finished action";
    EXPECT_FALSE(manager->error().has_value());

    // A missing template yields a null command and one more error line.
    EXPECT_EQ(ToolView::createCommand(QStringLiteral("Translate"), PromptTemplate::ID::translate), nullptr);
    EXPECT_EQ(log.linesWith("ERROR", QStringLiteral("template not found for id: translate")).size(), 1);
    const CommandPtr explain = ToolView::createCommand(QStringLiteral("Explain"), PromptTemplate::ID::explain);
    ASSERT_TRUE(explain);
    // The command carries the current selection text.
    EXPECT_EQ(explain->data, QStringLiteral("teh"));
    settle(50);
    // After a short wait, no request has reached the gateway.
    EXPECT_TRUE(backend->recordedRequests("chatCompletions").empty());
}

TEST_F(ToolbarViews, ExplainSummarizeAndTranslateOpenAResultPageForTheTextSelectedAtClickTime)
{
    // The target language is stored ahead so that the translate tooltip picks it up.
    UserDefaults::standard().setString(QStringLiteral("selectedTranslationTargetLanguage"), QStringLiteral("German"));
    showToolbar(selection());
    auto* row = qobject_cast<ToolView*>(
        qobject_cast<FloatingToolbar*>(manager->toolbarWindow()->rootView())->contentView());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->button(QStringLiteral("Translate to "))->tooltip(), QStringLiteral("Translate to German"));
    // The selection changes between showing the toolbar and the click (the toolbar stays).
    publish(selection(QStringLiteral("quick")));

    struct Case {
        const char* button;
        QString name;
        std::optional<QString> language;
    };
    QList<CommandPtr> opened;
    // The listener is connected to the shared ToolbarManager, not the fixture's own manager,
    // because that is where the row's buttons request a result page.
    const QMetaObject::Connection connection = QObject::connect(
        &ToolbarManager::shared(), &ToolbarManager::openResultRequested,
        [&opened](const CommandPtr& command) { opened << command; });
    for (const Case& c : {Case{"Explain", "Explain", std::nullopt}, Case{"Summarize", "Summarize", std::nullopt},
                          Case{"Translate to ", "Translate", QStringLiteral("German")}}) {
        SCOPED_TRACE(c.button);
        opened.clear();
        // Each click must emit exactly one command built from the selection at click time, "quick"
        // and not "teh".
        QTest::mouseClick(row->button(QString::fromLatin1(c.button))->iconButton(), Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1);
        const CommandPtr command = opened.first();
        ASSERT_TRUE(command);
        EXPECT_EQ(command->name, c.name);
        EXPECT_EQ(command->data, QStringLiteral("quick"));
        // Only Translate carries a language, along with its parameter name and the full list of
        // target languages.
        EXPECT_EQ(command->selectedSubmenu, c.language);
        if (c.language) {
            EXPECT_EQ(command->subMenuParamName, QStringLiteral("Language"));
            EXPECT_EQ(command->subMenus, ToolbarManager::targetLanguages());
        }
    }
    QObject::disconnect(connection);
}
