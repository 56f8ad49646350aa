/*
 * Fills the base card's column in order: an optional one-line title and a gap, up to three lines
 * of the content preview, a divider and the count line.
 */
#include "launcher/WindowPreviewView.h"

#include "ui/LineLimitedLabel.h"
#include "ui/AppTheme.h"

#include <QVBoxLayout>

WindowPreviewView::WindowPreviewView(ContextItemPtr item, QWidget* parent)
    : ContextPreviewCard(std::move(item), parent)
{
    const ContextItem* shown = this->item().get();
    // The title row and its spacing are added only for a present, non-empty title; otherwise
    // m_title stays null.
    if (shown && shown->title() && !shown->title()->isEmpty()) {
        QFont font;
        font.setPixelSize(16);
        m_title = new LineLimitedLabel(*shown->title(), font,
                                       [] { return AppTheme::shared().selected().colors().textCardTitle(); }, 1);
        m_title->setObjectName(QStringLiteral("title"));
        column()->addWidget(m_title);
        column()->addSpacing(6);
    }
    QFont font;
    font.setPixelSize(14);
    m_content = new LineLimitedLabel(previewText(shown ? shown->content() : QString()), font,
                                     [] { return AppTheme::shared().selected().colors().textSecondary(); }, 3);
    m_content->setObjectName(QStringLiteral("content"));
    column()->addWidget(m_content);
    addDivider(1);
    addCountLine();
}
