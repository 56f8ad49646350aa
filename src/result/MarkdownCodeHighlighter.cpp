/*
 * Picks the dark or light code theme from the appearance and builds the highlighter on it; code is
 * coloured only when its block names a language, otherwise it is returned as one unstyled run.
 */
#include "result/MarkdownCodeHighlighter.h"

CodeTheme MarkdownCodeHighlighter::codeTheme(Appearance appearance)
{
    return appearance == Appearance::dark ? CodeTheme::dark() : CodeTheme::light();
}

MarkdownCodeHighlighter MarkdownCodeHighlighter::forAppearance(Appearance appearance)
{
    return MarkdownCodeHighlighter(SyntaxHighlighter(TextOutputFormat(codeTheme(appearance))));
}

StyledText MarkdownCodeHighlighter::highlightCode(const QString& code, const std::optional<QString>& language,
                                                  qsizetype knownSame) const
{
    // `knownSame` is passed through unchanged, so the syntax highlighter decides how much of its
    // last result it can reuse.
    if (language)
        return syntaxHighlighter.highlight(code, knownSame);
    StyledText plain;
    plain.append(code);
    return plain;
}
