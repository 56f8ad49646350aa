#pragma once

#include "data/AIModel.h"
#include "llm/Message.h"
#include "data/PromptTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

// Parameter values in a fixed order, so the same command always yields the same
// "Requirements" lines (and so the same prompt, which keeps answers and caches comparable).
class OrderedParams {
public:
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    bool contains(const QString& name) const;
    // An invalid QVariant when absent.
    QVariant value(const QString& name) const;
    // Replaces the value in place when the name is present, else appends it.
    void insert(const QString& name, const QVariant& value);
    const QList<std::pair<QString, QVariant>>& entries() const { return m_entries; }

    bool operator==(const OrderedParams&) const = default;

private:
    QList<std::pair<QString, QVariant>> m_entries;
};

// One runnable action: a prompt template applied to a context text with the user's parameter
// values, an optional sub-menu choice, a response language and a model. Shared by reference
// (the result page and every message made from it hold the same command); identified by
// `uuid`. Main thread only.
class Command : public std::enable_shared_from_this<Command> {
public:
    struct Options {
        std::optional<QString> data;
        std::optional<QString> customInstruction;
        std::optional<QString> subMenuParamName;
        std::optional<QStringList> subMenus;
        std::optional<QString> selectedSubmenu;
        QVariantMap args;
        std::optional<QString> chosenLanguage;
        std::optional<AIModel> chosenModel;
    };

    Command(QString name, PromptTemplate promptTemplate, Options options = {});
    virtual ~Command();

    static std::shared_ptr<Command> make(QString name, PromptTemplate promptTemplate, Options options = {})
    {
        return std::make_shared<Command>(std::move(name), std::move(promptTemplate), std::move(options));
    }

    const QUuid uuid;
    const QString name;
    const PromptTemplate promptTemplate;

    std::optional<QString> data;              // the context text the command works on
    std::optional<QString> customInstruction; // replaces the template's instruction when present
    std::optional<QString> subMenuParamName;  // the parameter a sub-menu choice fills
    std::optional<QStringList> subMenus;      // the sub-menu's entries
    std::optional<QString> selectedSubmenu;   // the chosen entry
    QVariantMap args;                         // values by parameter name (texts, Booleans, numbers)
    std::optional<QString> chosenLanguage;
    std::optional<AIModel> chosenModel;

    // The response language: chosenLanguage, else a text under args["Language"], else the
    // settings' default response language.
    virtual std::optional<QString> language() const;
    // The template's system text, with " Respond in <language>" when the template asks
    // for it; absent when the template has no system text.
    virtual std::optional<QString> systemPrompt() const;
    // Instruction, fenced data block and "Requirements" lines; absent when there is no
    // instruction at all.
    virtual std::optional<QString> userPrompt() const;
    // args, the sub-menu choice and the templates' defaults. Order: the template's
    // parameters in template order, then any other names in name order.
    virtual OrderedParams resolvedParams() const;

    // The messages that open a conversation for this command: [system, user] or [user];
    // none (and an error line in the log) when the command has no user prompt. The command
    // must be owned by a shared pointer: the messages keep it alive.
    QList<MessagePtr> toMessages();

    // The text of one requirement value: texts as they are, Booleans "Yes"/"No", anything
    // else in its plain textual form.
    static QString valueText(const QVariant& value);

    bool operator==(const Command& other) const { return uuid == other.uuid; }

protected:
    QStringList requirementLines(const OrderedParams& params) const;
};

size_t qHash(const Command& command, size_t seed = 0) noexcept;

using CommandPtr = std::shared_ptr<Command>;
