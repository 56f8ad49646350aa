/*
 * Turns a command's template, data and parameters into chat messages. userPrompt takes the custom
 * or template instruction, adds the data between code fences and then a Requirements block built
 * from resolvedParams. systemPrompt may add a response language to the template's system text.
 * toMessages wraps both prompts in CommandMessages that hold a shared reference to the command, so
 * the command must be owned by a shared_ptr. OrderedParams is a small map that keeps names in
 * insertion order for the requirement lines.
 */
#include "llm/Command.h"

#include "core/Log.h"
#include "llm/CommandMessage.h"
#include "settings/AppSettings.h"

#include <QMetaType>

namespace {

const QString fence = QStringLiteral("```");

QString settingsResponseLanguage()
{
    return AppSettings().value().defaultResponseLanguage;
}

// "__Name__" (longer than four characters) names a value to fill in; "____" is a plain value.
std::optional<QString> placeholderName(const QString& defaultValue)
{
    // The length check rules out "____", whose underscores would overlap; "__Language__" gives
    // "Language" and "__x__" gives "x".
    if (defaultValue.size() > 4 && defaultValue.startsWith(QLatin1String("__"))
        && defaultValue.endsWith(QLatin1String("__")))
        return defaultValue.mid(2, defaultValue.size() - 4);
    return std::nullopt;
}

} // namespace

bool OrderedParams::contains(const QString& name) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QVariant OrderedParams::value(const QString& name) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return {};
}

// An existing name keeps its place and takes the new value; a new name is added at the end.
void OrderedParams::insert(const QString& name, const QVariant& value)
{
    for (auto& entry : m_entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

Command::Command(QString name, PromptTemplate promptTemplate, Options options)
    : uuid(QUuid::createUuid())
    , name(std::move(name))
    , promptTemplate(std::move(promptTemplate))
    , data(std::move(options.data))
    , customInstruction(std::move(options.customInstruction))
    , subMenuParamName(std::move(options.subMenuParamName))
    , subMenus(std::move(options.subMenus))
    , selectedSubmenu(std::move(options.selectedSubmenu))
    , args(std::move(options.args))
    , chosenLanguage(std::move(options.chosenLanguage))
    , chosenModel(std::move(options.chosenModel))
{
}

Command::~Command() = default;

std::optional<QString> Command::language() const
{
    // The order is the chosen language, then a string "Language" argument, then the settings; a
    // Language argument that is not a string is ignored.
    if (chosenLanguage)
        return chosenLanguage;
    const auto found = args.constFind(QStringLiteral("Language"));
    if (found != args.cend() && found->typeId() == QMetaType::QString)
        return found->toString();
    return settingsResponseLanguage();
}

std::optional<QString> Command::systemPrompt() const
{
    if (!promptTemplate.system)
        return std::nullopt;
    if (promptTemplate.requireRespondingLanguage)
        return *promptTemplate.system + QStringLiteral(" Respond in ") + language().value_or(QString());
    return promptTemplate.system;
}

std::optional<QString> Command::userPrompt() const
{
    const std::optional<QString> instruction = customInstruction ? customInstruction : promptTemplate.instruction;
    if (!instruction)
        return std::nullopt;
    QString prompt = *instruction;
    // Data is added only when it is not blank: "Summarize" with "abc" becomes
    // "Summarize\n```\nabc\n```".
    if (data && !data->trimmed().isEmpty())
        prompt += QLatin1Char('\n') + fence + QLatin1Char('\n') + *data + QLatin1Char('\n') + fence;
    const OrderedParams params = resolvedParams();
    // Tone=Formal and Short=true add "\n---\nRequirements:\nTone:Formal\nShort:Yes".
    if (!params.isEmpty())
        prompt += QStringLiteral("\n---\nRequirements:\n") + requirementLines(params).join(QLatin1Char('\n'));
    return prompt;
}

OrderedParams Command::resolvedParams() const
{
    QVariantMap values = args;
    // insert replaces a value, so the selected submenu wins over an argument of the same name.
    if (selectedSubmenu && subMenuParamName)
        values.insert(*subMenuParamName, *selectedSubmenu);
    for (const Param& param : promptTemplate.paramsWithDefaultValue()) {
        // Explicit arguments and the submenu value take priority over template defaults.
        if (values.contains(param.name))
            continue;
        if (const auto placeholder = placeholderName(*param.defaultValue)) {
            // Only the Language placeholder has a value; it is the settings' language, not
            // this command's chosen one.
            if (*placeholder == QLatin1String("Language"))
                values.insert(param.name, settingsResponseLanguage());
            continue;
        }
        values.insert(param.name, *param.defaultValue);
    }

    OrderedParams ordered;
    // The template's declared params come first, in their declared order. The remaining values
    // follow in QVariantMap's sorted key order, and the contains check skips a param declared
    // twice.
    for (const Param& param : promptTemplate.params) {
        const auto found = values.constFind(param.name);
        if (found != values.cend() && !ordered.contains(param.name))
            ordered.insert(param.name, *found);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!ordered.contains(it.key()))
            ordered.insert(it.key(), it.value());
    }
    return ordered;
}

QString Command::valueText(const QVariant& value)
{
    // Only a real bool prints as Yes or No; the string "true" is printed unchanged.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    return value.toString();
}

QStringList Command::requirementLines(const OrderedParams& params) const
{
    QStringList lines;
    lines.reserve(params.size());
    for (const auto& [name, value] : params.entries())
        lines.append(name + QLatin1Char(':') + valueText(value));
    return lines;
}

QList<MessagePtr> Command::toMessages()
{
    const std::optional<QString> user = userPrompt();
    // Without an instruction, the caller gets an empty list and no request content.
    if (!user) {
        // The name is the action's title, never the user's text.
        QLOG_ERROR(QStringLiteral("can't create cotent from illegal command: ") + name);
        return {};
    }
    // shared_from_this needs the command to be owned by a shared_ptr; the messages keep it alive
    // through self.
    const std::shared_ptr<Command> self = shared_from_this();
    QList<MessagePtr> messages;
    if (const std::optional<QString> system = systemPrompt()) {
        messages.append(std::make_shared<CommandMessage>(Message::newId(), ChatRole::system, *system, false,
                                                         QDateTime::currentDateTime(), self));
    }
    messages.append(std::make_shared<CommandMessage>(Message::newId(), ChatRole::user, *user, false,
                                                     QDateTime::currentDateTime(), self));
    return messages;
}

size_t qHash(const Command& command, size_t seed) noexcept
{
    // The hash uses only the uuid, so separately built commands with equal fields still hash
    // apart.
    return qHash(command.uuid, seed);
}
