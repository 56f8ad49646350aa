#include "result/ResultView.h"

#include "auth/AuthService.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "launcher/LauncherPanelManager.h"
#include "data/AIModels.h"
#include "llm/CommandStreamChatSession.h"
#include "platform/Platform.h"
#include "result/AIModelRow.h"
#include "result/MessageInputView.h"
#include "result/MessageResponseView.h"
#include "result/ScrollToBottomButton.h"
#include "result/StopButton.h"
#include "result/UserMessageView.h"
#include "settings/AppSettings.h"
#include "toolbar/ModelListSections.h"
#include "toolbar/PopupView.h"
#include "ui/ActionButton.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/ButtonStyles.h"
#include "ui/Indicators.h"
#include "ui/Motion.h"
#include "ui/SteadyScrollBar.h"
#include "ui/SystemSymbol.h"
#include "windows/FloatingPanel.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The model selector's label: a grey plate at 0.2 behind it, radius 6, while the pointer is
// over it.
class ModelSelectorLabel final : public QWidget {
public:
    ModelSelectorLabel() { setAttribute(Qt::WA_Hover); }
    bool isHovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_hovering = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hovering = false;
        update();
        QWidget::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_hovering)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedRect(QRectF(rect()), 6), KitColor::gray(0.2));
    }

private:
    bool m_hovering = false;
};

} // namespace

// A floating button coming in and going out: its presence (0 gone, 1 there) runs along a curve;
// the button is shown from the moment it starts coming and hidden once it has gone. A button
// on its way out takes no clicks. Nothing runs while the page is not on screen: the button
// then jumps to where it is going.
class ResultView::FloatingPresence {
public:
    FloatingPresence(QWidget* button, std::function<void(qreal)> apply, const Motion::Curve& curve)
        : m_button(button)
        , m_apply(std::move(apply))
        , m_animation(new QVariantAnimation(button))
    {
        Motion::apply(*m_animation, curve);
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, button,
                         [this](const QVariant& value) { set(value.toDouble()); });
        QObject::connect(m_animation, &QAbstractAnimation::finished, button, [this] {
            if (!m_shown)
                m_button->hide();
        });
        set(0);
        m_button->hide();
    }
    ~FloatingPresence()
    {
        // The animation belongs to the button, which outlives this: it must not call back.
        QObject::disconnect(m_animation, nullptr, m_button, nullptr);
        delete m_animation;
    }
    FloatingPresence(const FloatingPresence&) = delete;
    FloatingPresence& operator=(const FloatingPresence&) = delete;

    bool isShown() const { return m_shown; }
    qreal value() const { return m_value; }

    void setShown(bool shown)
    {
        if (shown == m_shown)
            return;
        m_shown = shown;
        m_button->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        if (shown)
            m_button->show();
        m_animation->stop();
        if (!m_button->isVisible()) {
            finish();
            return;
        }
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(shown ? 1.0 : 0.0);
        m_animation->start();
    }

    // Straight to where it is going (the page left the screen).
    void finish()
    {
        m_animation->stop();
        set(m_shown ? 1 : 0);
        m_button->setVisible(m_shown);
    }

private:
    void set(qreal value)
    {
        m_value = value;
        m_apply(value);
    }

    QWidget* m_button;
    std::function<void(qreal)> m_apply;
    QVariantAnimation* m_animation;
    bool m_shown = false;
    qreal m_value = 0;
};

