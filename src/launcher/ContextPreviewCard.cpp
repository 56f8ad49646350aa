/*
 * Base for the launcher's context previews: subclasses stack their rows in column() and may add
 * dividers and the count line, each appended in the order of the calls. The card follows the
 * item's analysing state by creating or deleting the rainbow border, and paints only its own
 * rounded outline.
 */
#include "launcher/ContextPreviewCard.h"

#include "ui/LineLimitedLabel.h"
#include "result/ReferencedTextView.h"
#include "result/StringLineCount.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/GlowingRainbowBorderModifier.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Counted in grapheme clusters, so the cut never splits a surrogate pair or parts a combining mark
// from its letter.
constexpr int previewLength = 200;

// A hairline across the card, drawn in the theme's divider colour.
class DividerLine : public QWidget {
public:
    explicit DividerLine(int height)
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The 1-point band starts at (height - 1) / 2 so it is centred: with a height of 17 it
        // covers 8 to 9.
        painter.fillRect(QRectF(0, (height() - 1) / 2.0, width(), 1),
                         AppTheme::shared().selected().colors().divider());
    }
};

} // namespace

ContextPreviewCard::ContextPreviewCard(ContextItemPtr item, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (m_item) {
        connect(m_item.get(), &ContextItem::isAnalyzingChanged, this, &ContextPreviewCard::analyzingChanged);
        // Read once here so that an item already being analysed gets its border at once, not only
        // at its next change.
        analyzingChanged(m_item->isAnalyzing());
    }
}

ContextPreviewCard::~ContextPreviewCard() = default;

QString ContextPreviewCard::counts(const QString& content)
{
    return lineAndWordCounts(content);
}

QString ContextPreviewCard::previewText(const QString& content)
{
    const QString shown = ReferencedTextView::displayText(content);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
    int characters = 0;
    while (graphemes.toNextBoundary() != -1) {
        // Each step passes one grapheme; at the 200th, position() is the QChar offset just past
        // it, so left() keeps exactly 200 graphemes. Shorter text reaches -1 first and is returned
        // whole.
        if (++characters == previewLength)
            return shown.left(graphemes.position());
    }
    return shown;
}

void ContextPreviewCard::addDivider(int height)
{
    m_column->addSpacing(8);
    m_column->addWidget(new DividerLine(height));
    m_column->addSpacing(8);
}

void ContextPreviewCard::addCountLine()
{
    QFont font;
    font.setPixelSize(11);
    const QString content = m_item ? m_item->content() : QString();
    m_countLabel = new LineLimitedLabel(counts(content), font,
                                        [] { return AppTheme::shared().selected().colors().textSecondary(); }, 1);
    m_countLabel->setObjectName(QStringLiteral("counts"));
    m_column->addWidget(m_countLabel);
}

void ContextPreviewCard::analyzingChanged(bool analyzing)
{
    if (analyzing && !m_rainbowBorder) {
        m_rainbowBorder = new GlowingRainbowBorderModifier(this, 10, 4, 1, 2);
    } else if (!analyzing && m_rainbowBorder) {
        // The QPointer then reads null, so the next analysis creates a fresh border and a repeated
        // false does nothing.
        delete m_rainbowBorder.data();
    }
}

void ContextPreviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppTheme::shared().selected().colors().borderSearchBar(), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a point so the 1-point pen lies wholly inside the widget and is not clipped at
    // the edges.
    painter.drawPath(roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
}
