#pragma once

#include "data/AIModel.h"
#include "toolbar/ListSection.h"

// The model pickers list providers as sections and their models as rows: a model's id is its
// `id()`, its text its `name`, and the row carries the AIModel.
namespace ModelListSections {
ListItem item(const AIModel& model);
ListSection section(const AIProvider& provider);
QList<ListSection> sections(const QList<AIProvider>& providers);
} // namespace ModelListSections
