#pragma once

#include "asr/model_catalogue.h"
#include "asr/offline_model_kind.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// Where the recognition models live and which final-pass model to use.
namespace zelk::ModelLocator {

// Directory names of the models; each is also its archive's name without extension.
inline const QString streamingModelName =
    QStringLiteral("sherpa-onnx-x-asr-160ms-streaming-zipformer-transducer-zh-en-punct-int8-2026-06-05");
inline const QString qwen3ModelName = QStringLiteral("sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25");
inline const QString transducerModelName = QStringLiteral("sherpa-onnx-x-asr-zipformer-transducer-zh-en-punct-int8-2026-06-03");
inline const QString fireRedModelName = QStringLiteral("sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26");

// The alternative model root read at each lookup.
inline constexpr const char* modelDirEnv = "ZELK_MODEL_DIR";

// ~/.cache/zelk-asr: one subdirectory per model.
QString cacheDir();

// cacheDir()/name when that path exists.
std::optional<QString> dir(const QString& name);
// The root set by useOnlyRoot() alone when set; else $ZELK_MODEL_DIR/name when
// set and present, else dir(name).
std::optional<QString> resolvedDir(const QString& name);
// From now on models come only from `root` (a command line's explicit choice):
// no model of another root is mixed in.
void useOnlyRoot(const QString& root);
// resolvedDir(name) when that folder holds every file a `kind` model needs.
std::optional<QString> usableDir(const QString& name, ModelKind kind);

// The catalogue entry the user chose for a role ("streamingModel",
// "finalPassModel"), when the setting names an entry of that role.
std::optional<CatalogueEntry> chosenEntry(ModelRole role);
// The chosen entry, else the catalogue's default for the role.
std::optional<CatalogueEntry> entryInUse(ModelRole role);
// Stores `name` as the choice for `role`; false, and nothing stored, unless
// the catalogue has an entry of that name and role.
bool choose(ModelRole role, const QString& name);
// Forgets the choice: the role's default again.
void chooseDefault(ModelRole role);

// The streaming model's folder: the chosen model, else the built-in one.
std::optional<QString> streamingDir();
// The name loaded for the live caption (for messages when it is missing).
QString streamingName();
// The chosen final-pass model when one is chosen (and usable); otherwise the
// first usable of Qwen3, offline transducer, FireRed AED.
std::optional<OfflineModelKind> preferredFinalPass();

// Matches model and engine names (and whole paths that contain one) inside messages.
const QRegularExpression& asrModelToken();
// `message` with every model name or path replaced by the words "speech recognition model".
QString publicText(const QString& message);

} // namespace zelk::ModelLocator
