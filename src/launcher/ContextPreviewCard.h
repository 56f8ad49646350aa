#pragma once

#include "context/ContextItem.h"
#include "ui/GlowingRainbowBorderModifier.h"

#include <QPointer>
#include <QWidget>

class LineLimitedLabel;
class QVBoxLayout;

// The frame the launcher's context previews share: a column padded 12 points, a rounded
// outline, the count line at its foot, and a glowing rainbow border for as long as the item's
// text is being classified (it comes and goes with the item's analysis, also when that fails).
class ContextPreviewCard : public QWidget {
    Q_OBJECT
public:
    ~ContextPreviewCard() override;

    const ContextItemPtr& item() const { return m_item; }
    // The glowing border; null while the item is not being analysed.
    GlowingRainbowBorderModifier* rainbowBorder() const { return m_rainbowBorder; }
    LineLimitedLabel* countLabel() const { return m_countLabel; }

    // "<lines> lines <words> words" of the whole text ("1 line", "1 word" for one), by the same
    // rules as the Result page's quoted text.
    static QString counts(const QString& content);
    // The text a preview shows: a text that begins with white space is shown trimmed at both
    // ends behind one space, any other text as it is; then at most its first 200 characters
    // as the reader sees them (a letter with its accents is one).
    static QString previewText(const QString& content);

protected:
    explicit ContextPreviewCard(ContextItemPtr item, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    // A 1-point divider line centred in `height` points, with 8 points above and below.
    void addDivider(int height);
    // Ends the column with the count line.
    void addCountLine();

    void paintEvent(QPaintEvent* event) override;

private:
    void analyzingChanged(bool analyzing);

    ContextItemPtr m_item;
    QVBoxLayout* m_column;
    LineLimitedLabel* m_countLabel = nullptr;
    QPointer<GlowingRainbowBorderModifier> m_rainbowBorder;
};
