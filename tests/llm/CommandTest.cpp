/*
 * Pins how Command turns a PromptTemplate and its Options into a user prompt, a system prompt, a
 * response language, opening messages, a log line and an identity. Each test builds templates with
 * the two helpers below, creates commands only through Command::make, and reads the results back.
 * The response language comes from AppSettings, so tests whose expected text depends on it hold a
 * ResponseLanguage guard for their whole scope. Table-driven tests run one command per row under
 * SCOPED_TRACE, so a failure names its row.
 */
#include "llm/Command.h"
#include "llm/CommandMessage.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Builds a string-typed parameter. A nullopt default means the parameter adds a requirement line
// only when an argument gives its value, as the Flag and Count rows of the first test show.
Param param(const QString& name, std::optional<QString> defaultValue)
{
    Param p;
    p.name = name;
    p.type = QStringLiteral("string");
    p.defaultValue = std::move(defaultValue);
    return p;
}

// Every template gets the same id; tests vary only the system text, the instruction, the language
// flag and the parameter list.
PromptTemplate makeTemplate(std::optional<QString> system, std::optional<QString> instruction,
                            bool requireRespondingLanguage = false, QList<Param> params = {})
{
    PromptTemplate t;
    t.id = QStringLiteral("translate");
    t.system = std::move(system);
    t.instruction = std::move(instruction);
    t.requireRespondingLanguage = requireRespondingLanguage;
    t.params = std::move(params);
    return t;
}

// Pins the settings' response language for one test and puts the old one back.
class ResponseLanguage {
public:
    // The old value is read in the initializer list, before the body overwrites it; swapping the
    // two steps would save the new language and leave it in the settings after the test.
    explicit ResponseLanguage(const QString& language)
        : m_previous(AppSettings().value().defaultResponseLanguage)
    {
        AppSettings().setDefaultResponseLanguage(language);
    }
    // Runs on scope exit, also when a fatal assertion returns from the test early, so later tests
    // see the original language.
    ~ResponseLanguage() { AppSettings().setDefaultResponseLanguage(m_previous); }

private:
    QString m_previous;
};

// One row of the table. The expected user prompt is optional because a command with no instruction
// at all has no user prompt, not an empty one.
struct PromptCase {
    const char* name;
    PromptTemplate promptTemplate;
    Command::Options options;
    std::optional<QString> expectedUserPrompt;
};

} // namespace

