/*
 * Renders one fixed Markdown sample in a MarkdownView under the light and then the dark
 * appearance, and saves each rendering as a PNG in the directory named by QUORBEL_SCREENSHOT_DIR.
 * render sets the appearance override and the application palette, sizes the host to the view's
 * height for its width, checks the block count, and saves the grab. TearDown clears the override
 * and palette so later tests start from the defaults.
 */
#include "support/DarkPalette.h"
#include "support/Eventually.h"
#include "result/MarkdownView.h"
#include "support/FakeDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Kept as artefacts of the build: run under Xvfb by the result_markdown_screenshots test,
// which sets QUORBEL_SCREENSHOT_DIR; skipped elsewhere.
namespace {

// render expects exactly eight block widgets from this text, so adding or removing a top-level
// element means changing that count too.
const char* const sampleAnswer = R"(## Sorting a list

Here is how to sort **names** in *place*, with a [reference](https://example.com/sort) and ~~no~~ `inline code`:

1. Read the names.
2. Sort them:
   - case-insensitively
   - keeping duplicates
3. Print them.

```swift
// Sort and print
let names = ["Bea", "adam", "Cy"]
let sorted = names.sorted { $0.lowercased() < $1.lowercased() }
for name in sorted where !name.isEmpty { print(name.count, name) } // a long line that has to scroll sideways
```

| Name | Length | Note |
|:-----|------:|:----:|
| adam | 4 | first |
| Bea | 3 | *second* |

```
plain output
  indented
```

> A quoted Remark, set in small caps.

- [x] sort the list
- [ ] ship it
)";

class MarkdownScreenshots : public PlatformFake {
protected:
    void SetUp() override
    {
        directory = qEnvironmentVariable("QUORBEL_SCREENSHOT_DIR");
        if (directory.isEmpty())
            GTEST_SKIP() << "QUORBEL_SCREENSHOT_DIR is not set";
        PlatformFake::SetUp();
        QDir().mkpath(directory);
    }
    void TearDown() override
    {
        Appearances::overrideForTesting(std::nullopt);
        QApplication::setPalette(QPalette());
        // SetUp skips before calling PlatformFake::SetUp when no directory is set, so the base
        // TearDown runs only when its SetUp did.
        if (!directory.isEmpty())
            PlatformFake::TearDown();
    }

    void render(Appearance appearance, const QString& name)
    {
        Appearances::overrideForTesting(appearance);
        QWidget host;
        const bool dark = appearance == Appearance::dark;
        // The dark case starts from a whole dark palette, as a desktop in that look hands it
        // over: scroll bars take roles the view does not set itself.
        QPalette palette = dark ? darkDesktopPalette() : host.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(255, 255, 255));
        palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::Text, dark ? QColor(235, 235, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::Link, dark ? QColor(90, 160, 255) : QColor(0, 100, 220));
        // Links take their colour from the application's palette, as on a desktop in that appearance.
        QApplication::setPalette(palette);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* view = new MarkdownView;
        layout->addWidget(view);
        view->setContent(QString::fromUtf8(sampleAnswer));
        // The first size only lets the window be exposed; the real height comes after the view is
        // shown.
        host.resize(560, 200);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, eventually::patienceMs));
        // 528 is the 560-point width less the 16-point left and right margins; adding 32 covers
        // the top and bottom margins, so the host fits the whole view.
        host.resize(560, view->heightForWidth(528) + 32);
        // Lets the resize and the view's layout take effect before the blocks are counted and the
        // host is grabbed.
        QCoreApplication::processEvents();
        ASSERT_EQ(view->blockWidgets().size(), 8);
        const QString path = QDir(directory).filePath(name);
        ASSERT_TRUE(host.grab().save(path)) << path.toStdString();
        EXPECT_GT(QFileInfo(path).size(), 1000);
    }

    // Empty when the test was skipped; TearDown reads it to decide whether the base setup ran.
    QString directory;
};

} // namespace

TEST_F(MarkdownScreenshots, Light)
{
    render(Appearance::light, "markdown-light.png");
}

TEST_F(MarkdownScreenshots, Dark)
{
    render(Appearance::dark, "markdown-dark.png");
}
