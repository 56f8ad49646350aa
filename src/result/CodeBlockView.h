#pragma once

#include "result/StyledText.h"

#include <QWidget>
#include <optional>

class CodeTextView;
class CopyButton;
class QLabel;
class QScrollArea;

// One code block of an answer: a header with the language (or "plain text") and a copy
// button over a divider, then the highlighted code, which scrolls sideways rather than
// wrapping. The whole block is a rounded box outlined in grey, 5 points clear above and below.
class CodeBlockView : public QWidget {
    Q_OBJECT
public:
    // `code`: the block's code, highlighted (its runs read as the code).
    CodeBlockView(const std::optional<QString>& language, const StyledText& code, const QColor& labelColor,
                  QWidget* parent = nullptr);

    // The code as written (read from the highlighted code: the block keeps no copy of its own).
    QString code() const;
    // Shows `code`, a later version of this block's code, in place: lines that read and are
    // coloured as before keep their layout.
    void setCode(const StyledText& code);
    QLabel* languageLabel() const { return m_languageLabel; }
    CodeTextView* codeText() const { return m_codeText; }
    QScrollArea* codeScrollArea() const { return m_scroll; }
    CopyButton* copyButton() const { return m_copyButton; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int outerPadding = 5;
    static constexpr int cornerRadius = 10;

    // Replaces the general pasteboard's contents with the code text.
    static void copyToPasteboard(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int codeAreaHeight(int width) const;

    QWidget* m_body = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_languageLabel = nullptr;
    CopyButton* m_copyButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    CodeTextView* m_codeText = nullptr;
};
