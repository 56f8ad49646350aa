#pragma once

#include <QString>

// The kind of one token the code highlighter delivers: one of the fixed kinds, or a named
// custom kind (which no code theme colours).
struct TokenType {
    enum class Kind { keyword, string, type, call, number, comment, property, dotAccess, preprocessing, custom };

    Kind kind = Kind::custom;
    QString customName; // only for Kind::custom

    static TokenType of(Kind kind) { return {kind, {}}; }
    static TokenType custom(const QString& name) { return {Kind::custom, name}; }

    friend bool operator==(const TokenType&, const TokenType&) = default;
};
