/*
 * Shows one user message as a right-aligned accent bubble. displayText and referencedText pick
 * from the message what the bubble shows. The constructor builds the label and, when there is
 * referenced text, a quoted panel under it. resizeEvent widens the wrapping label to its longest
 * line.
 */
#include "result/UserMessageView.h"

#include "llm/Command.h"
#include "llm/CommandMessage.h"
#include "result/ReferencedTextView.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/PartialRoundedRectangle.h"
#include "windows/VisualEffectView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The accent-coloured plate behind the message, its bottom-right corner square.
class Bubble : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = PartialRoundedRectangle(10).path(QRectF(rect()));
        painter.fillPath(path, KitColor::withOpacity(NamedColor::themeColor(), 0.9));
    }
};

} // namespace

QString UserMessageView::displayText(const Message& message)
{
    if (const auto* commandMessage = qobject_cast<const CommandMessage*>(&message)) {
        if (const auto& command = commandMessage->command()) {
            // A custom instruction wins over the template's; a command message with neither, or
            // with no command, shows its content.
            if (command->customInstruction)
                return command->customInstruction->trimmed();
            if (command->promptTemplate.instruction)
                return command->promptTemplate.instruction->trimmed();
        }
    }
    return message.content();
}

std::optional<QString> UserMessageView::referencedText(const Message& message)
{
    const auto* commandMessage = qobject_cast<const CommandMessage*>(&message);
    if (!commandMessage || !commandMessage->command())
        return std::nullopt;
    const auto& data = commandMessage->command()->data;
    // Whitespace-only data counts as none, so no quoted panel is made; data that passes is
    // returned untrimmed.
    if (!data || data->trimmed().isEmpty())
        return std::nullopt;
    return data;
}

UserMessageView::UserMessageView(MessagePtr message, QWidget* parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_bubble(new Bubble)
    , m_label(new QLabel)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The fixed 120 gap and the stretch push the bubble to the right; resizeEvent subtracts the
    // same 120.
    row->addSpacing(120);
    row->addStretch(1);

    auto* column = new QVBoxLayout(m_bubble);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(0);
    // Plain text, so markup characters in a message show as typed.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(displayText(*m_message));
    m_label->setWordWrap(true);
    m_label->setMinimumSize(20, 28);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);
    column->addWidget(m_label);

    if (const auto quoted = referencedText(*m_message)) {
        auto* background = new VisualEffectView(
            {VisualEffectView::Material::sidebar, VisualEffectView::BlendingMode::withinWindow,
             VisualEffectView::State::active, false});
        background->setMinimumWidth(300);
        background->setCornerRadius(8);
        auto* inner = new QVBoxLayout(background);
        inner->setContentsMargins(0, 0, 0, 0);
        m_referenced = new ReferencedTextView(*quoted);
        inner->addWidget(m_referenced);
        column->addWidget(background);
    }
    row->addWidget(m_bubble, 0, Qt::AlignVCenter);
}

void UserMessageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A wrapping label asks for a narrow width of its own: give it the width of its longest
    // line, up to what the row leaves beside the 120-point gap.
    const int available = width() - 120 - 20 - layout()->spacing();
    int natural = 0;
    for (const QString& line : m_label->text().split(QLatin1Char('\n')))
        natural = qMax(natural, m_label->fontMetrics().horizontalAdvance(line) + 2);
    // The 20 floor matches the label's minimum size and holds when available goes negative in a
    // narrow view.
    m_label->setMinimumWidth(qMax(20, qMin(natural, available)));
}
