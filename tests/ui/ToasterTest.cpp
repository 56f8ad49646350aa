/*
 * Exercises the toast machinery: a Toaster holds the presenting flag and the content. A
 * ToastPresenter on a host widget reads them when shown, times the display, and writes the flag
 * back when the toast ends. The tests check the defaults, that content is taken at show time and
 * drawn as plain text, and that the flag is written before the completion runs. They also check
 * that a dismissal happens once, and that title and subtitle wrap, or are cut with an ellipsis,
 * inside the toast for hosts of different sizes.
 */
#include "UiTestSupport.h"
#include "ui/LineLimitedLabel.h"
#include "ui/Toaster.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

TEST(ToasterTest, ANewToasterShowsNothingAndDefaultsToARegularAlert)
{
    Toaster toaster;
    EXPECT_FALSE(toaster.isPresenting());
    QWidget host;
    host.resize(400, 300);
    host.show();
    // forToaster ties a presenter to this host and toaster, so changes to the toaster's flag show
    // or hide it.
    ToastPresenter* presenter = ToastPresenter::forToaster(&host, &toaster);
    EXPECT_FALSE(presenter->isShowing());

    // The spy counts objectWillChange: a single set of the flag must emit it exactly once.
    QSignalSpy willChange(&toaster, &Toaster::objectWillChange);
    toaster.setIsPresenting(true);
    EXPECT_EQ(willChange.size(), 1);
    ASSERT_TRUE(presenter->isShowing());
    EXPECT_EQ(presenter->shownContent().displayMode.kind, ToastDisplayMode::Kind::alert);
    EXPECT_EQ(presenter->shownContent().type.kind, ToastType::Kind::regular);
    EXPECT_TRUE(presenter->titleText().isEmpty());
    EXPECT_TRUE(presenter->subTitleText().isEmpty());
    // With no duration given, the presenter uses 2000 ms and starts its timer when the toast is
    // shown.
    EXPECT_EQ(presenter->durationMs(), 2000);
    EXPECT_TRUE(presenter->isTimerRunning());

    // The display ends (here by a tap): the flag reads false again.
    QTest::mouseClick(presenter, Qt::LeftButton);
    EXPECT_FALSE(presenter->isShowing());
    // The dismissal writes false back to the toaster, so the flag and the screen agree again.
    EXPECT_FALSE(toaster.isPresenting());
}

