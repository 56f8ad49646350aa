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
        Builder(CodeTheme theme, QList<QColor> colours) : theme(std::move(theme)), runs(std::move(colours)) {}

        // The token in its kind's colour; kinds without one take the plain-text colour.
        void addToken(QStringView text, const TokenType& type);
        void addPlainText(QStringView text);
        // Whitespace keeps no colour of its own.
        void addWhitespace(QStringView text);
        void addToken(const QString& text, const TokenType& type) { addToken(QStringView(text), type); }
        void addPlainText(const QString& text) { addPlainText(QStringView(text)); }
        void addWhitespace(const QString& text) { addWhitespace(QStringView(text)); }
        StyledText build() const;

        CodeTheme theme;
        StyledText::Builder runs;
    };

    explicit TextOutputFormat(CodeTheme theme);
    Builder makeBuilder() const { return Builder(theme, m_colours); }

    CodeTheme theme;

private:
    QList<QColor> m_colours; // the theme's, shared by the runs of every pass
};
