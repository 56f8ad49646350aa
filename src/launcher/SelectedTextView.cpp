#include "launcher/SelectedTextView.h"

#include "ui/LineLimitedLabel.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Room at the quotation's left for its bar.
constexpr int barInset = 10;

} // namespace

SelectedTextView::SelectedTextView(ContextItemPtr item, QWidget* parent)
    : ContextPreviewCard(std::move(item), parent)
{
    QFont font;
    font.setPixelSize(14);
    m_quotation = new LineLimitedLabel(preview(this->item() ? this->item()->content() : QString()), font,
                                       [] { return AppTheme::shared().selected().colors().textSecondary(); }, 3);
    m_quotation->setObjectName(QStringLiteral("quotation"));

    // The label draws from its own left edge, so the bar's room is a margin of the row.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(barInset, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_quotation, 1, Qt::AlignTop);
    column()->addLayout(row);
    addDivider(4);
    addCountLine();
}

void SelectedTextView::paintEvent(QPaintEvent* event)
{
    ContextPreviewCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect quote = m_quotation->geometry();
    const QColor divider = AppTheme::shared().selected().colors().divider();
    painter.fillPath(roundedRect(QRectF(quote.left() - barInset, quote.top(), 3, quote.height()), 1),
                     KitColor::withOpacity(divider, 0.5));
}
