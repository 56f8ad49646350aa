/*
 * Builds the placeholder for an empty menu list: a return key cap and a monospace hint side by
 * side in a row. Stretches on all four sides keep the pair in the middle at any size. The two
 * labels take their text colours from theme lambdas passed to AppearanceChange.
 */
#include "launcher/EmptyInstructionView.h"

#include "ui/AppTheme.h"
#include "ui/AppearanceChange.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The return-arrow key cap: a 24-point rounded square of gray 0.2.
class ReturnKeyCap : public QLabel {
public:
    ReturnKeyCap()
        : QLabel(QStringLiteral("\u21B5"))
    {
        // Fixed at keyCapSize, so the rounded plate is exactly 24 by 24 whatever the arrow's font
        // size.
        setFixedSize(EmptyInstructionView::keyCapSize, EmptyInstructionView::keyCapSize);
        setAlignment(Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColor::gray(0.2));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        // The painter is ended before QLabel::paintEvent, which opens its own painter and draws
        // the arrow over the plate.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

EmptyInstructionView::EmptyInstructionView(QWidget* parent)
    : QWidget(parent)
    , m_keyCap(new ReturnKeyCap)
    , m_hint(new QLabel(QStringLiteral("To run input instruction")))
{
    setObjectName(QStringLiteral("EmptyInstructionView"));
    m_hint->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    mono.setWeight(QFont::Normal);
    m_hint->setFont(mono);
    // Moved one point up, to sit level with the key cap's arrow.
    m_hint->setContentsMargins(0, 0, 0, 2);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    // AlignVCenter puts the 24-point cap and the shorter hint on one centre line.
    row->addWidget(m_keyCap, 0, Qt::AlignVCenter);
    row->addWidget(m_hint, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    AppearanceChange::setColor(m_keyCap, QPalette::WindowText,
                               [] { return AppTheme::shared().selected().colors().textShortcut(); });
    AppearanceChange::setColor(m_hint, QPalette::WindowText,
                               [] { return AppTheme::shared().selected().colors().textSecondary(); });
}
