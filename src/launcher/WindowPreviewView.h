#pragma once

#include "launcher/ContextPreviewCard.h"

class LineLimitedLabel;

// The focused text field of the front window as a card under the launcher's context strip:
// the window's title, the beginning of the field's text, a divider and the number of lines
// and words of the whole text.
class WindowPreviewView : public ContextPreviewCard {
    Q_OBJECT
public:
    explicit WindowPreviewView(ContextItemPtr item, QWidget* parent = nullptr);

    // The window's title; null when the item has none.
    LineLimitedLabel* titleLabel() const { return m_title; }
    LineLimitedLabel* contentLabel() const { return m_content; }

private:
    LineLimitedLabel* m_title = nullptr;
    LineLimitedLabel* m_content;
};
