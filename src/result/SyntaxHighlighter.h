#pragma once

#include "result/StyledText.h"
#include "result/TextOutputFormat.h"

#include <functional>
#include <memory>

// Tokenises code with the program's one grammar (keywords, strings, types, calls, numbers,
// comments, properties, dot access, preprocessing) through GNU source-highlight, and drives
// a builder of its output format in text order. The same grammar serves every language.
// The grammar is built at the first highlighted block and shared by the highlighters that
// have used it; when the last of them is gone (the last answer with code was closed) it is let
// go, and built again for the next block.
class SyntaxHighlighter {
public:
    explicit SyntaxHighlighter(TextOutputFormat format) : m_format(std::move(format)) {}

    // Highlights `code`. A code text that extends the one highlighted before (a code block
    // growing while its answer streams in) is highlighted only from the last line start the
    // grammar was back in its main state at, so each chunk costs its new lines, not the block.
    // `knownSame`: how many of the code's first characters the caller knows to read as those of
    // the code this highlighter (or the one it was copied from) was given last, as a block that
    // grew at its end does. What was settled of them is taken without reading them again;
    // otherwise the code before where the last call can be picked up from is compared with it.
    StyledText highlight(const QString& code, qsizetype knownSame = 0) const;
    const TextOutputFormat& format() const { return m_format; }
    // The last call of highlight on this highlighter (or on the one it was copied from), by a
    // number no other call in the program has: tells a caller whether the code it gave last is
    // still the one given last, even across a highlighter replaced by a new one.
    quint64 lastCall() const { return m_lastCall; }

    // Whether the grammar is in memory now.
    static bool grammarIsBuilt();

    // Lines longer than this are left as plain text, one run: the tokeniser searches the
    // rest of a line once per token, which would take seconds on one huge line.
    static constexpr int maximumHighlightedLineLength = 1000;
    // One call highlights for at most this long and shows the rest of the code plain: the
    // line cap above bounds a line, not a block of thousands of them. A growing block picks
    // up where the last call stopped.
    static constexpr int highlightBudgetMilliseconds = 40;
    // A call that picks up where the last one stopped highlights for at most this long: a
    // block given whole and then growing catches up over several chunks, each kept short.
    static constexpr int resumedBudgetMilliseconds = 15;

    // What the budgets above are measured with: a reading in milliseconds, taken when a call
    // starts and before each line. By default the monotonic clock; a test sets a clock of its
    // own, so where a call stops does not depend on how fast the machine is. Empty: the default.
    using Clock = std::function<qint64()>;
    static void setClockForTesting(Clock clock);

    // How many characters of code the calls on this thread have read so far: compared with
    // what an earlier call settled, or highlighted. A growing block's chunk reads what it adds
    // and the lines the grammar was not settled in, not the block.
    static qsizetype charactersRead();

private:
    struct Grammar;
    static std::shared_ptr<const Grammar> sharedGrammar();

    // Where the last call's code can be picked up from (a line start where the grammar was
    // in its main state), and the runs of the code before that point, in pieces shared with
    // the styled texts handed out: their text is the code up to there.
    struct Resumable {
        qsizetype at = 0;
        QList<StyledText::PiecePointer> pieces;
    };
    // Settled runs are appended to the last piece while it holds fewer than this.
    static constexpr qsizetype piecedRuns = 256;

    TextOutputFormat m_format;
    mutable std::shared_ptr<Resumable> m_resumable;
    // Whether m_resumable was left by the last call (a call that settled nothing keeps an
    // older call's): only then does the caller's word on the last call's code apply to it.
    mutable bool m_resumableIsLast = false;
    mutable quint64 m_lastCall = 0;
    mutable std::shared_ptr<const Grammar> m_grammar; // once this highlighter has used it
};
