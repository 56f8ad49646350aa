#include "result/TextOutputFormat.h"

void TextOutputFormat::Builder::addToken(const QString& text, const TokenType& type)
{
    accumulatedText.append({text, theme.tokenColor(type).value_or(theme.plainTextColor)});
}

void TextOutputFormat::Builder::addPlainText(const QString& text)
{
    accumulatedText.append({text, theme.plainTextColor});
}

void TextOutputFormat::Builder::addWhitespace(const QString& text)
{
    accumulatedText.append({text, std::nullopt});
}

StyledText TextOutputFormat::Builder::build() const
{
    return StyledText(accumulatedText);
}
