#include "result/SyntaxHighlighter.h"

#include "core/Log.h"
#include "result/Utf8Text.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/highlightrule.h>
#include <srchilite/highlightstate.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace {

// Element names of the grammar, one per token kind.
const char* const keywordElement = "keyword";
const char* const stringElement = "string";
const char* const typeElement = "type";
const char* const callElement = "call";
const char* const numberElement = "number";
const char* const commentElement = "comment";
const char* const propertyElement = "property";
const char* const dotAccessElement = "dotAccess";
const char* const preprocessingElement = "preprocessing";

srchilite::HighlightRulePtr rule(srchilite::HighlightRule* raw)
{
    return srchilite::HighlightRulePtr(raw);
}

// Enters `inner` on `start`; `end` (named like the element) leaves it again. Used for
// constructs that can span lines: block comments and triple-quoted strings.
void addSpanningRule(srchilite::RegexRuleFactory& factory, const srchilite::HighlightStatePtr& state,
                     const std::string& element, const std::string& start, const std::string& end)
{
    auto inner = srchilite::HighlightStatePtr(new srchilite::HighlightState(element));
    auto exit = rule(factory.createSimpleRule(element, end));
    exit->setExitLevel(1);
    inner->addRule(exit);
    auto enter = rule(factory.createSimpleRule(element, start));
    enter->setNextState(inner);
    state->addRule(enter);
}

// The one grammar. It is a C-family grammar broad enough for the languages answers usually
// show (Swift, C, C++, Java, JavaScript, Python, Go, Rust, shell).
srchilite::HighlightStatePtr buildGrammar()
{
    srchilite::RegexRuleFactory factory;
    auto state = srchilite::HighlightStatePtr(new srchilite::HighlightState());
    addSpanningRule(factory, state, commentElement, "/\\*", "\\*/");
    addSpanningRule(factory, state, stringElement, "\"\"\"", "\"\"\"");
    state->addRule(rule(factory.createSimpleRule(commentElement, "//.*$")));
    state->addRule(rule(factory.createSimpleRule(commentElement, "#(?![A-Za-z_!\\[]).*$")));
    state->addRule(rule(factory.createSimpleRule(stringElement, "\"(?:[^\"\\\\]|\\\\.)*\"")));
    state->addRule(rule(factory.createSimpleRule(stringElement, "'(?:[^'\\\\]|\\\\.)*'")));
    state->addRule(rule(factory.createSimpleRule(stringElement, "`(?:[^`\\\\]|\\\\.)*`")));
    state->addRule(rule(factory.createSimpleRule(preprocessingElement, "#!?\\[?[A-Za-z_]\\w*")));
    state->addRule(rule(factory.createSimpleRule(preprocessingElement, "@[A-Za-z_]\\w*")));
    const srchilite::WordList keywords = {
        "abstract", "and", "as", "associatedtype", "async", "await", "break", "case", "catch", "class",
        "const", "continue", "def", "default", "defer", "del", "deinit", "do", "elif", "else", "enum",
        "except", "export", "extends", "extension", "false", "fileprivate", "final", "finally", "fn",
        "for", "from", "func", "function", "get", "go", "guard", "if", "impl", "implements", "import",
        "in", "init", "inout", "interface", "internal", "is", "lambda", "let", "loop", "match", "mod",
        "mut", "namespace", "new", "nil", "none", "not", "null", "nullptr", "open", "operator", "or",
        "override", "package", "pass", "private", "protocol", "pub", "public", "raise", "repeat",
        "return", "self", "Self", "set", "some", "static", "struct", "super", "switch", "template",
        "this", "throw", "throws", "trait", "true", "try", "typealias", "typename", "typeof", "use",
        "using", "var", "virtual", "where", "while", "with", "yield", "True", "False", "None"};
    state->addRule(rule(factory.createWordListRule(keywordElement, keywords)));
    const srchilite::WordList builtinTypes = {
        "auto", "bool", "char", "double", "float", "int", "long", "short", "signed", "size_t",
        "str", "string", "u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64", "f32", "f64",
        "uint", "unsigned", "usize", "void"};
    state->addRule(rule(factory.createWordListRule(typeElement, builtinTypes)));
    state->addRule(rule(factory.createSimpleRule(
        numberElement, "\\b(?:0[xX][0-9a-fA-F_]+|0[bB][01_]+|[0-9][0-9_]*(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)\\b")));
    state->addRule(rule(factory.createSimpleRule(typeElement, "\\b[A-Z][A-Za-z0-9_]*\\b")));
    state->addRule(rule(factory.createSimpleRule(callElement, "\\b[a-z_][A-Za-z0-9_]*(?=\\s*\\()")));
    // A member after a value (`user.name`) is a property; a member after anything else
    // (`.red`, `(.none)`) is dot access.
    state->addRule(rule(factory.createSimpleRule(propertyElement, "(?<=[A-Za-z0-9_\\)\\]]\\.)[a-z_][A-Za-z0-9_]*")));
    state->addRule(rule(factory.createSimpleRule(dotAccessElement, "(?<=\\.)[a-z_][A-Za-z0-9_]*")));
    return state;
}

