#include "result/MessageResponseView.h"

#include "accessibility/TextSelectionManager.h"
#include "core/IdleMemory.h"
#include "core/Log.h"
#include "launcher/LauncherPanelManager.h"
#include "llm/StreamChatSession.h"
#include "platform/Platform.h"
#include "result/AnswerInsertion.h"
#include "result/CopyButton.h"
#include "result/MarkdownView.h"
#include "result/MessageActionButton.h"
#include "result/RemoteImageCache.h"
#include "ui/ActionButton.h"
#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"
#include "ui/Indicators.h"
#include "ui/Motion.h"
#include "ui/SystemSymbol.h"
#include "windows/FloatingPanel.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The 32-point disc with the model's icon, or the placeholder; a loaded icon at `opacity` over
// the placeholder while it fades in.
QPixmap iconDisc(const std::optional<QPixmap>& image, qreal dpr, qreal opacity = 1)
{
    QPixmap disc(QSize(32, 32) * dpr);
    disc.setDevicePixelRatio(dpr);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = Appearances::current() == Appearance::dark;
    painter.setPen(QPen(KitColor::gray(0.4), 1.5));
    painter.setBrush(KitColor::white(dark ? 0.6 : 0.1));
    painter.drawEllipse(QRectF(0.75, 0.75, 30.5, 30.5));
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, 32, 32));
    painter.setClipPath(clip);
    const qreal shown = image ? qBound(0.0, opacity, 1.0) : 0;
    if (shown < 1) {
        painter.setOpacity(1 - shown);
        const QPixmap symbol = SystemSymbol::pixmap(QStringLiteral("sparkles"), QSize(16, 16), QColor(78, 79, 223), dpr);
        painter.drawPixmap(QPointF(8, 8), symbol);
    }
    if (image && shown > 0) {
        painter.setOpacity(shown);
        painter.drawPixmap(QRectF(4, 4, 24, 24), *image, QRectF(image->rect()));
    }
    return disc;
}

// Each level of the page holding the answer lays itself out on a request the level below
// posts as its size hint changes, a turn of the event loop per level (the row, the column of
// rows, the scroll area). Those requests are taken now, bottom up, in the turn that rendered
// the chunk: the page is whole in that turn, and a chunk costs one turn rather than one a level.
void layOutLevelsAbove(QWidget* widget)
{
    for (QWidget* level = widget; level; level = level->parentWidget())
        QCoreApplication::sendPostedEvents(level, QEvent::LayoutRequest);
}

} // namespace

