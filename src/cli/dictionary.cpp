#include "cli/dictionary.h"

#include "cli/output.h"
#include "language/personal_dictionary.h"

#include <QFileInfo>

namespace zelk::cli {

std::optional<QStringList> readDictionaryTerms(const QString& command, const std::optional<QString>& file) {
    QString error;
    if (file) {
        auto terms = PersonalDictionary::readTerms(*file, &error);
        if (!terms)
            printError(command, error);
        return terms;
    }
    const QString path = PersonalDictionary::defaultPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QStringList();
    auto terms = PersonalDictionary::readTerms(path, &error);
    if (!terms)
        printError(command, QStringLiteral("cannot read the personal dictionary (%1); it is left unchanged").arg(error));
    return terms;
}

} // namespace zelk::cli