std::mutex grammarMutex;
std::weak_ptr<const void> builtGrammar; // held by the highlighters that use it

TokenType tokenTypeOf(const std::string& element)
{
    static const std::map<std::string, TokenType::Kind> kinds = {
        {keywordElement, TokenType::Kind::keyword},   {stringElement, TokenType::Kind::string},
        {typeElement, TokenType::Kind::type},         {callElement, TokenType::Kind::call},
        {numberElement, TokenType::Kind::number},     {commentElement, TokenType::Kind::comment},
        {propertyElement, TokenType::Kind::property}, {dotAccessElement, TokenType::Kind::dotAccess},
        {preprocessingElement, TokenType::Kind::preprocessing}};
    const auto it = kinds.find(element);
    if (it == kinds.end())
        return TokenType::custom(QString::fromStdString(element));
    return TokenType::of(it->second);
}

// Hands what source-highlight found to the builder: a token for a grammar element, plain
// text and whitespace runs for the rest.
class BuilderFormatter final : public srchilite::Formatter {
public:
    BuilderFormatter(TextOutputFormat::Builder& builder, std::optional<TokenType> type)
        : m_builder(builder), m_type(std::move(type))
    {
    }

    void format(const std::string& s, const srchilite::FormatterParams* = nullptr) override
    {
        const QString text = utf8Text(QByteArrayView(s.data(), qsizetype(s.size())));
        if (m_type)
            m_builder.addToken(text, *m_type);
        else
            addPlain(m_builder, text);
    }

    static void addPlain(TextOutputFormat::Builder& builder, QStringView text)
    {
        qsizetype start = 0;
        while (start < text.size()) {
            const bool space = text.at(start).isSpace();
            qsizetype end = start + 1;
            while (end < text.size() && text.at(end).isSpace() == space)
                ++end;
            const QStringView run = text.sliced(start, end - start);
            if (space)
                builder.addWhitespace(run);
            else
                builder.addPlainText(run);
            start = end;
        }
    }

private:
    TextOutputFormat::Builder& m_builder;
    std::optional<TokenType> m_type;
};

} // namespace

struct SyntaxHighlighter::Grammar {
    srchilite::HighlightStatePtr main;
};

namespace {
SyntaxHighlighter::Clock& clockForTesting()
{
    static SyntaxHighlighter::Clock clock;
    return clock;
}
} // namespace

void SyntaxHighlighter::setClockForTesting(Clock clock)
{
    clockForTesting() = std::move(clock);
}

std::shared_ptr<const SyntaxHighlighter::Grammar> SyntaxHighlighter::sharedGrammar()
{
    const std::lock_guard<std::mutex> lock(grammarMutex);
    if (std::shared_ptr<const void> existing = builtGrammar.lock())
        return std::static_pointer_cast<const Grammar>(existing);
    auto grammar = std::make_shared<const Grammar>(Grammar{buildGrammar()});
    builtGrammar = grammar;
    return grammar;
}

bool SyntaxHighlighter::grammarIsBuilt()
{
    const std::lock_guard<std::mutex> lock(grammarMutex);
    return !builtGrammar.expired();
}

namespace {
thread_local qsizetype readCharacters = 0;
std::atomic<quint64> callsSoFar{0};
} // namespace

qsizetype SyntaxHighlighter::charactersRead()
{
    return readCharacters;
}

