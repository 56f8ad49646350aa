#pragma once

#include "result/TokenType.h"

#include <QColor>
#include <QFont>
#include <optional>

// Colours of highlighted code. Only the plain-text colour and the token colours are used;
// the font and background are part of the record but drawn nowhere.
struct CodeTheme {
    QFont font;
    QColor plainTextColor;
    QColor backgroundColor;
    // The colour of a token kind; none for custom kinds, which fall back to plain text.
    std::optional<QColor> tokenColor(const TokenType& type) const;

    QColor keyword, string, type, call, number, comment, property, dotAccess, preprocessing;

    static CodeTheme dark();
    static CodeTheme light();
};