MessageResponseView::MessageResponseView(MessagePtr message, StreamChatSession* chat, const AIModel& model,
                                         QWidget* parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_chat(chat)
    , m_model(model)
    , m_icon(new QLabel)
    , m_iconFade(new QVariantAnimation(this))
    , m_dot(new SingleDotLoadingIndicator)
    , m_dotRow(new QWidget)
    , m_actionBar(new QWidget)
    , m_renderTimer(new QTimer(this))
{
    m_renderTimer->setSingleShot(true);
    connect(m_renderTimer, &QTimer::timeout, this, &MessageResponseView::renderAnswer);
    setAttribute(Qt::WA_Hover);
    // The row grows with its answer at every chunk: it paints nothing of its own, so a resize
    // repaints only what it uncovers (the parts that change or move repaint themselves).
    setAttribute(Qt::WA_StaticContents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignTop);
    m_icon->setFixedSize(32, 32);
    Motion::apply(*m_iconFade, Motion::iconFadeIn());
    m_iconFade->setStartValue(0.0);
    m_iconFade->setEndValue(1.0);
    connect(m_iconFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_iconOpacity = value.toDouble();
        m_icon->setPixmap(iconDisc(RemoteImageCache::shared().image(m_model.icon), devicePixelRatioF(), m_iconOpacity));
    });
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(4, 0, 0, 0);
    column->setSpacing(8);
    m_markdown = new MarkdownView;
    m_markdown->setObjectName(QStringLiteral("MarkdownView"));
    m_markdown->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_markdown);

    auto* dotLayout = new QHBoxLayout(m_dotRow);
    dotLayout->setContentsMargins(0, 7, 0, 0);
    dotLayout->addWidget(m_dot);
    dotLayout->addStretch(1);
    column->addWidget(m_dotRow);

    auto* bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(0, 4, 0, 0);
    bar->setSpacing(8);
    m_copyButton = new CopyButton([this] { copy(); }, QStringLiteral("Copy to Clipboard"));
    m_regenerateButton = new MessageActionButton(QStringLiteral("refresh-cw"), [this] { regenerate(); });
    bar->addWidget(m_copyButton);
    bar->addWidget(m_regenerateButton);
    bar->addStretch(1);
    // The bar keeps its place while hidden: it fades rather than leaves the layout.
    auto* fade = new QGraphicsOpacityEffect(m_actionBar);
    m_actionBar->setGraphicsEffect(fade);
    column->addWidget(m_actionBar);
    column->addSpacing(24);
    row->addLayout(column, 1);

    connect(m_message.get(), &Message::contentChanged, this, &MessageResponseView::refresh);
    if (m_chat) {
        connect(m_chat, &StreamChatSession::isWaitingForFirstByteChanged, this, &MessageResponseView::refresh);
        connect(m_chat, &StreamChatSession::isFinishedChanged, this, &MessageResponseView::refresh);
        connect(m_chat->conversation().get(), &Conversation::messagesChanged, this, &MessageResponseView::refresh);
    }
    connect(&TextSelectionManager::shared(), &TextSelectionManager::selectedTextContextChanged, this,
            &MessageResponseView::rebuildInsertButton);
    connect(&RemoteImageCache::shared(), &RemoteImageCache::loaded, this, [this](const QString& url) {
        if (url == m_model.icon)
            refreshIcon();
    });
    // The disc behind the icon is lighter in the dark appearance.
    AppearanceChange::follow(this, [this] { refreshIcon(); });
    rebuildInsertButton();
    refresh();
}

void MessageResponseView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_iconFade->state() == QAbstractAnimation::Running) {
        m_iconFade->stop();
        m_iconOpacity = 1;
        refreshIcon();
    }
}

bool MessageResponseView::isLastMessage() const
{
    if (!m_chat)
        return false;
    const auto& messages = m_chat->conversation()->messages();
    return !messages.isEmpty() && messages.last()->id() == m_message->id();
}

double MessageResponseView::actionBarOpacity() const
{
    const bool last = isLastMessage();
    if (!last && m_isHovering)
        return 1;
    if (last && m_chat && m_chat->isFinished())
        return 1;
    return 0;
}

QString MessageResponseView::insertHelpText(const std::optional<QString>& bundleName)
{
    QString help = QStringLiteral("Replace selected text");
    if (bundleName)
        help += QStringLiteral(" in ") + *bundleName;
    return help + QStringLiteral(" with AI response");
}

void MessageResponseView::refreshIcon()
{
    const auto image = RemoteImageCache::shared().image(m_model.icon);
    // An icon that arrives while the row is on screen fades in over the placeholder.
    if (image && m_showsPlaceholderIcon && isVisible()) {
        m_iconOpacity = 0;
        m_iconFade->start();
    }
    m_showsPlaceholderIcon = !image.has_value();
    m_icon->setPixmap(iconDisc(image, devicePixelRatioF(), m_iconOpacity));
}

void MessageResponseView::refresh()
{
    const bool hasText = !QStringView(m_message->content()).trimmed().isEmpty(); // no copy of a long answer
    const bool waiting = m_chat && m_chat->isWaitingForFirstByte();
    if (hasText && m_chat && !m_chat->isFinished() && isLastMessage()) {
        if (!m_renderTimer->isActive())
            m_renderTimer->start();
    } else if (hasText) {
        renderAnswer();
    }
    m_markdown->setVisible(hasText);
    m_actionBar->setVisible(hasText);
    m_dotRow->setVisible(!hasText && waiting);
    static_cast<QGraphicsOpacityEffect*>(m_actionBar->graphicsEffect())->setOpacity(actionBarOpacity());
    // Buttons that cannot be seen take no clicks either.
    m_actionBar->setAttribute(Qt::WA_TransparentForMouseEvents, actionBarOpacity() == 0);
    if (m_insertButton && m_insertWasLast != isLastMessage())
        rebuildInsertButton();
}

