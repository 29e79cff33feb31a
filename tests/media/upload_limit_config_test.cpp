/*
 * Checks how the upload limit is read from the file server's answer and applied to uploads and
 * downloads. The fixture points the configuration at a fake HTTP server with a 1 GiB default; the
 * tests then script an answer and run the limit lookup, the size check or the download bound
 * against it. The limit is cached between calls, so a test that wants a new answer read must call
 * resetCache() first.
 */
#include "shared/utils/toast_utils.h"
#include "shared/media/upload_limit_config.h"

#include "media_fakes.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <limits>
#include <optional>

using namespace velora;

namespace {

// The 64-bit type matters: the ladder below uses kMiB * kMiB, which is 2^40 and overflows a 32-bit
// int.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;

class UploadLimitTest : public ::testing::Test {
protected:
    test::HttpFake fileServer;
    std::unique_ptr<test::ScopedConfig> config;
    const QString path = QStringLiteral("/file/file-types");

    void SetUp() override {
        const QString base = fileServer.origin() + QStringLiteral("/file");
        config = std::make_unique<test::ScopedConfig>([&](AppConfig& c) {
            c.fileBaseUrl = base;
            c.defaultUploadLimit = kGiB;
        });
        // The cache outlives a fixture, so it is emptied on both sides of a test; otherwise a
        // limit from an earlier test would be returned without a request.
        UploadLimitConfig::resetCache();
    }
    void TearDown() override { UploadLimitConfig::resetCache(); }
};

TEST_F(UploadLimitTest, SizeLadderOfFileTypesAnswers) {
    // A plain maxSize up to and including 1048576 counts as MiB and a larger one as bytes: 500
    // gives 500 MiB, 2000000 stays 2000000. Zero and string values are passed over for the next
    // field, and the last generic entry wins. One entry with a non-string key discards the whole
    // answer, even a valid generic entry before it.
    const struct {
        const char* data;
        qint64 generic;
    } rows[] = {
        {R"([{"key":"generic","maxSize":500}])", 500 * kMiB},
        {R"([{"key":"generic","maxSize":2000000}])", 2000000},
        {R"([{"key":"generic","maxSize":1048576}])", kMiB * kMiB},
        {R"([{"key":"generic","maxSizeMb":0}])", kGiB},
        {R"({"list":[{"key":"generic","maxSizeBytes":1234.9}]})", 1234},
        {R"({"items":[{"key":"generic","sizeLimitMB":3}]})", 3 * kMiB},
        {R"({"list":null,"items":[{"key":"generic","sizeLimit":2.5}]})", qint64(2.5 * kMiB)},
        {R"([{"key":"generic","maxSizeMb":"7","sizeLimitMb":2}])", 2 * kMiB},
        {R"([{"key":"generic","maxSizeBytes":0,"maxSizeMB":1,"maxSize":9}])", kMiB},
        {R"([{"key":"generic","maxSize":1},{"key":"generic","maxSize":2}])", 2 * kMiB},
        {R"([{"key":"image","maxSize":1},{"maxSize":4},"x"])", kGiB},
        {R"([{"key":"generic","maxSize":1},{"key":5,"maxSize":3}])", kGiB},
        {R"({"list":"nope"})", kGiB},
        {R"("oops")", kGiB},
    };
    for (const auto& r : rows) {
        UploadLimitConfig::resetCache();
        fileServer.answerData(path, r.data);
        EXPECT_EQ(test::run(UploadLimitConfig::getUploadLimit(QStringLiteral("file"))), r.generic) << r.data;
    }
    UploadLimitConfig::resetCache();
    fileServer.answer(path, {500, "{}"});
    EXPECT_EQ(test::run(UploadLimitConfig::getUploadLimit(QStringLiteral("video"))), kGiB);

    // Loaded once: a later answer is not read again.
    fileServer.answerData(path, R"([{"key":"generic","maxSize":5}])");
    // The cached value here is the default kept after the 500 answer, so a failed load is not
    // retried either.
    const int gets = fileServer.count("GET");
    EXPECT_EQ(test::run(UploadLimitConfig::getUploadLimit(QStringLiteral("image"))), kGiB);
    EXPECT_EQ(fileServer.count("GET"), gets);
}

TEST_F(UploadLimitTest, ValidateFileSizeChecksTheGenericLimitAndToasts) {
    QTemporaryDir dir;
    QWidget window;
    window.resize(400, 400);
    auto sized = [&](const char* name, qint64 size) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this
        // lambda returns the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));  // sparse
        return f.fileName();
    };

    // 50 MiB exceeds the image entry of 20 but passes, since only the generic 100 is applied.
    fileServer.answerData(path, R"([{"key":"generic","maxSize":100},{"key":"image","maxSize":20}])");
    EXPECT_TRUE(test::run(UploadLimitConfig::validateFileSize(sized("a.png", 50 * kMiB), QStringLiteral("image"), &window)));
    EXPECT_TRUE(ToastUtils::currentText(&window).isEmpty());

    UploadLimitConfig::resetCache();
    fileServer.answer(path, {500, "{}"});  // defaults: 1 GiB
    // The limit is inclusive: exactly 1 GiB passes and one byte more fails, with the limit shown
    // as 1024 MB.
    EXPECT_TRUE(test::run(UploadLimitConfig::validateFileSize(sized("exact.bin", kGiB), QStringLiteral("file"), &window)));
    EXPECT_FALSE(test::run(UploadLimitConfig::validateFileSize(sized("big.bin", kGiB + 1), QStringLiteral("file"), &window)));
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("文件大小超过限制，最大允许1024MB"));
    // A missing file is let through, and no window is needed for it.
    EXPECT_TRUE(test::run(UploadLimitConfig::validateFileSize(dir.filePath(QStringLiteral("missing")),
                                                              QStringLiteral("file"), nullptr)));
}

// A video, voice or file download is bounded by the size its message
// declares, never by more than the upload limit; a declared 0 (shown as
// "0 B") or less bounds it at 0, and only no declared size leaves the limit.
TEST_F(UploadLimitTest, DownloadBoundIsTheDeclaredSizeWithinTheUploadLimit) {
    fileServer.answerData(path, R"([{"key":"generic","maxSizeBytes":5000}])");
    const struct {
        std::optional<qint64> declared;
        qint64 bound;
    } rows[] = {{std::nullopt, 5000}, {0, 0}, {-7, 0}, {1, 1}, {4999, 4999}, {5000, 5000}, {5001, 5000},
                {std::numeric_limits<qint64>::max(), 5000}};
    // Every row reads the published limit again: the first read keeps it.
    for (const auto& r : rows)
        EXPECT_EQ(test::run(UploadLimitConfig::downloadBound(r.declared)), r.bound) << r.declared.value_or(-1);
    EXPECT_EQ(fileServer.count("GET"), 1);
}

}  // namespace
