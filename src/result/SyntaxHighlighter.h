#pragma once

#include "result/StyledText.h"
#include "result/TextOutputFormat.h"

// Tokenises code with the program's one grammar (keywords, strings, types, calls, numbers,
// comments, properties, dot access, preprocessing) through GNU source-highlight, and drives
// a builder of its output format in text order. The same grammar serves every language.
class SyntaxHighlighter {
public:
    explicit SyntaxHighlighter(TextOutputFormat format) : m_format(std::move(format)) {}

    StyledText highlight(const QString& code) const;
    const TextOutputFormat& format() const { return m_format; }

    // Lines longer than this are left as plain text: the tokeniser searches the rest of a
    // line once per token, which would take seconds on one huge line.
    static constexpr int maximumHighlightedLineLength = 4000;

private:
    TextOutputFormat m_format;
};
