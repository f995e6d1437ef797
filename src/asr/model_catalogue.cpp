#include "asr/model_catalogue.h"

#include "core/log.h"
#include "core/regular_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace zelk {

namespace {

// A catalogue is a small document; anything larger is not one.
constexpr qint64 maxCatalogueBytes = 1 << 20;

// The uses each family reads; the catalogue must name each exactly once.
QStringList requiredUses(ModelKind kind) {
    switch (kind) {
    case ModelKind::transducer: return {"encoder", "decoder", "joiner", "tokens"};
    case ModelKind::paraformer:
    case ModelKind::senseVoice:
    case ModelKind::fireRedCTC: return {"model", "tokens"};
    case ModelKind::fireRedAED: return {"encoder", "decoder", "tokens"};
    case ModelKind::qwen3: return {"conv_frontend", "encoder", "decoder", "tokenizer"};
    }
    return {};
}

// A relative path that stays inside the model folder.
bool isSafeRelativePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QChar(0)))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

const QRegularExpression& folderName() {
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9._\-]{0,199}$)"));
    return re;
}

std::optional<CatalogueEntry> parseEntry(const QJsonObject& o, bool allowDefaults, QString* fault) {
    auto fail = [&](const QString& why) {
        *fault = why;
        return std::nullopt;
    };
    CatalogueEntry e;
    e.name = o.value(QStringLiteral("name")).toString();
    if (!folderName().match(e.name).hasMatch())
        return fail(QStringLiteral("name is not a plain folder name"));
    const auto role = modelRoleFromName(o.value(QStringLiteral("role")).toString());
    if (!role)
        return fail(QStringLiteral("unknown role"));
    e.role = *role;
    const auto kind = familyFromName(o.value(QStringLiteral("kind")).toString());
    if (!kind)
        return fail(QStringLiteral("unknown kind"));
    e.kind = *kind;
    if (e.role == ModelRole::streaming && e.kind != ModelKind::transducer)
        return fail(QStringLiteral("streaming models must be transducers"));

    const QJsonValue languages = o.value(QStringLiteral("languages"));
    if (!languages.isArray() || languages.toArray().isEmpty())
        return fail(QStringLiteral("languages missing"));
    // Language tags ("zh", "yue", "zh-Hant"): they are printed and shown as they are.
    static const QRegularExpression languageTag(QStringLiteral("^[A-Za-z0-9-]{1,16}$"));
    for (const QJsonValue& l : languages.toArray()) {
        if (!l.isString() || l.toString().isEmpty())
            return fail(QStringLiteral("a language is not a text"));
        if (!languageTag.match(l.toString()).hasMatch())
            return fail(QStringLiteral("a language is not a language tag"));
        e.languages << l.toString();
    }

    const QJsonValue bytes = o.value(QStringLiteral("bytes"));
    if (!bytes.isDouble() || bytes.toDouble() < 1 || bytes.toDouble() > 1e12 || bytes.toDouble() != qint64(bytes.toDouble()))
        return fail(QStringLiteral("bytes is not a positive whole number"));
    e.bytes = qint64(bytes.toDouble());
    const QJsonValue exact = o.value(QStringLiteral("bytesExact"));
    if (!exact.isUndefined() && !exact.isBool())
        return fail(QStringLiteral("bytesExact is not a boolean"));
    e.bytesExact = exact.toBool(true);
    const QJsonValue isDefault = o.value(QStringLiteral("default"));
    if (!isDefault.isUndefined() && !isDefault.isBool())
        return fail(QStringLiteral("default is not a boolean"));
    e.isDefault = isDefault.toBool(false);
    if (e.isDefault && !allowDefaults)
        return fail(QStringLiteral("only the shipped catalogue names defaults"));

    e.source = o.value(QStringLiteral("source")).toString();
    const QUrl source(e.source, QUrl::StrictMode);
    if (!source.isValid() || (source.scheme() != QLatin1String("https") && source.scheme() != QLatin1String("http")) ||
        source.host().isEmpty())
        return fail(QStringLiteral("source is not an http(s) URL"));

    const QJsonValue files = o.value(QStringLiteral("files"));
    if (!files.isArray() || files.toArray().isEmpty())
        return fail(QStringLiteral("files missing"));
    QSet<QString> uses;
    for (const QJsonValue& v : files.toArray()) {
        const QJsonObject f = v.toObject();
        ModelFile file;
        file.use = f.value(QStringLiteral("use")).toString();
        file.pattern = f.value(QStringLiteral("pattern")).toString();
        if (!isSafeRelativePath(file.pattern) || file.pattern.count(QLatin1Char('*')) > 1 ||
            (file.pattern.contains(QLatin1Char('*')) && file.pattern.contains(QLatin1Char('/'))))
            return fail(QStringLiteral("file pattern \"%1\" is not a plain relative path").arg(file.pattern));
        const QJsonValue size = f.value(QStringLiteral("bytes"));
        if (!size.isUndefined()) {
            if (!size.isDouble() || size.toDouble() < 1 || size.toDouble() != qint64(size.toDouble()))
                return fail(QStringLiteral("size of \"%1\" is not a positive whole number").arg(file.pattern));
            file.bytes = qint64(size.toDouble());
        }
        if (!file.use.isEmpty()) {
            if (!requiredUses(e.kind).contains(file.use))
                return fail(QStringLiteral("a %1 model has no input \"%2\"").arg(familyName(e.kind), file.use));
            if (uses.contains(file.use))
                return fail(QStringLiteral("input \"%1\" listed twice").arg(file.use));
            uses.insert(file.use);
        }
        e.files << file;
    }
    for (const QString& use : requiredUses(e.kind))
        if (!uses.contains(use))
            return fail(QStringLiteral("no file for input \"%1\"").arg(use));
    return e;
}

} // namespace

