#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelk::cli {

// The dictionary terms for a command that only reads: those of `file` when
// given, else of the user's dictionary (none when it does not exist). A file
// that cannot be read is left where it is, the reason is printed as
// "zelk COMMAND: …" and nothing is answered.
std::optional<QStringList> readDictionaryTerms(const QString& command, const std::optional<QString>& file);

} // namespace zelk::cli
