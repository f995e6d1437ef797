#pragma once

#include <QStringList>

namespace zelk::cli {
// `zelk polish setup|status|servers|run|ask`: the user's own OpenAI-compatible polish endpoint.
int runPolish(const QStringList& args);
} // namespace zelk::cli