QString modelRoleName(ModelRole role) {
    return role == ModelRole::streaming ? QStringLiteral("streaming") : QStringLiteral("finalPass");
}

std::optional<ModelRole> modelRoleFromName(const QString& name) {
    for (auto r : {ModelRole::streaming, ModelRole::finalPass})
        if (modelRoleName(r) == name)
            return r;
    return std::nullopt;
}

QList<ModelFile> defaultModelFiles(ModelKind kind) {
    const auto onnx = [](const char* prefix) {
        return ModelFile{QString::fromLatin1(prefix), QString::fromLatin1(prefix) + QStringLiteral("*.onnx"), {}};
    };
    const ModelFile tokens{QStringLiteral("tokens"), QStringLiteral("tokens.txt"), {}};
    switch (kind) {
    case ModelKind::transducer: return {onnx("encoder"), onnx("decoder"), onnx("joiner"), tokens};
    case ModelKind::paraformer:
    case ModelKind::senseVoice:
    case ModelKind::fireRedCTC: return {onnx("model"), tokens};
    case ModelKind::fireRedAED: return {onnx("encoder"), onnx("decoder"), tokens};
    case ModelKind::qwen3:
        return {onnx("conv_frontend"),
                onnx("encoder"),
                onnx("decoder"),
                {QStringLiteral("tokenizer"), QStringLiteral("tokenizer"), {}},
                {{}, QStringLiteral("tokenizer/vocab.json"), {}},
                {{}, QStringLiteral("tokenizer/merges.txt"), {}},
                {{}, QStringLiteral("tokenizer/tokenizer_config.json"), {}}};
    }
    return {};
}

std::optional<ModelFile> CatalogueEntry::file(const QString& use) const {
    for (const ModelFile& f : files)
        if (f.use == use)
            return f;
    return std::nullopt;
}