TEST(Command, UserPromptAssembly)
{
    // Italian is what the __Language__ default turns into. The German chosenLanguage in one row
    // never reaches the requirement lines, which still read Language:Italian.
    const ResponseLanguage language(QStringLiteral("Italian"));
    const PromptTemplate plain = makeTemplate(QStringLiteral("Be brief."), QStringLiteral("Explain this."));
    // The defaults cover each treatment: the literal formal is kept, __Language__ becomes the
    // settings language, __Style__ is dropped entirely, the all-underscore Marker stays as
    // written, and Flag and Count, having no default, appear only when an argument gives them.
    const QList<Param> params{param(QStringLiteral("Tone"), QStringLiteral("formal")),
                              param(QStringLiteral("Language"), QStringLiteral("__Language__")),
                              param(QStringLiteral("Style"), QStringLiteral("__Style__")),
                              param(QStringLiteral("Marker"), QStringLiteral("____")),
                              param(QStringLiteral("Flag"), std::nullopt),
                              param(QStringLiteral("Count"), std::nullopt)};
    // Same system text as plain; only the instruction and the parameter list differ.
    const PromptTemplate withParams = makeTemplate(QStringLiteral("Be brief."), QStringLiteral("Rewrite."), false, params);

    // Expected texts share one layout: the instruction, then the data fenced by ``` lines when it
    // is not blank, then "\n---\nRequirements:" and one Name:value line per parameter. Example:
    // "Explain this.", data "abc" and Language French give "Explain
    // this.\n```\nabc\n```\n---\nRequirements:\nLanguage:French". Whitespace-only data adds no
    // block, but other data is fenced untrimmed, so "  hi \n" leaves an empty line before the
    // closing fence. An empty custom instruction still replaces the template's instead of falling
    // back to it.
    const QList<PromptCase> cases{
        {"instruction only", plain, {}, QStringLiteral("Explain this.")},
        {"data in a fenced block", plain, {.data = QStringLiteral("x = 1\ny = 2")},
         QStringLiteral("Explain this.\n```\nx = 1\ny = 2\n```")},
        {"blank data adds no block", plain, {.data = QStringLiteral(" \n\t ")}, QStringLiteral("Explain this.")},
        {"data keeps its surrounding blanks", plain, {.data = QStringLiteral("  hi \n")},
         QStringLiteral("Explain this.\n```\n  hi \n\n```")},
        {"custom instruction replaces the template's", plain, {.customInstruction = QStringLiteral("Shorten.")},
         QStringLiteral("Shorten.")},
        {"empty custom instruction is used as it is", plain,
         {.data = QStringLiteral("text"), .customInstruction = QString()}, QStringLiteral("\n```\ntext\n```")},
        {"no instruction at all", makeTemplate(QStringLiteral("S"), std::nullopt), {.data = QStringLiteral("text")},
         std::nullopt},
        {"defaults, placeholders, Booleans and numbers in template order", withParams,
         {.args = {{QStringLiteral("Count"), 3}, {QStringLiteral("Flag"), true}, {QStringLiteral("Extra"), false}},
          .chosenLanguage = QStringLiteral("German")},
         QStringLiteral("Rewrite.\n---\nRequirements:\nTone:formal\nLanguage:Italian\nMarker:____\nFlag:Yes\nCount:3\nExtra:No")},
        {"an argument beats the default", withParams, {.args = {{QStringLiteral("Tone"), QStringLiteral("casual")}}},
         QStringLiteral("Rewrite.\n---\nRequirements:\nTone:casual\nLanguage:Italian\nMarker:____")},
        {"the sub-menu choice replaces the argument of its name", withParams,
         {.subMenuParamName = QStringLiteral("Tone"), .selectedSubmenu = QStringLiteral("friendly"),
          .args = {{QStringLiteral("Tone"), QStringLiteral("casual")}}},
         QStringLiteral("Rewrite.\n---\nRequirements:\nTone:friendly\nLanguage:Italian\nMarker:____")},
        {"a sub-menu choice without its parameter name adds nothing", plain,
         {.selectedSubmenu = QStringLiteral("friendly")}, QStringLiteral("Explain this.")},
        {"a sub-menu parameter name without a choice adds nothing", plain,
         {.subMenuParamName = QStringLiteral("Tone")}, QStringLiteral("Explain this.")},
        {"data, then requirements", plain,
         {.data = QStringLiteral("abc"), .args = {{QStringLiteral("Language"), QStringLiteral("French")}}},
         QStringLiteral("Explain this.\n```\nabc\n```\n---\nRequirements:\nLanguage:French")},
    };
    // Booleans print as Yes and No and numbers as their digits. Arguments the template does not
    // list, such as Extra, come after the template's own parameters. A sub-menu choice counts only
    // when both its parameter name and its value are set.
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandPtr command = Command::make(QStringLiteral("Action"), c.promptTemplate, c.options);
        // Compares optionals, so a row expecting nullopt fails if any text comes back, even an
        // empty one.
        EXPECT_EQ(command->userPrompt(), c.expectedUserPrompt);
    }
}

TEST(Command, RequirementLinesFollowTheTemplateWhateverTheArgumentOrder)
{
    // Names chosen so that name order and template order disagree.
    const PromptTemplate t = makeTemplate(std::nullopt, QStringLiteral("Do."), false,
                                          {param(QStringLiteral("Zeta"), std::nullopt), param(QStringLiteral("Alpha"), std::nullopt),
                                           param(QStringLiteral("Mid"), QStringLiteral("m"))});
    // The arguments give Alpha and Zeta while the template lists Zeta first; Mid has no argument
    // and falls back to its default m.
    const CommandPtr command = Command::make(
        QStringLiteral("Action"), t,
        {.args = {{QStringLiteral("Alpha"), QStringLiteral("a")}, {QStringLiteral("Zeta"), QStringLiteral("z")}}});
    // Lines follow the template order Zeta, Alpha, Mid, not the key order in which a QVariantMap
    // keeps its arguments, which would put Alpha first.
    EXPECT_EQ(command->userPrompt(), QStringLiteral("Do.\n---\nRequirements:\nZeta:z\nAlpha:a\nMid:m"));
}

TEST(Command, ResponseLanguage)
{
    // Spanish is the fallback when neither a chosen language nor a string Language argument is
    // given.
    const ResponseLanguage settings(QStringLiteral("Spanish"));
    // requireRespondingLanguage is set, so the system prompt gains " Respond in " and the language
    // after the template's text.
    const PromptTemplate t = makeTemplate(QStringLiteral("You translate."), QStringLiteral("Go."), true);
    // The rows trace the precedence: the chosen German beats the French argument; without a choice
    // the French argument wins; a Language argument that is not a string (true) is passed over and
    // the setting gives Spanish; no arguments at all also give Spanish.
    struct Case {
        std::optional<QString> chosen;
        QVariantMap args;
        QString expected;
    } cases[] = {
        {QStringLiteral("German"), {{QStringLiteral("Language"), QStringLiteral("French")}}, QStringLiteral("German")},
        {std::nullopt, {{QStringLiteral("Language"), QStringLiteral("French")}}, QStringLiteral("French")},
        {std::nullopt, {{QStringLiteral("Language"), true}}, QStringLiteral("Spanish")},
        {std::nullopt, {}, QStringLiteral("Spanish")},
    };
    for (const Case& c : cases) {
        // The same language decides both language() and the suffix of the system prompt, so both
        // are checked on each row.
        const CommandPtr command = Command::make(QStringLiteral("Translate"), t, {.args = c.args, .chosenLanguage = c.chosen});
        EXPECT_EQ(command->language(), c.expected);
        // No full stop after the language.
        EXPECT_EQ(command->systemPrompt(), QStringLiteral("You translate. Respond in ") + c.expected);
    }
    // The sub-menu choice is not consulted, even for the Language parameter.
    const CommandPtr viaSubmenu = Command::make(
        QStringLiteral("Translate"), t,
        {.subMenuParamName = QStringLiteral("Language"), .selectedSubmenu = QStringLiteral("Korean")});
    EXPECT_EQ(viaSubmenu->language(), QStringLiteral("Spanish"));
}