TEST(ToasterTest, ContentIsTakenWhenShownAndTextStaysPlain)
{
    Toaster toaster;
    QWidget host;
    host.resize(400, 300);
    host.show();
    ToastPresenter* presenter = ToastPresenter::forToaster(&host, &toaster);
    toaster.setDisplayMode({ToastDisplayMode::Kind::hud});
    toaster.setType(ToastType::error(Qt::red));
    toaster.setTitle(QString("Login failed"));
    // The subtitle carries markup. It must come back unchanged and be drawn as literal tags, which
    // the PlainText check on every label enforces.
    toaster.setSubTitle(QString("<i>Invalid</i> login credentials"));
    toaster.setIsPresenting(true);
    EXPECT_EQ(presenter->titleText(), "Login failed");
    EXPECT_EQ(presenter->subTitleText(), "<i>Invalid</i> login credentials");
    // In hud mode the toast sits 12 points below the host's top.
    EXPECT_EQ(presenter->y(), 12);
    for (QLabel* label : presenter->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    toaster.setTitle(QString("Changed later"));
    // The title was read when the toast was shown, so a later change leaves the shown text alone.
    EXPECT_EQ(presenter->titleText(), "Login failed");

    // Turning the flag off hides the toast without a completion.
    toaster.setIsPresenting(false);
    EXPECT_FALSE(presenter->isShowing());
}

TEST(ToasterTest, TheCompletionRunsAfterTheFlagIsWrittenBack)
{
    QWidget host;
    host.resize(300, 300);
    host.show();
    bool flag = false;
    QStringList order;
    // Built directly with a 1000 ms duration, a content provider and a completion that records
    // whether the flag was still true when it ran.
    ToastPresenter presenter(&host, 1000, true, [] { return ToastContent{{}, ToastType::complete(Qt::green), QString("Done"), {}, {}}; },
                             [&] { order << (flag ? "completion while shown" : "completion"); });
    // The binding's setter logs "flag", so the order list shows whether the write-back came before
    // the completion.
    presenter.setBinding({[&] { return flag; }, [&](bool v) { flag = v; order << "flag"; }});
    flag = true;
    // sync reads the binding and, with the flag true, shows the toast.
    presenter.sync();
    EXPECT_EQ(presenter.durationMs(), 1000);
    presenter.dismiss();
    // dismiss wrote false first, so the completion saw the flag false and logged "completion"
    // rather than "completion while shown".
    EXPECT_EQ(order, (QStringList{"flag", "completion"}));
    presenter.dismiss();
    // The second dismiss finds nothing shown and adds nothing to the list.
    EXPECT_EQ(order.size(), 2) << "a toast is dismissed once";
}

namespace {

// Formats a rectangle for failure messages, e.g. QRect(10, 12, 300, 80) gives "10,12 300x80".
std::string text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

} // namespace

// Every line of a toast's text is inside the toast: the toast is as tall as its text wrapped at
// the toast's own width, for the program's short and long messages, in the sign-in window and in
// a small host. A text longer than the host can hold ends with an ellipsis on its last full line
// instead of running out of the toast.
TEST(ToasterTest, EveryLineOfTheTextIsInsideTheToast)
{
    struct Case {
        const char* name;
        ToastType type;
        std::optional<QString> title;
        std::optional<QString> subTitle;
    };
    // Long enough to wrap over many lines, so the toast's height has to grow with the wrapped
    // text.
    const QString serverMessage = QStringLiteral(
        "Your account could not be signed in because the authentication service answered with an error that "
        "carries a long explanation: the request was refused, the session may have expired, or the server is "
        "busy. Please wait a moment and then try again, or sign in with another method.");
    const QList<Case> cases = {
        {"a progress toast", ToastType::loading(), QString("Logging in..."), std::nullopt},
        {"a success toast", ToastType::complete(Qt::green), QString("Login successful"), std::nullopt},
        {"a failure without a message", ToastType::error(Qt::red), QString("Login failed"),
         QString("please try again later")},
        {"a refused Google redirect", ToastType::error(Qt::red), QString("Login failed"),
         QString("The Google sign-in answer does not belong to this sign-in (state mismatch)")},
        {"a Google sign-in left in the browser", ToastType::error(Qt::red), QString("Login failed"),
         QString("The Google sign-in was stopped: no answer came back from the browser within 5 minutes. "
                 "Please try again.")},
        {"a long message of the server", ToastType::error(Qt::red), QString("Login failed"), serverMessage},
        {"a long title and a word longer than a line", ToastType::regular(),
         QString("A title long enough to need a second line in the toast"),
         QString("sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")},
    };
    struct HostSize {
        const char* name;
        QSize size;
    };
    // Each case runs in a 500×700 host and in a 300×260 one; the smaller host may not fit the
    // longer texts whole.
    for (const HostSize& hostSize : {HostSize{"the sign-in window", QSize(500, 700)}, HostSize{"a small host", QSize(300, 260)}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(hostSize.name) + ", " + c.name);
            QWidget host;
            host.resize(hostSize.size);
            host.show();
            // The provider captures the case by reference. This holds because the presenter is
            // destroyed at the end of each iteration, before the loop moves on.
            ToastPresenter presenter(&host, 3000, true, [&c] { return ToastContent{{}, c.type, c.title, c.subTitle, {}}; });
            bool flag = true;
            presenter.setBinding({[&] { return flag; }, [&](bool v) { flag = v; }});
            presenter.sync();
            ASSERT_TRUE(presenter.isShowing());
            EXPECT_TRUE(host.rect().contains(presenter.geometry())) << text(presenter.geometry());
            EXPECT_EQ(presenter.titleText(), c.title.value_or(QString()));
            EXPECT_EQ(presenter.subTitleText(), c.subTitle.value_or(QString()));

            for (const LineLimitedLabel* label : {presenter.titleLabel(), presenter.subTitleLabel()}) {
                // Labels that are not visible within the presenter are skipped, so only text on
                // screen is measured.
                if (!label->isVisibleTo(&presenter))
                    continue;
                SCOPED_TRACE(label->text().toStdString());
                EXPECT_TRUE(presenter.rect().contains(label->geometry())) << text(label->geometry());
                const QStringList lines = label->lines(label->width());
                const QFontMetricsF metrics(label->font());
                // The wrapped lines times the line spacing must fit the label's height, or the
                // last lines would draw below it.
                EXPECT_LE(lines.size() * metrics.lineSpacing(), label->height()) << "lines below the label's bottom";
                for (const QString& line : lines)
                    EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), label->width()) << line.toStdString();
                // Only the tall host must show the whole text; in the small one a cut with an
                // ellipsis is allowed.
                if (hostSize.size.height() >= 700) {
                    // Joining with nothing must rebuild the text, so wrapping drops no characters,
                    // spaces included.
                    EXPECT_EQ(lines.join(QString()), label->text()) << "the whole text is shown";
                }
            }
        }
    }
}

// A text longer than the host can hold is cut at the last line that fits, with an ellipsis.
TEST(ToasterTest, ATextLongerThanTheHostEndsWithAnEllipsisInsideTheToast)
{
    QWidget host;
    host.resize(500, 700);
    host.show();
    QString whole;
    // Three hundred words, "word0 " to "word299 ", which is far more than a 700-high host can
    // show.
    for (int i = 0; i < 300; ++i)
        whole += QStringLiteral("word%1 ").arg(i);
    ToastPresenter presenter(&host, 3000, true, [&whole] {
        return ToastContent{{}, ToastType::error(Qt::red), QString("Login failed"), whole, {}};
    });
    bool flag = true;
    presenter.setBinding({[&] { return flag; }, [&](bool v) { flag = v; }});
    presenter.sync();
    const LineLimitedLabel* label = presenter.subTitleLabel();
    // Wrapped in a lambda so each call rewraps at the label's current width and reflects the
    // layout after the host resizes.
    const auto shown = [label] { return label->lines(label->width()); };
    const QFontMetricsF metrics(label->font());
    EXPECT_TRUE(host.rect().contains(presenter.geometry())) << text(presenter.geometry());
    EXPECT_TRUE(presenter.rect().contains(label->geometry())) << text(label->geometry());
    EXPECT_LE(shown().size() * metrics.lineSpacing(), label->height());
    const QString cut = shown().join(QString());
    // The shown text must end in the ellipsis character U+2026.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // Dropping the ellipsis leaves a prefix of the whole text, so the text is cut only at its end.
    EXPECT_TRUE(whole.startsWith(cut.chopped(1))) << cut.toStdString();
    // The cut falls at the last line that fits, not early, so more than 20 lines remain.
    EXPECT_GT(shown().size(), 20) << "as many lines as fit are shown";

    // The host grows: all of the text fits.
    host.resize(500, 2400);
    // After the host grows to 2400, the presenter lays out again and shows the whole text with no
    // ellipsis.
    EXPECT_EQ(shown().join(QString()), whole);
    EXPECT_TRUE(host.rect().contains(presenter.geometry())) << text(presenter.geometry());
}