ModelCatalogue ModelCatalogue::parse(const QByteArray& json, QStringList* errors, bool allowDefaults) {
    ModelCatalogue catalogue;
    auto report = [&](const QString& error) {
        if (errors)
            errors->append(error);
    };
    if (json.size() > maxCatalogueBytes) {
        report(QStringLiteral("catalogue larger than %1 bytes").arg(maxCatalogueBytes));
        return catalogue;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    const QJsonValue models = doc.object().value(QStringLiteral("models"));
    if (parseError.error != QJsonParseError::NoError || !models.isArray()) {
        report(QStringLiteral("not a catalogue document (%1)").arg(parseError.errorString()));
        return catalogue;
    }
    QSet<QString> names;
    for (int i = 0; i < models.toArray().size(); ++i) {
        const QJsonObject o = models.toArray().at(i).toObject();
        const QString label = o.value(QStringLiteral("name")).toString();
        QString fault;
        auto entry = parseEntry(o, allowDefaults, &fault);
        if (entry && names.contains(entry->name))
            fault = QStringLiteral("listed twice"), entry.reset();
        if (entry && entry->isDefault && catalogue.defaultEntry(entry->role))
            fault = QStringLiteral("a second default for one role"), entry.reset();
        if (!entry) {
            report(QStringLiteral("entry %1 (%2): %3").arg(i + 1).arg(label.isEmpty() ? QStringLiteral("?") : label, fault));
            continue;
        }
        names.insert(entry->name);
        catalogue.m_entries.append(*entry);
    }
    return catalogue;
}

QByteArray ModelCatalogue::shippedJson() {
    QFile file(QStringLiteral(":/asr/asr_models.json"));
    // bounded: a compiled-in resource
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ModelCatalogue ModelCatalogue::installed() {
    // The shipped part never changes while the program runs: read it once.
    static const ModelCatalogue shipped = [] {
        QStringList errors;
        ModelCatalogue c = parse(shippedJson(), &errors);
        for (const QString& error : errors)
            qCCritical(Log::asr).noquote() << QStringLiteral("模型目录条目无效：%1").arg(error);
        return c;
    }();
    const QString extraPath = qEnvironmentVariable(extraCatalogueEnv);
    if (extraPath.isEmpty())
        return shipped;

    // Callers ask at every lookup: the extra file is read again only when it
    // changed, so a faulty one is reported once rather than at each lookup.
    struct Merged {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        ModelCatalogue catalogue;
    };
    static QMutex mutex;
    static std::optional<Merged> merged;
    const QFileInfo info(extraPath);
    const QMutexLocker lock(&mutex);
    if (merged && merged->path == extraPath && merged->size == info.size() && merged->modified == info.lastModified())
        return merged->catalogue;

    QStringList errors;
    ModelCatalogue catalogue = shipped;
    const FileContents contents = readRegularFile(extraPath, maxCatalogueBytes);
    if (!contents) {
        errors << contents.error;
    } else {
        const ModelCatalogue extra = parse(contents.bytes, &errors, false);
        for (const CatalogueEntry& e : extra.m_entries) {
            if (catalogue.find(e.name))
                errors << QStringLiteral("%1: %2 is already in the shipped catalogue").arg(extraPath, e.name);
            else
                catalogue.m_entries.append(e);
        }
    }
    for (const QString& error : errors)
        qCCritical(Log::asr).noquote() << QStringLiteral("模型目录条目无效：%1").arg(error);
    merged = Merged{extraPath, info.lastModified(), info.size(), catalogue};
    return catalogue;
}

QList<CatalogueEntry> ModelCatalogue::entries(ModelRole role) const {
    QList<CatalogueEntry> out;
    for (const CatalogueEntry& e : m_entries)
        if (e.role == role)
            out << e;
    return out;
}

std::optional<CatalogueEntry> ModelCatalogue::find(const QString& name) const {
    for (const CatalogueEntry& e : m_entries)
        if (e.name == name)
            return e;
    return std::nullopt;
}

std::optional<CatalogueEntry> ModelCatalogue::defaultEntry(ModelRole role) const {
    for (const CatalogueEntry& e : m_entries)
        if (e.role == role && e.isDefault)
            return e;
    return std::nullopt;
}

} // namespace zelk
