#include "toolbar/FloatingToolbar.h"

#include "platform/Platform.h"
#include "toolbar/ToolView.h"
#include "toolbar/ToolbarManager.h"
#include "ui/AppTheme.h"
#include "ui/Indicators.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

FloatingToolbar::FloatingToolbar(ToolbarManager& toolbarManager, QWidget* parent)
    : QWidget(parent), m_toolbarManager(toolbarManager)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(barHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(&toolbarManager, &ToolbarManager::errorChanged, this, &FloatingToolbar::rebuild);
    connect(&toolbarManager, &ToolbarManager::isLoadingChanged, this, &FloatingToolbar::rebuild);
    connect(&toolbarManager, &ToolbarManager::loadingTextChanged, this, &FloatingToolbar::rebuild);
    // Painted otherwise with and without a compositing manager.
    connect(&platform::current().workspace(), &platform::Workspace::compositingChanged, this, [this] { update(); });
    rebuild();
}

void FloatingToolbar::rebuild()
{
    Content next = Content::toolView;
    if (m_toolbarManager.error())
        next = Content::error;
    else if (m_toolbarManager.isLoading())
        next = Content::loading;

    // The row keeps its hover state and presence while it stays, and an error view stays
    // while it shows the same error (the loading state ends after the error is set); only
    // the loading text and a new error are rebuilt.
    if (m_built && next == m_content
        && (next == Content::toolView || (next == Content::error && m_shownError == m_toolbarManager.error())))
        return;
    m_built = true;
    m_content = next;
    m_shownError = next == Content::error ? m_toolbarManager.error() : std::nullopt;
    if (m_contentView) {
        layout()->removeWidget(m_contentView);
        // Hidden first, so the row reports at once that it is off screen.
        m_contentView->hide();
        m_contentView->deleteLater();
    }
    QWidget* view = nullptr;
    switch (next) {
    case Content::error:
        view = new ErrorDialog(errorText(*m_toolbarManager.error()), this);
        break;
    case Content::loading:
        view = new LoadingDialog(m_toolbarManager.loadingText().value_or(QStringLiteral("Loading...")), this);
        break;
    case Content::toolView:
        view = new ToolView(m_toolbarManager, this);
        break;
    }
    view->setFocusPolicy(Qt::NoFocus);
    m_contentView = view;
    layout()->addWidget(view);
    view->show();
    layout()->activate();
    adjustSize();
    update();
}

std::optional<ServerAPIError::Code> FloatingToolbar::serverErrorCode(const ToolbarError& error)
{
    if (!error.chatError() || !error.chatError()->completionError())
        return std::nullopt;
    return error.chatError()->completionError()->backendCode();
}

std::optional<QString> FloatingToolbar::errorHint(const ToolbarError& error)
{
    const std::optional<ServerAPIError::Code> code = serverErrorCode(error);
    if (code == ServerAPIError::Code::loginRequired)
        return QStringLiteral("please login and retry");
    if (code == ServerAPIError::Code::freeQuotaExceeded)
        return QStringLiteral("please update to Pro plan");
    return std::nullopt;
}

QString FloatingToolbar::errorText(const ToolbarError& error)
{
    switch (error.kind()) {
    case ToolbarError::Kind::selectionChanged:
        return QStringLiteral("The selection changed before the answer arrived, nothing was replaced");
    case ToolbarError::Kind::writeFailed:
        return QStringLiteral("The answer could not be written into the application");
    case ToolbarError::Kind::notEditable:
        return QStringLiteral("This text cannot be edited, nothing was replaced");
    case ToolbarError::Kind::chat:
        break;
    }
    if (error.chatError() && error.chatError()->completionError()) {
        const QString message = error.chatError()->completionError()->message;
        if (const std::optional<QString> hint = errorHint(error))
            return message + QStringLiteral(", ") + *hint;
        return message;
    }
    return QStringLiteral("Something went wrong, please retry later");
}

void FloatingToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = AppTheme::shared().selected().colors().bg();
    if (!platform::current().workspace().isCompositing()) {
        // Without a compositing manager the X server shows the window's pixels as they are,
        // unblended: a see-through pixel shows its colour darkened towards black, so the
        // rounded outline's smoothed edge and the bar's see-through colour would come out as
        // dark specks and a greyed bar. The panel's window shape cuts the corners: every pixel
        // inside it is the bar's own colour, whole.
        painter.fillRect(rect(), background);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, KitColor::withOpacity(background, 0.95));
}
