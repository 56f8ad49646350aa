#pragma once

#include "result/CodeTheme.h"
#include "result/StyledText.h"
#include "result/TokenType.h"

// The highlighter's output format: turns tokens, plain text and whitespace into styled text
// coloured by a code theme.
class TextOutputFormat {
public:
    // Collects the runs of one highlighting pass, in text order.
    class Builder {
    public:
        explicit Builder(CodeTheme theme) : theme(std::move(theme)) {}

        // The token in its kind's colour; kinds without one take the plain-text colour.
        void addToken(const QString& text, const TokenType& type);
        void addPlainText(const QString& text);
        // Whitespace keeps no colour of its own.
        void addWhitespace(const QString& text);
        StyledText build() const;

        CodeTheme theme;
        QList<StyledText::Run> accumulatedText;
    };

    explicit TextOutputFormat(CodeTheme theme) : theme(std::move(theme)) {}
    Builder makeBuilder() const { return Builder(theme); }

    CodeTheme theme;
};
