/*
 * Provides factory functions that each create one parented label, button or layout with the
 * welcome pages' shared sizes, fonts and colours. Pages call frame first and add the other pieces
 * into the column it returns.
 */
#include "onboarding/WelcomeElements.h"

#include "ui/AppearanceChange.h"
#include "ui/AppTheme.h"
#include "ui/ButtonStyles.h"
#include "ui/SystemSymbol.h"

#include <QLabel>
#include <QVBoxLayout>

namespace WelcomeElements {

QVBoxLayout* frame(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignHCenter);
    return layout;
}

QLabel* appIcon(QWidget* parent)
{
    const QPixmap pixmap = ImageAsset::pixmap(QStringLiteral("AppIcon_128"), QSize(48, 48), parent->devicePixelRatioF());
    // A null pixmap yields no label at all, so every caller must check the result before adding
    // it.
    if (pixmap.isNull())
        return nullptr;
    auto* icon = new QLabel(parent);
    icon->setFixedSize(48, 48);
    icon->setPixmap(pixmap);
    // The object name lets the icon be found by name among the page's children.
    icon->setObjectName(QStringLiteral("appIcon"));
    return icon;
}

QLabel* title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so markup-like characters show literally.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Fixed at 22 points regardless of the inherited font size.
    font.setPointSizeF(22);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QLabel* subtitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    AppearanceChange::setColor(label, QPalette::WindowText, [] { return KitColor::secondary(); });
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

StyledButton* pageButton(const QString& text, QWidget* parent)
{
    auto* button = new StyledButton(text, std::make_shared<MainButtonStyle>(), parent);
    button->setFixedSize(160, 36);
    return button;
}

void fixedGap(QBoxLayout* layout)
{
    // The column's spacing stays around the gap, as a spacer's would.
    layout->addSpacing(16);
}

} // namespace WelcomeElements
