#pragma once

#include "launcher/ContextPreviewCard.h"

class LineLimitedLabel;

// A text context (selected text, clipboard text, a web page's text) as a card under the
// launcher's context strip: the beginning of the text as a quotation with a bar at its left,
// a divider, and the number of lines and words of the whole text.
class SelectedTextView : public ContextPreviewCard {
    Q_OBJECT
public:
    explicit SelectedTextView(ContextItemPtr item, QWidget* parent = nullptr);

    // The quoted text for `content` (see ContextPreviewCard::previewText).
    static QString preview(const QString& content) { return previewText(content); }
    LineLimitedLabel* quotation() const { return m_quotation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineLimitedLabel* m_quotation;
};