StyledText SyntaxHighlighter::highlight(const QString& code, qsizetype knownSame) const
{
    m_lastCall = ++callsSoFar;
    if (!m_grammar)
        m_grammar = sharedGrammar();
    TextOutputFormat::Builder builder = m_format.makeBuilder();
    srchilite::FormatterManager formatters(srchilite::FormatterPtr(new BuilderFormatter(builder, std::nullopt)));
    for (const char* element : {keywordElement, stringElement, typeElement, callElement, numberElement, commentElement,
                                propertyElement, dotAccessElement, preprocessingElement}) {
        formatters.addFormatter(element,
                                srchilite::FormatterPtr(new BuilderFormatter(builder, tokenTypeOf(element))));
    }
    srchilite::SourceHighlighter highlighter(m_grammar->main);
    highlighter.setFormatterManager(&formatters);
    highlighter.setOptimize(true);

    // The runs before where the last call could be picked up from are shared, not copied.
    // It goes on from there when the code still reads as the last call's up to that point.
    QList<StyledText::PiecePointer> settled;
    qsizetype from = 0;
    if (m_resumable && m_resumable->at <= code.size()) {
        // Read again, the settled code would make every chunk of a growing block cost the block.
        bool same = m_resumable->pieces.isEmpty() || (m_resumableIsLast && m_resumable->at <= knownSame);
        for (qsizetype at = 0, i = 0; !same && i < m_resumable->pieces.size(); ++i) {
            const QStringView text = m_resumable->pieces.at(i)->text();
            readCharacters += text.size();
            if (QStringView(code).sliced(at, text.size()) != text)
                break;
            at += text.size();
            same = i + 1 == m_resumable->pieces.size();
        }
        if (same) {
            settled = m_resumable->pieces;
            from = m_resumable->at;
        }
    }
    builder.runs.reserve(code.size() - from);
    QElapsedTimer timer;
    timer.start();
    const Clock& clock = clockForTesting();
    const qint64 startedAt = clock ? clock() : 0;
    const auto spent = [&] { return clock ? clock() - startedAt : timer.elapsed(); };
    qsizetype resumableRuns = 0;
    qsizetype resumableLength = 0; // of the runs before resumableRuns
    qsizetype resumableAt = from;
    qsizetype plainFrom = -1; // where the code is left plain when the time ran out
    bool clean = true; // the grammar is in its main state where the current line starts
    qsizetype start = from;
    for (bool first = true; start <= code.size(); first = false) {
        if (!first) {
            builder.addWhitespace(QStringView(u"\n"));
            if (clean) {
                resumableRuns = builder.runs.runCount();
                resumableLength = builder.runs.length();
                resumableAt = start;
            }
        }
        qsizetype end = code.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = code.size();
        if (spent() > (from > 0 ? resumedBudgetMilliseconds : highlightBudgetMilliseconds)) {
            // One run for the rest, read from the code itself: a run per word of a megabyte
            // costs more than highlighting, and a copy of it as much as the code.
            plainFrom = start;
            break;
        }
        const QStringView line = QStringView(code).sliced(start, end - start);
        readCharacters += line.size();
        if (line.size() > maximumHighlightedLineLength) {
            // One plain run: its spaces would look no different in runs of their own, and a
            // run per word of a line thousands of characters long costs more than its text.
            builder.addPlainText(line);
        } else if (!line.isEmpty()) {
            try {
                highlighter.highlightParagraph(line.toString().toStdString());
            } catch (const std::exception& error) {
                // A regular expression gave up on this line (too complex): show it unhighlighted.
                QLOG_WARNING(QStringLiteral("Code highlighting skipped a line: ") + QString::fromUtf8(error.what()));
                BuilderFormatter::addPlain(builder, line);
                highlighter.setCurrentState(highlighter.getMainState());
                highlighter.clearStateStack();
            }
        }
        clean = highlighter.getCurrentState() == highlighter.getMainState()
                && (!highlighter.getStateStack() || highlighter.getStateStack()->empty());
        start = end + 1;
    }
    // Runs up to the last clean line start read the same in any later version of the code:
    // they join the settled pieces (a small last piece grows, so pieces stay few and a piece
    // copied here is short). The runs after it are this version's own.
    StyledText::Builder& fresh = builder.runs;
    const StyledText::PiecePointer own = fresh.piece(resumableRuns, fresh.runCount(), resumableLength);
    if (resumableRuns > 0) {
        if (!settled.isEmpty() && settled.last()->runCount() < piecedRuns) {
            StyledText::Builder joined;
            joined.append(*settled.last(), 0, settled.last()->runCount());
            joined.append(*fresh.piece(0, resumableRuns, 0), 0, resumableRuns);
            settled.last() = joined.piece();
        } else {
            // The text collected becomes the piece's (a whole block's worth, given at once).
            settled.append(fresh.takeFirst(resumableRuns));
        }
    }
    StyledText styled;
    styled.setPieces(settled);
    styled.appendPiece(own);
    if (plainFrom >= 0)
        styled.appendPiece(StyledText::restOf(code, plainFrom, m_format.theme.plainTextColor));
    if (resumableAt > 0) {
        // Copies of this highlighter share what it remembers until one of them goes on.
        if (!m_resumable || m_resumable.use_count() > 1)
            m_resumable = std::make_shared<Resumable>();
        m_resumable->at = resumableAt;
        m_resumable->pieces = std::move(settled);
    }
    m_resumableIsLast = resumableAt > 0;
    return styled;
}