void MessageResponseView::renderAnswer()
{
    m_renderTimer->stop();
    const QString& content = m_message->content();
    const std::optional<QString> shown = m_markdown->content();
    if (shown != content) {
        QElapsedTimer took;
        took.start();
        // An answer streams in by appends to its message: the view takes what was added to what
        // it shows, without comparing the whole answer with it at every chunk.
        if (shown && m_shownReplacements == m_message->contentReplacements() && content.size() > shown->size())
            m_markdown->appendContent(QStringView(content).sliced(shown->size()));
        else
            m_markdown->setContent(content);
        m_shownReplacements = m_message->contentReplacements();
        layOutLevelsAbove(this);
        m_finishedContent = false;
        constexpr int frameMilliseconds = 16;
        m_renderTimer->setInterval(qMax<qint64>(frameMilliseconds, took.elapsed()));
    }
    // A long answer's parses freed many times its size; once the answer is whole no chunk will
    // take that memory in again, so it goes back now rather than at the next idle release.
    constexpr qsizetype longAnswer = 16 * 1024;
    const bool whole = !m_chat || m_chat->isFinished() || !isLastMessage();
    if (whole && !m_finishedContent) {
        // What the view kept so that the answer could grow cheaply (its own copy of the text,
        // the parser's) goes: the answer's text is the message's.
        m_finishedContent = true;
        m_markdown->finishContent(m_message->content());
    }
    if (whole && !m_gaveBackParseMemory && m_message->content().size() >= longAnswer) {
        m_gaveBackParseMemory = true;
        idlememory::trimHeapInBackground();
    }
}

void MessageResponseView::rebuildInsertButton()
{
    delete m_insertButton;
    m_insertButton = nullptr;
    const auto context = TextSelectionManager::shared().selectedTextContext();
    if (!context || !context->editable) {
        QLOG_DEBUG(QStringLiteral("No Insert: the selection context is %1")
                       .arg(context ? QStringLiteral("not editable") : QStringLiteral("absent")));
        return;
    }
    const bool last = isLastMessage();
    m_insertWasLast = last;
    ActionButton::Options options;
    options.title = QStringLiteral("Insert");
    if (!context->bundleIcon.isNull())
        options.leadingImage = QIcon(QPixmap::fromImage(context->bundleIcon));
    if (last) {
        options.keys = {KeyType::image(QStringLiteral("shift")), KeyType::text(QStringLiteral("\u21B5"))};
        options.shortcut = QKeySequence(Qt::SHIFT | Qt::Key_Return);
    }
    options.textOn = TextOn::left;
    options.helpText = insertHelpText(context->bundleName);
    options.action = [this] { insert(); };
    m_insertButton = new ActionButton(options, std::make_shared<CapsuleActionButtonStyle>(false));
    m_insertButton->setObjectName(QStringLiteral("InsertButton"));
    static_cast<QHBoxLayout*>(m_actionBar->layout())->addWidget(m_insertButton);
}

void MessageResponseView::copy()
{
    platform::Pasteboard& pasteboard = platform::current().pasteboard();
    pasteboard.clearContents();
    pasteboard.setString(m_message->content());
}

void MessageResponseView::regenerate()
{
    // Regenerating drops the latest answer, and with it this row when it is the last one:
    // the session runs it once the click that asked for it has been handled. The session,
    // not the row, carries the task, so it runs whichever rows are gone by then.
    if (!m_chat)
        return;
    QTimer::singleShot(0, m_chat.data(), [chat = m_chat] {
        if (chat)
            chat->regenerate();
    });
}

void MessageResponseView::insert()
{
    FloatingPanel* panel = LauncherPanelManager::shared().floatingPanel();
    if (!panel)
        return;
    // Always the latest answer, whichever row's button was used.
    const MessagePtr answer = m_chat ? m_chat->lastAssistantMessage() : nullptr;
    AnswerInsertion::start(*panel, answer ? std::optional<QString>(answer->content()) : std::nullopt);
}

void MessageResponseView::enterEvent(QEnterEvent* event)
{
    m_isHovering = true;
    refresh();
    QWidget::enterEvent(event);
}

void MessageResponseView::leaveEvent(QEvent* event)
{
    m_isHovering = false;
    refresh();
    QWidget::leaveEvent(event);
}
