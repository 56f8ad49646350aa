/*
 * Builds the follow-up field: a self-sizing editor in a rounded, painted box, with a round send
 * button placed over its bottom-trailing corner. Each edit enables or disables the button and
 * sizes the editor again. Return goes through submit, and the button through sendButtonTapped,
 * which cancels a streaming answer or sends. A send waits one turn of the event loop, checks the
 * session and text again, hands the session a new user message and clears the field.
 */
#include "result/MessageInputView.h"

#include "llm/StreamChatSession.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QApplication>
#include <QAbstractButton>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/SelfSizingTextView.h"

namespace {

// The round send button in the field's bottom-trailing corner.
class SendButton : public QAbstractButton {
public:
    explicit SendButton(MessageInputView* owner)
        : QAbstractButton(owner)
        , m_owner(owner)
    {
        setFixedSize(30, 30);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The fill is asked of the owner at every paint, so the update after an edit is enough to
        // recolour it.
        painter.setBrush(m_owner->sendButtonColor());
        painter.drawEllipse(QRectF(rect()));
        const QPixmap arrow = SystemSymbol::pixmap(QStringLiteral("arrow.up"), {12, 12}, Qt::white, devicePixelRatioF());
        // (30 − 12) / 2 = 9 centres the 12-point arrow in the 30-point disc.
        painter.drawPixmap(QPointF(9, 9), arrow);
    }

private:
    MessageInputView* m_owner;
};

} // namespace

MessageInputView::MessageInputView(StreamChatSession* chat, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_field(new SelfSizingTextView)
{
    setObjectName(QStringLiteral("MessageInputView"));
    m_field->setPlaceholder(QStringLiteral("Continue chatting..."));
    QFont font = m_field->font();
    font.setPixelSize(14);
    m_field->setFont(font);
    m_field->setTextColor([] { return QApplication::palette().color(QPalette::WindowText); });
    m_field->setEditable(true);
    m_field->setSelectable(true);
    m_field->setInset(QSizeF(4, 8));
    // Grows line by line up to the limit, then scrolls.
    m_field->setMaximumHeight(maxHeight);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->viewport()->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    // Room on the trailing side for the send button.
    layout->setContentsMargins(6, 6, 6 + 30 + 8, 6);
    layout->addWidget(m_field);
    setFocusProxy(m_field);

    connect(m_field, &SelfSizingTextView::textEdited, this, &MessageInputView::textChanged);
    connect(m_field, &SelfSizingTextView::submitted, this, &MessageInputView::submit);

    m_sendButton = new SendButton(this);
    m_sendButton->setEnabled(false);
    connect(m_sendButton, &QAbstractButton::clicked, this, &MessageInputView::sendButtonTapped);
    // Runs once for the empty field: the button starts disabled and the editor gets its first
    // height.
    textChanged();
}

MessageInputView::~MessageInputView() = default;

QString MessageInputView::text() const
{
    return m_field->text();
}

void MessageInputView::setText(const QString& text)
{
    m_field->setText(text);
    textChanged();
}

QColor MessageInputView::sendButtonColor() const
{
    return text().isEmpty() ? KitColor::gray(0.8) : NamedColor::themeColor();
}

QColor MessageInputView::backgroundColor()
{
    return Appearances::current() == Appearance::dark ? KitColor::black(0.05) : KitColor::white(0.1);
}

void MessageInputView::textChanged()
{
    // The test is on the text as typed: white space alone enables the button.
    m_sendButton->setEnabled(!text().isEmpty());
    m_sendButton->update();
    updateHeight();
}

void MessageInputView::updateHeight()
{
    const qreal measured = m_field->contentHeight();
    // A measure of zero keeps the last height rather than collapsing the editor.
    if (measured > 0)
        m_textViewHeight = measured;
    // Above the limit the editor stays at 200 and scrolls; a measure of 260 gives 200.
    m_field->setFixedHeight(int(qMin<qreal>(m_textViewHeight, maxHeight)));
}

void MessageInputView::submit()
{
    // Unlike the button, Return never cancels: while an answer streams it does nothing.
    if (m_chat && !m_chat->isReceiving())
        send();
}

void MessageInputView::sendButtonTapped()
{
    if (!m_sendButton->isEnabled())
        return;
    if (m_chat && m_chat->isReceiving()) {
        m_chat->cancel();
        return;
    }
    send();
}

void MessageInputView::send()
{
    // The button is enabled by white space alone, but only text with something other than white
    // space is sent.
    if (text().trimmed().isEmpty())
        return;
    // Deferred to the next turn of the event loop, so the send runs after the key press or click
    // that asked for it has been handled.
    QTimer::singleShot(0, this, [this] {
        // Another Return or a click may have queued a send before this one ran: the first
        // one sent the text and started the answer, so the later ones find an empty field
        // or a streaming answer and send nothing.
        if (!m_chat || m_chat->isReceiving() || text().trimmed().isEmpty())
            return;
        auto message = std::make_shared<Message>(Message::newId(), ChatRole::user, text(), false);
        m_chat->send({message});
        // Clearing goes through setText, so the button is disabled again and the editor shrinks.
        setText(QString());
    });
}

void MessageInputView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillRect(area, backgroundColor());
    painter.setPen(QPen(KitColor::gray(0.4), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a point so the 1-point pen lies inside the widget and is not clipped.
    painter.drawPath(roundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 10));
}

void MessageInputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Kept 8 points from the right and bottom edges at every resize, inside the room the layout
    // margin leaves.
    m_sendButton->move(width() - 8 - m_sendButton->width(), height() - 8 - m_sendButton->height());
}
