#pragma once

#include <QStringList>

namespace zelk::cli {
// `zelk models [use ROLE NAME | download [NAME...]]`: the model catalogue with what
// is present and in use, the choice per role, and installing what is missing.
int runModels(const QStringList& args);
} // namespace zelk::cli
