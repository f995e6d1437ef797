#include "asr/model_folder.h"

#include "asr/asr_error.h"
#include "asr/sherpa_model_file.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vector>

namespace zelk::ModelFolder {

namespace {

ASRError missing(const QString& dir, const QString& pattern) {
    return ASRError::modelNotFound(SherpaModelFile::dirName(dir) + QLatin1Char('/') + pattern);
}

// A folder is expected where the pattern names no file extension and the
// family reads a directory (the Qwen3 tokenizer).
bool expectsFolder(const ModelFile& file) { return file.use == QLatin1String("tokenizer"); }

const QRegularExpression& whitespace() {
    static const QRegularExpression re(QStringLiteral("[ \\t\\r]+"));
    return re;
}

} // namespace

QList<ModelFile> filesFor(const QString& dir, ModelKind kind) {
    if (const auto entry = ModelCatalogue::installed().find(SherpaModelFile::dirName(dir)); entry && entry->kind == kind)
        return entry->files;
    return defaultModelFiles(kind);
}

QString path(const QString& dir, const ModelFile& file) {
    const qsizetype star = file.pattern.indexOf(QLatin1Char('*'));
    if (star >= 0)
        return SherpaModelFile::find(dir, file.pattern.left(star), file.pattern.mid(star + 1));
    const QString p = QDir(dir).filePath(file.pattern);
    if (!QFileInfo::exists(p))
        throw missing(dir, file.pattern);
    return p;
}

QString pathFor(const QString& dir, const QList<ModelFile>& files, const QString& use) {
    for (const ModelFile& f : files)
        if (f.use == use)
            return path(dir, f);
    throw missing(dir, use);
}

std::optional<QString> fault(const QString& dir, const QList<ModelFile>& files) {
    if (!QFileInfo(dir).isDir())
        return SherpaModelFile::dirName(dir) + QStringLiteral(": not a folder");
    for (const ModelFile& f : files) {
        QString p;
        try {
            p = path(dir, f);
        } catch (const ASRError& e) {
            return e.payload() + QStringLiteral(": missing");
        }
        const QFileInfo info(p);
        const QString where = SherpaModelFile::dirName(dir) + QLatin1Char('/') + f.pattern;
        if (expectsFolder(f)) {
            if (!info.isDir())
                return where + QStringLiteral(": not a folder");
            continue;
        }
        if (!info.isFile())
            return where + QStringLiteral(": not a regular file");
        if (info.size() == 0)
            return where + QStringLiteral(": empty");
        if (f.bytes && info.size() != *f.bytes)
            return where + QStringLiteral(": %1 bytes instead of %2").arg(info.size()).arg(*f.bytes);
    }
    return std::nullopt;
}

void checkTokens(const QString& tokensPath) {
    const QFileInfo info(tokensPath);
    const QString name = SherpaModelFile::dirName(info.path()) + QLatin1Char('/') + info.fileName();
    const FileContents contents = readRegularFile(tokensPath, maxTokensBytes);
    const QByteArray& bytes = contents.bytes;
    if (!contents || bytes.isEmpty() || !bytes.endsWith('\n') || bytes.contains('\0'))
        throw ASRError::modelNotFound(name);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw ASRError::modelNotFound(name);
    std::vector<bool> seen;
    qsizetype count = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto fields = line.trimmed().split(whitespace(), Qt::SkipEmptyParts);
        // A symbol may itself be a space ("ID" alone) but never hold one.
        if (fields.isEmpty() || fields.size() > 2)
            throw ASRError::modelNotFound(name);
        bool ok = false;
        const qint64 id = fields.last().toLongLong(&ok);
        if (!ok || id < 0 || id > 10'000'000)
            throw ASRError::modelNotFound(name);
        if (std::size_t(id) >= seen.size())
            seen.resize(std::size_t(id) + 1, false);
        if (!seen[std::size_t(id)])
            ++count;
        seen[std::size_t(id)] = true;
    }
    // Every id up to the largest must be there: the library looks each one up.
    if (count == 0 || std::size_t(count) != seen.size())
        throw ASRError::modelNotFound(name);
}

} // namespace zelk::ModelFolder
