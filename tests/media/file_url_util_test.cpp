/*
 * Checks the text rules that decide where a media file is fetched from and what it may be called
 * on disk: bucket addresses move to the content host, an upload's address yields a download
 * address, and ids and names from other users become path segments. The address tests put their
 * hosts into the shared AppConfig through ScopedConfig, and their expectations hold only while
 * that object lives. The other tests pass strings straight in and set up no configuration.
 */
#include "shared/media/media_storage_service.h"
#include "shared/media/file_upload_util.h"
#include "shared/media/file_url_util.h"
#include "shared/utils/temp_dir.h"

#include "media_fakes.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSet>

using namespace velora;

namespace {

struct Row {
    const char* in;
    const char* out;
};

TEST(FileUrlUtil, RewriteToTheContentHost) {
    {
        // The block ends this configuration before the loopback one is made, so the second one
        // saves the original values and not these.
        test::ScopedConfig config([](AppConfig& c) {
            c.bucketHost = QStringLiteral("bucket.example.com");
            c.contentHost = QStringLiteral("https://cdn.example.com");
        });
        // The whole host must match, in any case: "bucket.example.com.evil.org" only begins like
        // the bucket and stays as it is. Path and query keep their escapes ("%2F" is not decoded),
        // and text that is no bucket address comes back merely trimmed.
        const Row rows[] = {
            {"https://bucket.example.com/chat/a.png", "https://cdn.example.com/chat/a.png"},
            {"  http://BUCKET.Example.com/a%20b.png?x=1&y=%2F  ", "https://cdn.example.com/a%20b.png?x=1&y=%2F"},
            {"http://bucket.example.com:9000/k", "https://cdn.example.com/k"},
            {"https://other.example.com/a.png", "https://other.example.com/a.png"},
            {"https://bucket.example.com.evil.org/a", "https://bucket.example.com.evil.org/a"},
            {"  not a url at all ", "not a url at all"},
            {"   ", ""},
            {"", ""},
        };
        for (const Row& r : rows)
            EXPECT_EQ(FileUrlUtil::normalizeDownloadUrl(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
    }
    // The loopback server's content host is plain http on 127.0.0.1.
    test::ScopedConfig loopback([](AppConfig& c) {
        c.bucketHost = QStringLiteral("localhost");
        c.contentHost = QStringLiteral("http://127.0.0.1:18081");
    });
    // Scheme, host and port all come from the content host, so port 18080 gives way to 18081 while
    // "/bucket/k.mp4?v=2" is carried over.
    EXPECT_EQ(FileUrlUtil::normalizeDownloadUrl(QStringLiteral("http://localhost:18080/bucket/k.mp4?v=2")),
              QStringLiteral("http://127.0.0.1:18081/bucket/k.mp4?v=2"));
}

// An address given beside the upload wins if anything is left of it after trimming. Null and blank
// alike fall back to the upload's own address, which loses its whole query, signature included,
// and moves to the content host.
TEST(FileUrlUtil, DownloadUrlOfAnUpload) {
    test::ScopedConfig config([](AppConfig& c) {
        c.bucketHost = QStringLiteral("bucket.example.com");
        c.contentHost = QStringLiteral("https://cdn.example.com");
    });
    const QString upload = QStringLiteral("https://bucket.example.com/u/k.pdf?sig=SECRET&exp=1");
    EXPECT_EQ(FileUrlUtil::resolveDownloadUrl(std::nullopt, upload), QStringLiteral("https://cdn.example.com/u/k.pdf"));
    EXPECT_EQ(FileUrlUtil::resolveDownloadUrl(QStringLiteral("  "), upload),
              QStringLiteral("https://cdn.example.com/u/k.pdf"));
    EXPECT_EQ(FileUrlUtil::resolveDownloadUrl(QStringLiteral(" https://files.example.com/k.pdf "), upload),
              QStringLiteral("https://files.example.com/k.pdf"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((FileUploadInfo{upload, std::nullopt}.downloadUrl()), QStringLiteral("https://cdn.example.com/u/k.pdf"));
    EXPECT_EQ(FileUrlUtil::forLog(upload), QStringLiteral("https://bucket.example.com/u/k.pdf"));
}

// Only the last extension counts, in any case, so "archive.bat.txt" passes as a txt. ".bat" has
// nothing before its dot and is not taken as having an extension.
TEST(FileUploadUtil, BlockedFileTypes) {
    const struct {
        const char* name;
        bool blocked;
    } rows[] = {
        {"run.BAT", true}, {"a.vbs", true},   {"x.pig", true},   {"x.PIF", true},     {"archive.bat.txt", false},
        {".bat", false},   {"bat", false},    {"", false},       {"report.pdf", false}, {"a.b.Vbs", true},
    };
    for (const auto& r : rows) EXPECT_EQ(FileUploadUtil::isFileTypeBlocked(QString::fromUtf8(r.name)), r.blocked) << r.name;
}

TEST(SafeNames, FileNamesAndIdsFromOthersNeverLeaveTheFolder) {
    // Message ids: a plain id stays, anything else becomes a digest.
    EXPECT_EQ(safeIdSegment(QStringLiteral("3f2a-01_b")), QStringLiteral("3f2a-01_b"));
    for (const char* id : {"../../x", "..", "a/b", "", "a\\b", "x\ny"}) {
        const QString segment = safeIdSegment(QString::fromUtf8(id));
        EXPECT_FALSE(segment.contains(QLatin1Char('/')) || segment.contains(QLatin1Char('\\')) ||
                     segment.contains(QStringLiteral("..")) || segment.isEmpty())
            << id;
        EXPECT_TRUE(segment.startsWith(QLatin1Char('='))) << id;
    }
    // Swapping each bad character for one filler would give both ids the same name.
    EXPECT_NE(safeIdSegment(QStringLiteral("a/b")), safeIdSegment(QStringLiteral("a\\b")));
    // Ids that differ in one UTF-16 unit, unpaired surrogates included, give
    // a name each.
    const QStringList nearIds = {QStringLiteral("X") + QChar(0xD800), QStringLiteral("X") + QChar(0xDBFF),
                                 QStringLiteral("X") + QChar(0xDFFF), QStringLiteral("X?"),
                                 QStringLiteral("X") + QChar(0xFFFD)};
    // Writing an unpaired surrogate as UTF-8 puts a replacement in its place, so a digest of that
    // text alone could merge ids; a merge would leave the set smaller than the list.
    QSet<QString> segments;
    for (const QString& id : nearIds) segments.insert(safeIdSegment(id));
    EXPECT_EQ(segments.size(), nearIds.size());
    // A well-formed id keeps the name it always had.
    EXPECT_EQ(safeIdSegment(QStringLiteral("a/b")), QStringLiteral("=") + QString::fromLatin1(QCryptographicHash::hash(
                                                        "a/b", QCryptographicHash::Sha256).toHex().left(32)));

    // The text after the last dot keeps its case, and "bin" stands in when it is empty or holds a
    // space or a slash. Unlike in the blocked types, a leading dot counts here: ".bashrc" gives
    // "bashrc".
    const Row extensions[] = {
        {"archive.tar.GZ", "GZ"}, {"noext", "bin"}, {"../../.bashrc", "bashrc"}, {"a/b\\c.desktop", "desktop"},
        {"x.", "bin"},            {"x.a b", "bin"}, {"evil.../../x", "bin"},     {"", "bin"},
    };
    for (const Row& r : extensions)
        EXPECT_EQ(MediaStorageService::fileExtension(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;

    EXPECT_TRUE(isInsideFolder(QStringLiteral("/a/files"), QStringLiteral("/a/files/x")));
    // The ".." is resolved before comparing: this path is really "/a/x".
    EXPECT_FALSE(isInsideFolder(QStringLiteral("/a/files"), QStringLiteral("/a/files/../x")));
    // A bare prefix test would let "files2" pass as "files".
    EXPECT_FALSE(isInsideFolder(QStringLiteral("/a/files"), QStringLiteral("/a/files2/x")));
    EXPECT_FALSE(isInsideFolder(QStringLiteral("/a/files"), QStringLiteral("/a/files")));
}

}  // namespace
