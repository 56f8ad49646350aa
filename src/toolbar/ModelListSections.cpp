/*
 * Maps providers to sections and their models to rows, in input order, for the model pickers.
 */
#include "toolbar/ModelListSections.h"

namespace ModelListSections {

ListItem item(const AIModel& model)
{
    return {model.id(), model.name, QVariant::fromValue(model)};
}

ListSection section(const AIProvider& provider)
{
    // The section id is the provider's UUID as uppercase text without braces.
    ListSection result{provider.id.toString(QUuid::WithoutBraces).toUpper(), provider.title, {}};
    for (const AIModel& model : provider.models)
        result.items << item(model);
    return result;
}

QList<ListSection> sections(const QList<AIProvider>& providers)
{
    QList<ListSection> result;
    for (const AIProvider& provider : providers)
        result << section(provider);
    return result;
}

} // namespace ModelListSections
