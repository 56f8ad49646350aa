#include "launcher/LauncherPanelManager.h"

#include "core/Log.h"
#include "launcher/LauncherNavigationView.h"
#include "platform/Platform.h"
#include "windows/FloatingPanel.h"
#include "windows/VisualEffectView.h"

#include <QImage>
#include <QImageReader>
#include <QLayout>
#include <QVBoxLayout>

LauncherPanelManager& LauncherPanelManager::shared()
{
    static LauncherPanelManager* manager = new LauncherPanelManager;
    return *manager;
}

LauncherPanelManager::LauncherPanelManager()
    : m_screen(platform::current().screens().mainScreen())
{
}

std::optional<platform::Screen> LauncherPanelManager::screenUnderMouse() const
{
    const platform::Screens& screens = platform::current().screens();
    return screens.screenContaining(screens.mouseLocation());
}

QPointF LauncherPanelManager::centredOrigin(const platform::Screen& screen)
{
    const QRectF f = screen.frame;
    return {f.x() + (f.width() - panelSize) * 0.5, f.y() + (f.height() - panelSize) * 0.5};
}

void LauncherPanelManager::moveToCentre(const platform::Screen& screen)
{
    if (!m_floatingPanel)
        return;
    const QRectF frame = m_floatingPanel->frameInScreenCoordinates();
    m_floatingPanel->setFrameInScreenCoordinates(QRectF(centredOrigin(screen), frame.size()));
}

void LauncherPanelManager::show()
{
    QLOG_DEBUG(QStringLiteral("Showing the launcher"));
    if (!m_floatingPanel)
        m_floatingPanel = createPanel();
    if (!m_placed) {
        m_placed = true;
        if (const auto screen = screenUnderMouse())
            moveToCentre(*screen);
    }
    if (const auto screen = screenUnderMouse()) {
        if (!m_screen || m_screen->name != screen->name) {
            m_screen = screen;
            if (const auto again = screenUnderMouse())
                moveToCentre(*again);
        }
    }
    // Left where it was dragged, but never opened partly off screen, out of reach.
    keepWholeOnScreen();
    if (m_floatingPanel)
        m_floatingPanel->makeKeyAndOrderFront();
    Q_EMIT shown();
}

void LauncherPanelManager::keepWholeOnScreen()
{
    if (!m_floatingPanel)
        return;
    const platform::Screens& screens = platform::current().screens();
    const QRectF frame = m_floatingPanel->frameInScreenCoordinates();
    for (const platform::Screen& screen : screens.screens()) {
        if (screen.frame.contains(frame))
            return;
    }
    std::optional<platform::Screen> target = screens.screenContaining(frame.center());
    if (!target)
        target = m_screen;
    if (!target)
        target = screenUnderMouse();
    if (!target)
        return;
    const QRectF bounds = target->frame;
    // A panel larger than the screen keeps its top-left corner (in screen coordinates, y up:
    // its left and top edges) on the screen.
    const qreal x = qMax(bounds.left(), qMin(frame.x(), bounds.right() - frame.width()));
    const qreal y = qMin(bounds.bottom() - frame.height(), qMax(frame.y(), bounds.top()));
    m_floatingPanel->setFrameInScreenCoordinates(QRectF(QPointF(x, y), frame.size()));
}

void LauncherPanelManager::prepare()
{
    if (m_floatingPanel)
        return;
    m_floatingPanel = createPanel();
    // Styles, layouts, text and icons are settled now too, by one drawing into an image that
    // is dropped at once: they are most of a first show's work.
    m_floatingPanel->ensurePolished();
    if (QLayout* layout = m_floatingPanel->layout())
        layout->activate();
    QImage scratch(m_floatingPanel->size(), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    m_floatingPanel->render(&scratch);
    // The first show reads the clipboard for the context strip, and Qt's first look at the
    // clipboard lists the image formats it can read, loading every image plugin: list them now,
    // in idle time, so the first press of the hot key costs what later ones do.
    QImageReader::supportedMimeTypes();
    QLOG_DEBUG(QStringLiteral("Launcher panel prepared"));
}

FloatingPanel* LauncherPanelManager::createPanel()
{
    FloatingPanel::Options options;
    options.isPresented = Binding<bool>{[this] { return m_isPresent; }, [this](const bool& v) { setIsPresent(v); }};
    options.cornerRadius = 12;
    auto* panel = new FloatingPanel(
        [this](FloatingPanel*) {
            VisualEffectView::Configuration background;
            background.material = VisualEffectView::Material::sidebar;
            background.blendingMode = VisualEffectView::BlendingMode::behindWindow;
            background.state = VisualEffectView::State::active;
            auto* root = new VisualEffectView(background);
            root->setFixedSize(panelSize, panelSize);
            auto* layout = new QVBoxLayout(root);
            layout->setContentsMargins(0, 0, 0, 0);
            m_view = new LauncherNavigationView(*this, root);
            layout->addWidget(m_view);
            return root;
        },
        options);
    panel->setObjectName(QStringLiteral("LauncherPanel"));
    panel->setWindowTitle(QStringLiteral("Quorbel Launcher"));
    panel->resize(panelSize, panelSize);
    QLOG_DEBUG(QStringLiteral("Launcher panel created"));
    return panel;
}

void LauncherPanelManager::open(const CommandPtr& command)
{
    if (!m_floatingPanel || !m_floatingPanel->isKeyWindow())
        show();
    if (m_view)
        m_naviState.navigate(Page(Page::ID::Result, command, Page::Flag::SingleTop));
}

void LauncherPanelManager::setIsPresent(bool present)
{
    if (m_isPresent == present)
        return;
    m_isPresent = present;
    Q_EMIT isPresentChanged();
}

void LauncherPanelManager::resetForTesting()
{
    delete m_floatingPanel.data();
    m_floatingPanel = nullptr;
    m_view = nullptr;
    m_isPresent = false;
    m_keepsCurrentPage = false;
    m_placed = false;
    m_naviState.popToRoot();
    m_screen = platform::current().screens().mainScreen();
}