ResultView::ResultView(CommandPtr command, Binding<bool> isPinned, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_command(std::move(command))
    , m_onDismiss(std::move(onDismiss))
    , m_isPinned(std::move(isPinned))
{
    setObjectName(QStringLiteral("ResultPage"));
    const AIModel model = pageModel();
    m_chat = new CommandStreamChatSession(model.provider, model.model, std::make_shared<Conversation>(), this);
    m_selectedModel = model;

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 10, 0, pageBottomPadding);
    page->setSpacing(0);
    page->addWidget(makeHeader());

    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("result"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A streaming answer changes the bar's range at every chunk: it paints only when that shows.
    m_scrollArea->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    // It grows with a streaming answer at every chunk and paints nothing itself: a resize
    // repaints only what it uncovers, not everything the page shows.
    m_content->setAttribute(Qt::WA_StaticContents);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(16, 0, 16, 0);
    contentLayout->setSpacing(20);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(20);
    m_rows->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(m_rows);
    contentLayout->addSpacing(10);
    m_bottomAnchor = new QWidget;
    m_bottomAnchor->setObjectName(QStringLiteral("bottomID"));
    m_bottomAnchor->setFixedHeight(1);
    contentLayout->addWidget(m_bottomAnchor);
    contentLayout->addStretch(1);
    m_scrollArea->setWidget(m_content);
    page->addSpacing(10);
    page->addWidget(m_scrollArea, 1);

    m_input = new MessageInputView(m_chat);
    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(16, 10, 16, 0);
    inputRow->addWidget(m_input);
    page->addLayout(inputRow);

    m_stopButton = new StopButton([this] { m_chat->cancel(); }, this);
    m_scrollButton = new ScrollToBottomButton([this] { scrollToBottom(); }, this);
    m_stopPresence = std::make_unique<FloatingPresence>(
        m_stopButton, [this](qreal value) { m_stopButton->setPresence(value); }, Motion::stopButton());
    m_scrollPresence = std::make_unique<FloatingPresence>(
        m_scrollButton,
        [this](qreal value) {
            m_scrollButton->setPresence(value);
            placeFloatingButtons();
        },
        Motion::scrollToBottomButton());

    connect(m_chat->conversation().get(), &Conversation::messagesChanged, this, [this] {
        syncMessageRows();
        updateScrollButtonVisibility();
    });
    connect(m_chat, &BaseChatSession::errorChanged, this, &ResultView::syncErrorRow);
    connect(m_chat, &StreamChatSession::isReceivingChanged, this, &ResultView::syncFloatingButtons);
    connect(m_chat, &StreamChatSession::isCanceledChanged, this, &ResultView::syncFloatingButtons);
    connect(m_chat, &StreamChatSession::isReceivingChanged, this, &ResultView::syncHeader);
    connect(m_chat, &StreamChatSession::isWaitingForFirstByteChanged, this, &ResultView::syncHeader);
    m_scrollAnimation = new QVariantAnimation(this);
    Motion::apply(*m_scrollAnimation, Motion::scrollToEnd());
    m_scrollAnimation->setStartValue(0.0);
    m_scrollAnimation->setEndValue(1.0);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { stepScrollToBottom(value.toDouble()); });
    connect(m_chat, &StreamChatSession::isSendingChanged, this, [this] {
        if (m_chat->isSending()) {
            m_followsNewRows = true;
            scrollToBottom();
        }
    });
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        // The rows of a send are laid out after the send began: follow them to the end.
        if (m_followsNewRows)
            scrollToBottom();
        QTimer::singleShot(0, this, &ResultView::measureScroll);
    });
    // Until the answer's first text arrives; the user scrolling ends it too, and takes over
    // from a glide under way.
    connect(bar, &QScrollBar::actionTriggered, this, [this] {
        m_followsNewRows = false;
        m_scrollAnimation->stop();
    });
    connect(m_chat, &StreamChatSession::isWaitingForFirstByteChanged, this, [this] {
        if (!m_chat->isWaitingForFirstByte())
            m_followsNewRows = false;
    });
    connect(bar, &QScrollBar::valueChanged, this, &ResultView::measureScroll);

    syncMessageRows();
    syncErrorRow();
    syncFloatingButtons();
    // The Back symbol is drawn in the text colour of the appearance.
    AppearanceChange::follow(this, [this] { syncHeader(); });
}

ResultView::~ResultView()
{
    // Destroyed without leaving the stack first (the panel itself is going): stop the
    // answer and the key monitor, but leave the panel, which may be half gone, alone.
    if (m_appeared && !m_disappeared) {
        m_chat->cancel();
        if (m_eventMonitor)
            platform::current().eventMonitors().removeMonitor(*m_eventMonitor);
    }
}

AIModel ResultView::pageModel() const
{
    return m_command->chosenModel ? *m_command->chosenModel : AppSettings().value().userDefaultModel();
}