TEST(Command, SystemPromptIsTheTemplatesTextUnlessALanguageIsRequired)
{
    // Without the language flag, the chosen language is not appended and the system text comes
    // back unchanged.
    const CommandPtr plain =
        Command::make(QStringLiteral("A"), makeTemplate(QStringLiteral("Sys text"), QStringLiteral("I")),
                      {.chosenLanguage = QStringLiteral("German")});
    EXPECT_EQ(plain->systemPrompt(), QStringLiteral("Sys text"));
    // With the flag set but no system text, there is no system prompt at all, rather than a bare
    // "Respond in" sentence.
    const CommandPtr none = Command::make(QStringLiteral("A"), makeTemplate(std::nullopt, QStringLiteral("I"), true));
    EXPECT_EQ(none->systemPrompt(), std::nullopt);
}

TEST(Command, OpeningMessages)
{
    const CommandPtr command = Command::make(QStringLiteral("Explain"),
                                             makeTemplate(QStringLiteral("Sys"), QStringLiteral("Explain.")),
                                             {.data = QStringLiteral("text")});
    // The system message comes first and the user message second, each carrying the matching
    // prompt as its content.
    const QList<MessagePtr> messages = command->toMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]->role(), ChatRole::system);
    EXPECT_EQ(messages[0]->content(), QStringLiteral("Sys"));
    EXPECT_EQ(messages[1]->role(), ChatRole::user);
    EXPECT_EQ(messages[1]->content(), QStringLiteral("Explain.\n```\ntext\n```"));
    for (const MessagePtr& message : messages) {
        EXPECT_FALSE(message->isPlaceholderMessage());
        // Thirty-six characters is the length of a hyphenated textual UUID, and matching toUpper
        // means any hex letters in it are upper case.
        EXPECT_EQ(message->id().size(), 36);
        EXPECT_EQ(message->id(), message->id().toUpper());
        // Each opening message must be a CommandMessage that points back to the very command that
        // made it.
        const auto* commandMessage = dynamic_cast<CommandMessage*>(message.get());
        ASSERT_NE(commandMessage, nullptr);
        EXPECT_EQ(commandMessage->command(), command);
    }
    // The two messages of one command still get separate ids.
    EXPECT_NE(messages[0]->id(), messages[1]->id());

    // Without system text only the user message is made.
    const CommandPtr userOnly =
        Command::make(QStringLiteral("Explain"), makeTemplate(std::nullopt, QStringLiteral("Explain.")));
    ASSERT_EQ(userOnly->toMessages().size(), 1);
    EXPECT_EQ(userOnly->toMessages()[0]->role(), ChatRole::user);
}

TEST(Command, WithoutInstructionItMakesNoMessagesAndLogsItsName)
{
    // The capture must be valid, otherwise the check that the data is absent from the log would
    // pass on an empty capture.
    LogCapture log;
    ASSERT_TRUE(log.isValid());
    const CommandPtr command =
        Command::make(QStringLiteral("Broken action"), makeTemplate(QStringLiteral("S"), std::nullopt),
                      {.data = QStringLiteral("private text")});
    // A command without an instruction yields no messages at all, not a system message alone.
    EXPECT_TRUE(command->toMessages().isEmpty());
    // Exactly one ERROR line carries this prefix, and its message ends with the action name.
    const QStringList lines = log.linesWith("ERROR", QStringLiteral("can't create cotent from illegal command: "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(LogCapture::message(lines[0]), QStringLiteral("can't create cotent from illegal command: Broken action"));
    // The command's data must appear in no captured log line.
    EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("private text")));
}

TEST(Command, IdentityIsTheUuid)
{
    const PromptTemplate t = makeTemplate(std::nullopt, QStringLiteral("I"));
    const CommandPtr a = Command::make(QStringLiteral("Same"), t);
    const CommandPtr b = Command::make(QStringLiteral("Same"), t);
    // Same name and same template still give unequal commands, because each make call creates its
    // own uuid and equality compares it.
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a == *a);
    // Hashing agrees with equality: a command hashes as its uuid.
    EXPECT_EQ(qHash(*a), qHash(a->uuid));
}
