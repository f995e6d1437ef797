#include "core/private_data.h"

#include "core/folders.h"
#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace zelk::privateData {

namespace {

// writeFileAtomically's temporary names: ".<name>.tmp-XXXXXX".
bool isTemporary(const QString& name) {
    const qsizetype at = name.lastIndexOf(QStringLiteral(".tmp-"));
    return name.startsWith(QLatin1Char('.')) && at > 0 && name.size() - at == 11;
}

constexpr qint64 temporaryGraceSeconds = 60;

} // namespace

QStringList folders() {
    // The model and runtime folders hold downloads, not personal data, but
    // their top folder keeps what the user installed to themselves.
    return {QFileInfo(folders::preferencesFile()).absolutePath(), folders::applicationSupport(), folders::zelkCache(),
            folders::asrModelCache(), folders::llmCache()};
}

void tidy(const QDateTime& now) {
    const QStringList dataFolders = {QFileInfo(folders::preferencesFile()).absolutePath(), folders::applicationSupport(),
                                     folders::zelkCache()};
    for (const QString& folder : folders()) {
        if (!QFileInfo(folder).isDir())
            continue;
        folders::makePrivateFolder(folder);
        if (!dataFolders.contains(folder))
            continue;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            const QByteArray path = QFile::encodeName(entry.filePath());
            struct stat st {};
            if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
                continue;
            if (isTemporary(entry.fileName())) {
                if (entry.lastModified().secsTo(now) > temporaryGraceSeconds && ::unlink(path.constData()) == 0)
                    qCInfo(Log::app()).noquote() << QStringLiteral("已清除中断写入留下的临时文件：%1").arg(entry.filePath());
                continue;
            }
            if (st.st_mode & 077)
                ::chmod(path.constData(), st.st_mode & 0600);
        }
    }
}

} // namespace zelk::privateData
