/*
 * Builds outlined single-line input fields. A QLineEdit sits borderless inside a FocusablePadding,
 * which forwards clicks on its margin to the edit, and SimpleTextField paints a rounded outline
 * around both whose colour follows the edit's focus. An event filter on the edit repaints that
 * outline at each focus change. SimpleSecureField differs only in its echo mode.
 */
#include "ui/AppearanceChange.h"
#include "ui/TextFields.h"

#include "ui/AppTheme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FocusablePadding::FocusablePadding(QWidget* content, Qt::Edges edges, std::optional<int> size, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    const int padding = size.value_or(8);
    auto* layout = new QVBoxLayout(this);
    // Only the listed edges get the padding; the others are zero.
    layout->setContentsMargins(edges & Qt::LeftEdge ? padding : 0, edges & Qt::TopEdge ? padding : 0,
                               edges & Qt::RightEdge ? padding : 0, edges & Qt::BottomEdge ? padding : 0);
    layout->addWidget(content);
}

bool FocusablePadding::focused() const
{
    return m_content && m_content->hasFocus();
}

void FocusablePadding::mousePressEvent(QMouseEvent* event)
{
    // A click on the padding counts as a click on the field.
    if (m_content && event->button() == Qt::LeftButton) {
        // When a focus proxy is set, it takes the focus instead of the wrapped widget itself.
        QWidget* target = m_content->focusProxy() ? m_content->focusProxy() : m_content;
        target->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

SimpleTextField::SimpleTextField(const QString& key, QWidget* parent)
    : SimpleTextField(key, QLineEdit::Normal, parent)
{
}

SimpleTextField::SimpleTextField(const QString& key, QLineEdit::EchoMode echoMode, QWidget* parent)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit)
{
    m_lineEdit->setPlaceholderText(key);
    m_lineEdit->setEchoMode(echoMode);
    m_lineEdit->setFrame(false);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The style sheet clears the edit's own background, border and padding, so the outline and the
    // 10-point padding are the only frame.
    m_lineEdit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    AppearanceChange::followTextColors(m_lineEdit);
    m_lineEdit->installEventFilter(this);
    m_padding = new FocusablePadding(m_lineEdit, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, 10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_padding);
    // Focus given to the field goes to the edit, which is what isFocused and the outline read.
    setFocusProxy(m_lineEdit);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_lineEdit, &QLineEdit::textChanged, this, &SimpleTextField::textChanged);
}

QColor SimpleTextField::outlineColor() const
{
    return isFocused() ? NamedColor::themeColor() : KitColor::secondary();
}

void SimpleTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(outlineColor(), outlineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Centred on the outer edge of the padding, like a stroked shape of the view's size.
    const qreal inset = outlineWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
}

bool SimpleTextField::eventFilter(QObject* watched, QEvent* event)
{
    // The outline colour is read only when painting, so a focus change must schedule a repaint.
    // The event still passes on unfiltered.
    if (watched == m_lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

SimpleSecureField::SimpleSecureField(const QString& key, QWidget* parent)
    : SimpleTextField(key, QLineEdit::Password, parent)
{
}
