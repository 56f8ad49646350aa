#include "result/MessageInputView.h"

#include "llm/StreamChatSession.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#if __has_include("ui/SelfSizingTextView.h")
#include "ui/SelfSizingTextView.h"
using InputField = SelfSizingTextView;
#define QUORBEL_HAS_SELF_SIZING_TEXT_VIEW 1
#else
#include <QKeyEvent>
#include <QPlainTextEdit>
namespace {
// Stands in for the kit's self-sizing text view until it is available.
class InputField : public QPlainTextEdit {
public:
    std::function<void()> onSubmit;
    std::function<void()> onEdit;
    InputField()
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            updateGeometry();
            if (onEdit)
                onEdit();
        });
    }
    QString text() const { return toPlainText(); }
    void setText(const QString& t) { setPlainText(t); }
    void setPlaceholder(const QString& p) { setPlaceholderText(p); }
    QSize sizeHint() const override
    {
        const int lines = qMax(1, int(document()->size().height()));
        return {200, lines * fontMetrics().lineSpacing() + 16};
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit)
                onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};
} // namespace
#endif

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
        painter.setBrush(m_owner->sendButtonColor());
        painter.drawEllipse(QRectF(rect()));
        const QPixmap arrow = SystemSymbol::pixmap(QStringLiteral("arrow.up"), {12, 12}, Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF(9, 9), arrow);
    }

private:
    MessageInputView* m_owner;
};

InputField* fieldOf(QWidget* widget)
{
    return static_cast<InputField*>(widget);
}

} // namespace

MessageInputView::MessageInputView(StreamChatSession* chat, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("MessageInputView"));
    auto* field = new InputField;
    m_field = field;
    field->setPlaceholder(QStringLiteral("Continue chatting..."));
    QFont font = field->font();
    font.setPixelSize(14);
    field->setFont(font);
    field->setContentsMargins(4, 8, 4, 8);

    auto* layout = new QVBoxLayout(this);
    // Room on the trailing side for the send button.
    layout->setContentsMargins(6, 6, 6 + 30 + 8, 6);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(field);
    layout->addWidget(m_scroll);
    setFocusProxy(field);

#ifdef QUORBEL_HAS_SELF_SIZING_TEXT_VIEW
    connect(field, &SelfSizingTextView::textEdited, this, &MessageInputView::textChanged);
    connect(field, &SelfSizingTextView::submitted, this, &MessageInputView::submit);
#else
    field->onEdit = [this] { textChanged(); };
    field->onSubmit = [this] { submit(); };
#endif

    m_sendButton = new SendButton(this);
    m_sendButton->setEnabled(false);
    connect(m_sendButton, &QAbstractButton::clicked, this, &MessageInputView::sendButtonTapped);
    textChanged();
}

MessageInputView::~MessageInputView() = default;

QString MessageInputView::text() const
{
    return fieldOf(m_field)->text();
}

void MessageInputView::setText(const QString& text)
{
    fieldOf(m_field)->setText(text);
    textChanged();
}

QWidget* MessageInputView::textView() const
{
    return m_field;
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
    const qreal measured = m_field->sizeHint().height();
    if (measured > 0)
        m_textViewHeight = measured;
    m_scroll->setFixedHeight(int(qMin<qreal>(m_textViewHeight, maxHeight)));
}

void MessageInputView::submit()
{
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
    if (text().trimmed().isEmpty())
        return;
    QTimer::singleShot(0, this, [this] {
        if (!m_chat)
            return;
        auto message = std::make_shared<Message>(Message::newId(), ChatRole::user, text(), false);
        m_chat->send({message});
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
    painter.drawPath(roundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 10));
}

void MessageInputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_sendButton->move(width() - 8 - m_sendButton->width(), height() - 8 - m_sendButton->height());
}