QWidget* ResultView::makeHeader()
{
    auto* header = new QWidget;
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    auto* back = new StyledButton(QString(), std::make_shared<BorderlessButtonStyle>());
    back->setIconSize({14, 14});
    back->setToolTip(QStringLiteral("Back"));
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_onDismiss)
            m_onDismiss();
    });
    m_backButton = back;
    row->addWidget(back);

    auto* selector = new PopupView(
        280, 300, PopupView::Position::top, QStringLiteral("Select Model"),
        ModelListSections::sections(AIModels::shared().providerModels()),
        FlexibleListView::SelectedItem{
            [this]() -> std::optional<ListItem> {
                if (!m_selectedModel)
                    return std::nullopt;
                return ModelListSections::item(*m_selectedModel);
            },
            [](const std::optional<ListItem>&) {
                // The pick handler stores the model; the pop-up never writes the selection.
            }},
        [this](const ListItem& item) { rerun(item.as<AIModel>()); },
        [](const ListItem& item, bool selected, bool hovered) -> QWidget* {
            return new AIModelRow(item.as<AIModel>(), selected, hovered);
        },
        [this](const QString& title) { return modelSelectorLabel(title); });
    selector->setFocusPolicy(Qt::NoFocus);
    // The list follows the model list (a sign-in or a refresh while the page is up).
    connect(&AIModels::shared(), &AIModels::providerModelsChanged, selector,
            [selector] { selector->setSections(ModelListSections::sections(AIModels::shared().providerModels())); });
    m_modelSelector = selector;
    row->addWidget(selector);
    row->addStretch(1);

    auto* pin = new StyledButton(QString(), std::make_shared<BorderlessButtonStyle>());
    pin->setIconSize({16, 16});
    pin->setFocusPolicy(Qt::NoFocus);
    connect(pin, &QAbstractButton::clicked, this, [this] {
        m_isPinned.setValue(!m_isPinned.value());
        syncHeader();
    });
    m_pinButton = pin;
    row->addWidget(pin);
    return header;
}

QWidget* ResultView::modelSelectorLabel(const QString& title)
{
    auto* label = new ModelSelectorLabel;
    label->setObjectName(QStringLiteral("ModelSelectorLabel"));
    m_modelSelectorLabel = label;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto* text = new QLabel;
    // Model names come from the backend: plain text.
    text->setTextFormat(Qt::PlainText);
    text->setText(title);
    QFont font = text->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    text->setFont(font);
    AppearanceChange::setColor(text, QPalette::WindowText, [] {
        return Appearances::current() == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
    });
    row->addWidget(text);
    auto* chevron = new QLabel;
    AppearanceChange::follow(chevron, [chevron] {
        chevron->setPixmap(SystemSymbol::pixmap(QStringLiteral("chevron.right"), {10, 10}, KitColor::secondary(),
                                                chevron->devicePixelRatioF()));
    });
    row->addWidget(chevron);
    return label;
}

void ResultView::syncHeader()
{
    const bool busy = m_chat->isWaitingForFirstByte() || m_chat->isReceiving();
    m_modelSelector->setEnabled(!busy);
    // Symbols are drawn in the text colour of the appearance.
    const QColor foreground = QApplication::palette().color(QPalette::WindowText);
    m_backButton->setIcon(QIcon(SystemSymbol::pixmap(QStringLiteral("chevron.left"), {14, 14}, foreground, devicePixelRatioF())));
    const bool pinned = m_isPinned.value();
    m_pinButton->setIcon(ImageAsset::icon(pinned ? QStringLiteral("pin-off") : QStringLiteral("pin")));
    m_pinButton->setToolTip(pinHelpText());
}

bool ResultView::isModelChooserHovering() const
{
    const auto* label = static_cast<const ModelSelectorLabel*>(m_modelSelectorLabel.data());
    return label && label->isHovering();
}

QString ResultView::modelSelectorTitle() const
{
    return m_modelSelector->title();
}

QString ResultView::pinHelpText() const
{
    return m_isPinned.value() ? QStringLiteral("Unpin window") : QStringLiteral("Pin window");
}

void ResultView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncHeader();
    if (!m_appeared)
        onPageAppear();
}

void ResultView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No animation runs off screen.
    m_stopPresence->finish();
    m_scrollPresence->finish();
    if (isScrollingToBottom()) {
        m_scrollAnimation->stop();
        stepScrollToBottom(1);
    }
}

void ResultView::onPageAppear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel())
        panel->setIsPinned(m_isPinned);
    m_eventMonitor = platform::current().eventMonitors().addLocalMonitor(
        platform::eventMask(platform::EventType::keyDown),
        [page = QPointer<ResultView>(this)](const platform::Event& event) -> std::optional<platform::Event> {
            if (!page)
                return event;
            return page->handleKeyDown(event);
        });
    QTimer::singleShot(0, this, &ResultView::send);
}

void ResultView::send()
{
    m_chat->send(m_command);
}

std::optional<platform::Event> ResultView::handleKeyDown(const platform::Event& event)
{
    if (event.keyCode == platform::keycode::escape) {
        // Only a key typed into the panel that shows this page: the program's other windows
        // keep their Esc (the sign-in window opened by "Login", while the panel is hidden
        // with this page kept for the retry, closes with it).
        if (!isVisible() || !window()->windowHandle() || QGuiApplication::focusWindow() != window()->windowHandle())
            return event;
        if (m_onDismiss) {
            // The back action removes this page; let the key handling finish first.
            QTimer::singleShot(0, this, [this] {
                if (m_onDismiss)
                    m_onDismiss();
            });
        }
        return std::nullopt;
    }
    return event;
}

