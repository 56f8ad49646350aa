/*
 * Lays out one settings row: the title and optional caption stacked at the leading edge, a
 * stretch, then the control vertically centred at the trailing edge.
 */
#include "onboarding/SettingRow.h"

#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingRow::SettingRow(const QString& title, const std::optional<QString>& subtitle, QWidget* control,
                       QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* layout = new QHBoxLayout(this);
    // Only 6 points of vertical padding; any horizontal inset is left to the row's container.
    layout->setContentsMargins(0, 6, 0, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Shown as written: the title is never looked up as a translation key.
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    texts->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new QLabel(*subtitle, this);
        m_subtitle->setTextFormat(Qt::PlainText);
        QFont caption = m_subtitle->font();
        // The caption is 85% of the inherited size, e.g. 13 points becomes 11.05.
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        m_subtitle->setFont(caption);
        AppearanceChange::setColor(m_subtitle, QPalette::WindowText, [] { return KitColor::secondary(); });
        texts->addWidget(m_subtitle);
    }
    layout->addLayout(texts);
    layout->addStretch(1);
    if (control) {
        // The row takes ownership of the control whatever its parent was, so deleting the row
        // deletes it; a null control leaves the trailing edge empty.
        control->setParent(this);
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
}
