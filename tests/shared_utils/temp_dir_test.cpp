#include "shared/utils/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace velora;

TEST(TempDir, PrivateDirectoryAndUniqueExclusiveFiles) {
    const QString dir = TempDir::path();
    ASSERT_FALSE(dir.isEmpty());
    const QFileInfo info(dir);
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    auto a = TempDir::createFile(QStringLiteral("paste"), QStringLiteral(".png"));
    auto b = TempDir::createFile(QStringLiteral("paste"), QStringLiteral(".png"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->fileName(), b->fileName());
    EXPECT_TRUE(a->fileName().startsWith(dir + QLatin1Char('/')));
    EXPECT_TRUE(a->fileName().endsWith(QStringLiteral(".png")));
    auto c = TempDir::createFile(QStringLiteral("../../evil"), QStringLiteral(".sh;rm"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->fileName().startsWith(dir + QStringLiteral("/evil_")));
    EXPECT_FALSE(c->fileName().contains(QLatin1Char(';')));
}

TEST(TempDir, SafeNamesStayInsideTheFolder) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"../../etc/passwd", "passwd"}, {"..\\..\\boot.ini", "boot.ini"}, {".hidden", "hidden"},
        {"", "file"},                   {"a:b*c?.txt", "abc.txt"},        {"报告.pdf", "报告.pdf"},
        {"/", "file"},
    };
    for (const auto& r : rows) EXPECT_EQ(safeFileName(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
    EXPECT_EQ(safeExtension(QStringLiteral("PNG")), QStringLiteral("png"));
    EXPECT_EQ(safeExtension(QStringLiteral("p/ng")), QString());
    EXPECT_EQ(safeExtension(QStringLiteral("averyverylongext")), QString());
}
