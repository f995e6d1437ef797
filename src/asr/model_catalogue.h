#pragma once

#include "asr/offline_model_kind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelk {

// What a model folder is used for.
enum class ModelRole { streaming, finalPass };
// "streaming", "finalPass".
QString modelRoleName(ModelRole role);
std::optional<ModelRole> modelRoleFromName(const QString& name);

// The engine family a model folder holds (streaming models are transducers).
using ModelKind = OfflineModelKind::Family;

// One file (or folder) a model folder must hold. `pattern` is a relative path,
// or "prefix*suffix" for a file chosen among several variants (int8 first).
// `use` names the engine input it feeds ("encoder", "tokens", …); empty for a
// file that only has to be there.
struct ModelFile {
    QString use;
    QString pattern;
    std::optional<qint64> bytes; // exact size when known
    bool operator==(const ModelFile&) const = default;
};

// The files an engine family needs when the catalogue says nothing else.
QList<ModelFile> defaultModelFiles(ModelKind kind);

struct CatalogueEntry {
    QString name; // folder name, and archive name without ".tar.bz2"
    ModelRole role = ModelRole::streaming;
    ModelKind kind = ModelKind::transducer;
    QStringList languages;
    qint64 bytes = 0;       // archive size
    bool bytesExact = true; // false: an estimate from the published file sizes
    bool isDefault = false; // what the program uses when the user chose nothing
    QString source;         // base URL of the publisher's downloads (the fallback)
    QList<ModelFile> files;
    bool operator==(const CatalogueEntry&) const = default;

    // The file with this use, if the entry lists one.
    std::optional<ModelFile> file(const QString& use) const;
};

// The recognition models a user can pick: the JSON resource shipped with the
// program, plus the entries of the file named by $ZELK_MODEL_CATALOGUE.
class ModelCatalogue {
public:
    static inline constexpr const char* extraCatalogueEnv = "ZELK_MODEL_CATALOGUE";

    // Reads a catalogue document. An entry with any fault is left out whole and
    // the fault is appended to `errors` (naming the entry).
    static ModelCatalogue parse(const QByteArray& json, QStringList* errors, bool allowDefaults = true);

    // The shipped catalogue with the extra file's entries (read at every call,
    // like the other environment switches).
    static ModelCatalogue installed();
    static QByteArray shippedJson();

    const QList<CatalogueEntry>& entries() const { return m_entries; }
    QList<CatalogueEntry> entries(ModelRole role) const;
    std::optional<CatalogueEntry> find(const QString& name) const;
    std::optional<CatalogueEntry> defaultEntry(ModelRole role) const;

private:
    QList<CatalogueEntry> m_entries;
};

} // namespace zelk