void ResultView::onPageDisappear()
{
    if (m_disappeared)
        return;
    m_disappeared = true;
    m_chat->cancel();
    m_isPinned.setValue(false);
    if (FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel())
        panel->setIsPinned(Binding<bool>::constant(false));
    if (m_eventMonitor)
        platform::current().eventMonitors().removeMonitor(*m_eventMonitor);
}

void ResultView::rerun(const AIModel& model)
{
    if (!m_chat->isFinished())
        m_chat->cancel();
    m_command->chosenModel = model;
    m_selectedModel = model;
    syncHeader();
    // Assistant rows show the model of the page: rebuild them for the new one.
    for (const auto& view : std::as_const(m_rowViews))
        delete view.data();
    m_rowViews.clear();
    syncMessageRows();
    QTimer::singleShot(0, this, &ResultView::send);
}

QList<QWidget*> ResultView::messageRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (QWidget* w = m_rows->itemAt(i)->widget(); w && w != m_errorRow)
            rows.append(w);
    }
    return rows;
}

void ResultView::syncMessageRows()
{
    const auto& messages = m_chat->conversation()->messages();
    QSet<QString> live;
    for (const MessagePtr& message : messages)
        live.insert(message->id());
    for (auto it = m_rowViews.begin(); it != m_rowViews.end();) {
        if (!live.contains(it.key())) {
            // A row may go while one of its own buttons is being clicked (a regenerate, an
            // insert that changes the conversation): it leaves the list now and is deleted
            // once that click is over.
            if (QWidget* row = it.value().data()) {
                m_rows->removeWidget(row);
                row->hide();
                row->deleteLater();
            }
            it = m_rowViews.erase(it);
        } else {
            ++it;
        }
    }
    int index = 0;
    for (const MessagePtr& message : messages) {
        QWidget* row = m_rowViews.value(message->id());
        if (!row) {
            if (message->role() == ChatRole::user)
                row = new UserMessageView(message);
            else if (message->role() == ChatRole::assistant)
                row = new MessageResponseView(message, m_chat, pageModel());
            else
                continue;
            m_rowViews.insert(message->id(), row);
        }
        if (m_rows->indexOf(row) != index) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(index, row);
        }
        ++index;
    }
}

QString ResultView::localizedDescription(const ChatError& error)
{
    switch (error.kind()) {
    case ChatError::Kind::completion:
        return error.completionError()->message;
    case ChatError::Kind::cancelled:
        return QStringLiteral("The request was cancelled.");
    case ChatError::Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case ChatError::Kind::transport:
        return QStringLiteral("Could not connect to the server.");
    case ChatError::Kind::decoding:
        return QStringLiteral("The answer could not be read.");
    case ChatError::Kind::httpStatus:
        // A failing status whose body is not the gateway's error object (a proxy's page,
        // a bare text, nothing): the status itself is what the user can act on.
        if (error.httpStatus() == 429)
            return QStringLiteral("The service is busy or the limit was reached (%1).").arg(error.statusLine());
        return QStringLiteral("The server answered %1.").arg(error.statusLine());
    }
    return {};
}

std::optional<QString> ResultView::errorMessage() const
{
    const auto& error = m_chat->error();
    if (!error)
        return std::nullopt;
    return localizedDescription(*error);
}

std::optional<std::pair<ServerAPIError::Code, QString>> ResultView::serverError() const
{
    const auto& error = m_chat->error();
    if (!error || !error->completionError())
        return std::nullopt;
    const ChatCompletionError& completion = *error->completionError();
    const auto code = completion.backendCode();
    if (!code)
        return std::nullopt;
    return std::make_pair(*code, completion.message);
}

