/*
 * Gathers the theme's colours once per format and hands the list to every Builder, whose runs
 * share it; builders append runs in text order and build wraps them all as one piece.
 */
#include "result/TextOutputFormat.h"

TextOutputFormat::TextOutputFormat(CodeTheme theme) : theme(std::move(theme))
{
    m_colours.append(this->theme.plainTextColor);
    // Custom is the last kind and no theme colours it; kinds that share a colour add it only once.
    for (int kind = 0; kind < int(TokenType::Kind::custom); ++kind) {
        if (const std::optional<QColor> color = this->theme.tokenColor(TokenType::of(TokenType::Kind(kind)));
            color && !m_colours.contains(*color))
            m_colours.append(*color);
    }
}

void TextOutputFormat::Builder::addToken(QStringView text, const TokenType& type)
{
    runs.append(text, theme.tokenColor(type).value_or(theme.plainTextColor));
}

void TextOutputFormat::Builder::addPlainText(QStringView text)
{
    runs.append(text, theme.plainTextColor);
}

void TextOutputFormat::Builder::addWhitespace(QStringView text)
{
    runs.append(text, std::nullopt);
}

StyledText TextOutputFormat::Builder::build() const
{
    StyledText text;
    text.appendPiece(runs.piece());
    return text;
}
