#pragma once

#include "data/AIModel.h"

#include <ostream>

// Failures show models by their identity and display name.
inline void PrintTo(const AIModel& model, std::ostream* os)
{
    *os << model.id().toStdString() << " \"" << model.name.toStdString() << "\" " << model.level.toStdString();
}
