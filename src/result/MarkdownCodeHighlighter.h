#pragma once

#include "result/StyledText.h"
#include "result/SyntaxHighlighter.h"
#include "ui/AppTheme.h"

#include <optional>

// The hook the Markdown renderer calls for each code block.
class MarkdownCodeHighlighter {
public:
    explicit MarkdownCodeHighlighter(SyntaxHighlighter syntaxHighlighter)
        : syntaxHighlighter(std::move(syntaxHighlighter))
    {
    }

    // Built with the code theme of `appearance` (dark: the dark theme, else the light one).
    static MarkdownCodeHighlighter forAppearance(Appearance appearance);
    static CodeTheme codeTheme(Appearance appearance);

    // A block that names a language, whichever, is highlighted with the one grammar; a block
    // without one is its plain code text with no colour of its own. `knownSame`: see
    // SyntaxHighlighter::highlight.
    StyledText highlightCode(const QString& code, const std::optional<QString>& language, qsizetype knownSame = 0) const;

    SyntaxHighlighter syntaxHighlighter;
};
