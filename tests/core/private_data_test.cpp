#include "core/folders.h"
#include "core/private_data.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utility>

using namespace zelk;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

void writeFile(const QString& path, unsigned mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Files an earlier version left readable by everyone, and the temporaries of a
// write killed half-way, as the next start finds them.
TEST(PrivateData, StartMakesDataOwnerOnlyAndDropsOldTemporaries) {
    test::TestHome home;
    const QString support = folders::applicationSupport();
    const QString cache = folders::zelkCache();
    ASSERT_TRUE(QDir().mkpath(support));
    ASSERT_TRUE(QDir().mkpath(cache));
    ::chmod(QFile::encodeName(support).constData(), 0755);
    ::chmod(QFile::encodeName(cache).constData(), 0775);
    writeFile(support + QStringLiteral("/history.db"), 0644);
    writeFile(support + QStringLiteral("/dictionary.json"), 0666);
    writeFile(cache + QStringLiteral("/model-checks.json"), 0640);
    const QString oldTemporary = support + QStringLiteral("/.dictionary.json.tmp-AbC123");
    const QString freshTemporary = support + QStringLiteral("/.suggestions.json.tmp-XyZ789");
    const QString lookalike = support + QStringLiteral("/notes.tmp-keep");
    writeFile(oldTemporary, 0600);
    writeFile(freshTemporary, 0600);
    writeFile(lookalike, 0600);

    // A minute and more after the killed write; the fresh one may be a write under way.
    const QDateTime now = QFileInfo(oldTemporary).lastModified().addSecs(61);
    {
        QFile f(freshTemporary);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addSecs(-5), QFileDevice::FileModificationTime));
    }
    privateData::tidy(now);

    const std::pair<QString, unsigned> expected[] = {
        {support, 0700u},
        {cache, 0700u},
        {support + QStringLiteral("/history.db"), 0600u},
        {support + QStringLiteral("/dictionary.json"), 0600u},
        {cache + QStringLiteral("/model-checks.json"), 0600u},
    };
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldTemporary));
    EXPECT_TRUE(QFileInfo::exists(freshTemporary));
    EXPECT_TRUE(QFileInfo::exists(lookalike));
}

} // namespace
