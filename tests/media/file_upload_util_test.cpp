#include "shared/media/file_upload_util.h"

#include "media_fakes.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace velora;
using namespace std::chrono_literals;

namespace {

class FileUploadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::HttpFake fileServer;
    test::HttpFake objectStore;
    QString path;
    QByteArray content;
    std::vector<int> progress;
    std::unique_ptr<test::ScopedConfig> config;

    void SetUp() override {
        content.resize(256 * 1024);
        for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 7);
        path = dir.filePath(QStringLiteral("Report.PDF"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const QString fileBase = fileServer.origin() + QStringLiteral("/file");
        config = std::make_unique<test::ScopedConfig>([&](AppConfig& c) {
            c.fileBaseUrl = fileBase;
            c.bucketHost = QStringLiteral("127.0.0.1");
            c.contentHost = QStringLiteral("https://cdn.example.com");
        });
    }

    FileUploadUtil::ProgressCallback recorder() {
        return [this](int value) { progress.push_back(value); };
    }
};

TEST_F(FileUploadTest, UploadStreamsThePutAndReportsProgressTo100) {
    const QString upload = objectStore.origin() + QStringLiteral("/bucket/k1.pdf?sig=abc%2B1&exp=9");
    fileServer.answerData(QStringLiteral("/file/files"),
                          QJsonDocument(QJsonObject{{QStringLiteral("uploadUrl"), upload}}).toJson());

    const FileUploadResult result =
        test::run(FileUploadUtil::uploadSelectedFile(QStringLiteral("Report.PDF"), path, recorder()));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Without an access URL: the upload URL without its query, on the content host.
    EXPECT_EQ(*result.url, QStringLiteral("https://cdn.example.com/bucket/k1.pdf"));

    ASSERT_EQ(fileServer.seen().size(), 1);
    const auto& ask = fileServer.seen().first();
    EXPECT_EQ(ask.method, "POST");
    EXPECT_EQ(QJsonDocument::fromJson(ask.body).object(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("generic")}, {QStringLiteral("ext"), QStringLiteral("pdf")}}));

    ASSERT_EQ(objectStore.seen().size(), 1);
    const auto& put = objectStore.seen().first();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.url.query(QUrl::FullyEncoded), QStringLiteral("sig=abc%2B1&exp=9"));
    EXPECT_EQ(put.header("Content-Length"), QList<QByteArray>{QByteArray::number(content.size())});
    EXPECT_TRUE(put.header("Content-Type").isEmpty());
    EXPECT_TRUE(put.header("Authorization").isEmpty());
    EXPECT_TRUE(put.body == content);

    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 100);
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 99);
        EXPECT_LE(progress[i], progress[i + 1]);
    }

    // A name without "." asks with the extension ""; an access URL is used as given.
    fileServer.answerData(QStringLiteral("/file/files"),
                          QJsonDocument(QJsonObject{{QStringLiteral("uploadUrl"), upload},
                                                    {QStringLiteral("accessUrl"), QStringLiteral(" https://files.example.com/r ")}})
                              .toJson());
    const FileUploadResult second =
        test::run(FileUploadUtil::uploadSelectedFile(QStringLiteral("README"), path, {}, QStringLiteral("video")));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second.url, QStringLiteral("https://files.example.com/r"));
    EXPECT_EQ(QJsonDocument::fromJson(fileServer.seen().last().body).object(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("video")}, {QStringLiteral("ext"), QString()}}));
}

TEST_F(FileUploadTest, FileServerFailuresEndTheUploadBeforeAnyPut) {
    fileServer.answerData(QStringLiteral("/file/files"), R"(["not","an","object"])");
    FileUploadResult result = test::run(FileUploadUtil::uploadSelectedFile(QStringLiteral("a.png"), path));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("Invalid response format"));

    fileServer.answer(QStringLiteral("/file/files"), {200, R"({"code":500,"msg":"无权限"})"});
    result = test::run(FileUploadUtil::uploadSelectedFile(QStringLiteral("a.png"), path));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("无权限"));
    EXPECT_TRUE(objectStore.seen().isEmpty());
}

TEST_F(FileUploadTest, RefusalEndsAtOnceWithStatusAndCutBody) {
    test::RecordingClock clock;
    const QByteArray body = QByteArray(600, 'x');
    objectStore.answer(QStringLiteral("/bucket/k"), {403, body});
    const FileUploadResult result = test::run(
        FileUploadUtil::uploadFileToCOS(std::nullopt, path, recorder(), objectStore.origin() + QStringLiteral("/bucket/k?sig=s")));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("Upload failed with status: 403, body: ") + QString(500, QLatin1Char('x')) +
                                QStringLiteral("..."));
    EXPECT_EQ(objectStore.count("PUT"), 1);
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_TRUE(progress.empty() || progress.back() < 100);
}

TEST_F(FileUploadTest, ConnectionResetIsRetriedOnTheScheduleUntilTheBudget) {
    test::RecordingClock clock;
    const qint64 start = clock.nowMs();
    test::RawServer store;
    store.onRequest = [](QTcpSocket* socket) { test::RawServer::reset(socket); };
    QCoro::Task<FileUploadResult> task =
        FileUploadUtil::uploadFileToCOS(std::nullopt, path, recorder(), store.url(QStringLiteral("/bucket/k?sig=s")));

    size_t waited = 0;
    while (!task.isReady()) {
        ASSERT_TRUE(test::waitUntil([&]() { return task.isReady() || clock.sleeps().size() > waited; }));
        if (task.isReady()) break;
        // Progress 0 is reported before each wait.
        EXPECT_EQ(progress.back(), 0);
        clock.advance(clock.sleeps()[waited++]);
        ASSERT_LT(waited, 100u);
    }
    const FileUploadResult result = test::run(std::move(task));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error.contains(QStringLiteral("sig=")));

    // Waits 2, 4, 8, 8 … s; attempts at 0, 2, 6, 14, 22 … 294 s fail and are
    // retried; the failure of the attempt at 302 s is the first past the budget.
    std::vector<std::chrono::milliseconds> expected = {2s, 4s};
    while (expected.size() < 39) expected.push_back(8s);
    EXPECT_EQ(clock.sleeps(), expected);
    std::vector<qint64> attempts;
    for (qint64 t : store.connectionTimes())
        if (attempts.empty() || attempts.back() != t - start) attempts.push_back(t - start);
    ASSERT_EQ(attempts.size(), 40u);
    EXPECT_EQ(attempts[3], 14'000);
    EXPECT_EQ(attempts.back(), 302'000);
}

TEST_F(FileUploadTest, AnUnansweredPutTimesOutAfterTheReceiveLimit) {
    test::RecordingClock clock;
    test::RawServer store;
    QCoro::Task<FileUploadResult> task =
        FileUploadUtil::uploadFileToCOS(std::nullopt, path, recorder(), store.url(QStringLiteral("/bucket/k?sig=s")));
    // Everything is sent; the store never answers.
    ASSERT_TRUE(test::waitUntil([&]() { return !progress.empty() && progress.back() == 99; }));
    ASSERT_TRUE(test::waitUntil([&]() { return store.requests() == 1; }));
    QCoreApplication::processEvents();
    clock.advance(FileUploadUtil::kReceiveTimeout - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    const FileUploadResult result = test::run(std::move(task));
    // The time-out is retryable, but it ends at 300 s: the whole budget is spent.
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("Receive timed out"));
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(store.requests(), 1);
}

}  // namespace