void ResultView::syncErrorRow()
{
    delete m_errorRow.data();
    m_errorRow = nullptr;
    m_errorView = nullptr;
    const auto message = errorMessage();
    if (!message)
        return;
    // The codes the user can act on; every other code, and an error without one, offers nothing.
    std::optional<QString> actionText;
    void (ResultView::*act)() = nullptr;
    if (const auto server = serverError()) {
        switch (server->first) {
        case ServerAPIError::Code::loginRequired:
            actionText = QStringLiteral("Login");
            act = &ResultView::signInAndRetry;
            break;
        case ServerAPIError::Code::freeQuotaExceeded:
            actionText = QStringLiteral("Update to Pro");
            act = &ResultView::openPricingPage;
            break;
        default:
            break;
        }
    }
    std::function<void()> action;
    if (act) {
        action = [page = QPointer<ResultView>(this), act] {
            if (page)
                (page->*act)();
        };
    }
    // The row's padding lies around the red box, not inside it.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ErrorRow"));
    auto* padding = new QVBoxLayout(row);
    padding->setContentsMargins(8 + 36, 12, 0, 0);
    m_errorView = new ErrorView(*message, actionText, action);
    padding->addWidget(m_errorView);
    m_errorRow = row;
    m_rows->addWidget(row);
}

void ResultView::signInAndRetry()
{
    LauncherPanelManager& launcher = LauncherPanelManager::shared();
    launcher.setKeepsCurrentPage(true);
    if (FloatingPanel* panel = launcher.floatingPanel())
        panel->orderOut(QStringLiteral("the sign-in takes its place"));
    AuthService::shared().signIn([page = QPointer<ResultView>(this)] {
        LauncherPanelManager::shared().show();
        if (page)
            QTimer::singleShot(0, page, &ResultView::send);
    });
}

void ResultView::openPricingPage()
{
    const QUrl url = pricingURL();
    QLOG_INFO(QStringLiteral("Opening the pricing page %1").arg(url.toString()));
    platform::current().workspace().openURL(url);
}

void ResultView::syncFloatingButtons()
{
    m_stopPresence->setShown(m_chat->isReceiving() && !m_chat->isCanceled());
    m_scrollPresence->setShown(m_isScrollButtonVisible);
    placeFloatingButtons();
}

bool ResultView::isStopButtonShown() const
{
    return m_stopPresence->isShown();
}

void ResultView::placeFloatingButtons()
{
    if (!m_stopPresence || !m_scrollPresence)
        return;
    // 80 points above the page's own bottom padding of 16.
    const int bottom = height() - pageBottomPadding - buttonBottomPadding;
    m_stopButton->resize(m_stopButton->sizeHint());
    m_stopButton->move(width() - 16 - m_stopButton->width(), bottom - m_stopButton->height());
    // The scroll button comes up from 10 points below its place.
    const int drop = qRound((1 - m_scrollPresence->value()) * 10);
    m_scrollButton->move((width() - m_scrollButton->width()) / 2, bottom - m_scrollButton->height() + drop);
    m_stopButton->raise();
    m_scrollButton->raise();
}

void ResultView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFloatingButtons();
    QTimer::singleShot(0, this, &ResultView::measureScroll);
}

void ResultView::measureScroll()
{
    bool changed = false;
    const qreal content = m_content->height();
    if (qAbs(content - m_contentViewHeight) > 1) {
        m_contentViewHeight = content;
        changed = true;
    }
    const qreal visible = m_scrollArea->viewport()->height();
    if (qAbs(visible - m_scrollViewHeight) > 1) {
        m_scrollViewHeight = visible;
        changed = true;
    }
    const qreal offset = m_scrollArea->verticalScrollBar()->value();
    if (qAbs(offset - m_scrollOffset) > 5) {
        m_scrollOffset = offset;
        changed = true;
    }
    if (changed)
        updateScrollButtonVisibility();
}

void ResultView::updateScrollButtonVisibility()
{
    if (m_contentViewHeight <= 0 || m_scrollViewHeight <= 0)
        return;
    const qreal distance = m_contentViewHeight - (m_scrollOffset + m_scrollViewHeight);
    const bool can = m_scrollViewHeight < m_contentViewHeight && distance > 30;
    if (can == m_canScrollToBottom)
        return;
    m_canScrollToBottom = can;
    m_isScrollButtonVisible = m_canScrollToBottom;
    syncFloatingButtons();
}

void ResultView::scrollToBottom()
{
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    if (!isVisible()) {
        // Off screen nothing is animated: straight to the end.
        m_scrollAnimation->stop();
        bar->setValue(bar->maximum());
        return;
    }
    // A glide under way already heads for the end, wherever it has moved to.
    if (isScrollingToBottom() || bar->value() == bar->maximum())
        return;
    m_scrollFrom = bar->value();
    m_scrollAnimation->start();
}

bool ResultView::isScrollingToBottom() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void ResultView::stepScrollToBottom(qreal progress)
{
    // Towards the end as it is now: rows laid out during the glide move it.
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    bar->setValue(qRound(m_scrollFrom + (bar->maximum() - m_scrollFrom) * progress));
}
