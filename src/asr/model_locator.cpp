#include "asr/model_locator.h"

#include "asr/model_folder.h"
#include "core/folders.h"
#include "core/settings.h"
#include "core/texts/asr.h"

#include <QDir>
#include <QFileInfo>

namespace zelk {

QString familyName(OfflineModelKind::Family family) {
    switch (family) {
    case OfflineModelKind::Family::transducer: return QStringLiteral("transducer");
    case OfflineModelKind::Family::fireRedAED: return QStringLiteral("fireRedAED");
    case OfflineModelKind::Family::fireRedCTC: return QStringLiteral("fireRedCTC");
    case OfflineModelKind::Family::qwen3: return QStringLiteral("qwen3");
    case OfflineModelKind::Family::paraformer: return QStringLiteral("paraformer");
    case OfflineModelKind::Family::senseVoice: return QStringLiteral("senseVoice");
    }
    return {};
}

std::optional<OfflineModelKind::Family> familyFromName(const QString& name) {
    for (auto f :
         {OfflineModelKind::Family::transducer, OfflineModelKind::Family::fireRedAED, OfflineModelKind::Family::fireRedCTC,
          OfflineModelKind::Family::qwen3, OfflineModelKind::Family::paraformer, OfflineModelKind::Family::senseVoice})
        if (familyName(f) == name)
            return f;
    return std::nullopt;
}

namespace ModelLocator {

QString cacheDir() { return folders::asrModelCache(); }

std::optional<QString> dir(const QString& name) {
    const QString path = QDir(cacheDir()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    return std::nullopt;
}

namespace {
QString& onlyRoot() {
    static QString root;
    return root;
}
} // namespace

void useOnlyRoot(const QString& root) { onlyRoot() = root; }

std::optional<QString> resolvedDir(const QString& name) {
    if (!onlyRoot().isEmpty()) {
        const QString path = QDir(onlyRoot()).filePath(name);
        return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
    }
    const QString root = qEnvironmentVariable(modelDirEnv);
    if (!root.isEmpty()) {
        const QString path = QDir(root).filePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return dir(name);
}

std::optional<QString> usableDir(const QString& name, ModelKind kind) {
    const auto d = resolvedDir(name);
    if (!d || ModelFolder::fault(*d, ModelFolder::filesFor(*d, kind)))
        return std::nullopt;
    return d;
}

std::optional<CatalogueEntry> chosenEntry(ModelRole role) {
    const auto name = role == ModelRole::streaming ? Settings::streamingModel() : Settings::finalPassModel();
    if (!name)
        return std::nullopt;
    const auto entry = ModelCatalogue::installed().find(*name);
    if (!entry || entry->role != role)
        return std::nullopt;
    return entry;
}

std::optional<CatalogueEntry> entryInUse(ModelRole role) {
    if (auto chosen = chosenEntry(role))
        return chosen;
    return ModelCatalogue::installed().defaultEntry(role);
}

namespace {
const QString& choiceKey(ModelRole role) {
    return role == ModelRole::streaming ? Settings::Key::streamingModel : Settings::Key::finalPassModel;
}
} // namespace

bool choose(ModelRole role, const QString& name) {
    const auto entry = ModelCatalogue::installed().find(name);
    if (!entry || entry->role != role)
        return false;
    Settings::defaults().setValue(choiceKey(role), name);
    return true;
}

void chooseDefault(ModelRole role) { Settings::defaults().remove(choiceKey(role)); }

QString streamingName() {
    const auto entry = entryInUse(ModelRole::streaming);
    return entry ? entry->name : streamingModelName;
}

std::optional<QString> streamingDir() { return usableDir(streamingName(), OfflineModelKind::Family::transducer); }

std::optional<OfflineModelKind> preferredFinalPass() {
    if (const auto chosen = chosenEntry(ModelRole::finalPass)) {
        if (auto d = usableDir(chosen->name, chosen->kind))
            return OfflineModelKind{chosen->kind, *d};
        return std::nullopt;
    }
    using F = OfflineModelKind::Family;
    for (const auto& [name, family] : {std::pair{qwen3ModelName, F::qwen3}, std::pair{transducerModelName, F::transducer},
                                       std::pair{fireRedModelName, F::fireRedAED}})
        if (auto d = usableDir(name, family))
            return OfflineModelKind{family, *d};
    return std::nullopt;
}

const QRegularExpression& asrModelToken() {
    static const QRegularExpression re(
        QStringLiteral(
            R"([\w.\-/\\:~]*(?:sherpa|x-?asr|qwen|paraformer|sense-?voice|whisper|zipformer|fire-?red|transducer|funasr|moonshine|parakeet)[\w.\-]*)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString publicText(const QString& message) {
    QString out = message;
    out.replace(asrModelToken(), uiText(txt::asr::modelName));
    return out;
}

} // namespace ModelLocator
} // namespace zelk
