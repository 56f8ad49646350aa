#pragma once

#include "ui/Binding.h"

#include <QString>
#include <QVariant>
#include <optional>

// The value cell of one parameter of the command form: the parameter's name and what the
// user entered for it, a text (text field, choices) or a Boolean (check box). An invalid
// `data` means nothing was entered.
struct ViewModel {
    QString key;
    QVariant data;

    bool hasData() const { return data.isValid(); }
};

// A field's two-way access to its own cell in the form: reads none when the cell is
// missing; writing none removes it.
using ViewModelBinding = Binding<std::optional<ViewModel>>;
