/*
 * Builds the two colour themes for highlighted code and maps a token's kind to its colour. Both
 * themes take the system's fixed-width font, and every colour is fully opaque and given as red,
 * green and blue fractions from 0 to 1. Custom token kinds get no colour, so their text keeps the
 * plain-text colour.
 */
#include "result/CodeTheme.h"

#include <QFontDatabase>

namespace {

// Takes each channel as a fraction of full intensity, so rgb(1, 1, 1) is white and rgb(0, 0, 0)
// black; alpha is always 1.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

} // namespace

std::optional<QColor> CodeTheme::tokenColor(const TokenType& token) const
{
    switch (token.kind) {
    case TokenType::Kind::keyword: return keyword;
    case TokenType::Kind::string: return string;
    case TokenType::Kind::type: return type;
    case TokenType::Kind::call: return call;
    case TokenType::Kind::number: return number;
    case TokenType::Kind::comment: return comment;
    case TokenType::Kind::property: return property;
    case TokenType::Kind::dotAccess: return dotAccess;
    case TokenType::Kind::preprocessing: return preprocessing;
    case TokenType::Kind::custom: return std::nullopt;
    }
    // Reached only by a kind value the switch does not list, which then gets no colour, as a
    // custom kind does.
    return std::nullopt;
}

CodeTheme CodeTheme::dark()
{
    CodeTheme theme;
    // Only the system's fixed-width font is taken here: no size or weight is set beyond what that
    // font carries.
    theme.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    theme.plainTextColor = rgb(0.66, 0.74, 0.74);
    theme.backgroundColor = rgb(0.098, 0.098, 0.098);
    theme.keyword = rgb(0.91, 0.2, 0.54);
    theme.string = rgb(0.98, 0.39, 0.12);
    theme.type = rgb(0.51, 0.51, 0.79);
    theme.call = rgb(0.2, 0.56, 0.9);
    theme.number = rgb(0.86, 0.44, 0.34);
    theme.comment = rgb(0.42, 0.54, 0.58);
    theme.property = rgb(0.13, 0.67, 0.62);
    theme.dotAccess = rgb(0.57, 0.7, 0);
    theme.preprocessing = rgb(0.71, 0.54, 0);
    return theme;
}

CodeTheme CodeTheme::light()
{
    CodeTheme theme;
    theme.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    theme.plainTextColor = rgb(0, 0, 0);
    theme.backgroundColor = rgb(1, 1, 1);
    theme.keyword = rgb(0.161, 0.259, 0.467);
    theme.string = rgb(0.875, 0.027, 0);
    theme.type = rgb(0.706, 0.27, 0);
    theme.call = rgb(0.278, 0.415, 0.593);
    theme.number = rgb(0.161, 0.259, 0.467);
    theme.comment = rgb(0.765, 0.455, 0.11);
    theme.property = rgb(0.278, 0.415, 0.593);
    theme.dotAccess = rgb(0.278, 0.415, 0.593);
    theme.preprocessing = rgb(0.392, 0.391, 0.52);
    return theme;
}
