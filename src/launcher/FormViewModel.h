#pragma once

#include "data/PromptTemplate.h"
#include "launcher/ViewModel.h"

#include <QHash>
#include <QList>
#include <QUuid>

// The command form's values: one cell per template parameter, keyed by the parameter's id
// (new for every decoded parameter, so two parameters never share a cell).
struct FormViewModel {
    QHash<QUuid, ViewModel> items;

    // One empty cell per parameter. Default values are not shown: every field starts empty
    // and the command applies the defaults of parameters left empty.
    static FormViewModel fromParams(const QList<Param>& params);
};
