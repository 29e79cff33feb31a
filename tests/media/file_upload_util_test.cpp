/*
 * Tests uploading a file: asking the file server for an address, sending the file there with a
 * PUT, and waiting and retrying when that fails. One fixture uses fake servers that answer, reset,
 * stay silent or break off midway, and the other runs a real development server that can be
 * restarted. Uploads report to a shared progress list, and a recording clock stands in for real
 * waiting where retries or time-outs matter. In those tests the upload runs as a task, the test
 * waits for the next recorded sleep, advances the clock by that much, and repeats until the task
 * is ready.
 */
#include "shared/media/file_upload_util.h"

#include "core/network/network_clients.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "dev_server_process.h"
#include "http_test_client.h"
#include "log_capture.h"
#include "media_fakes.h"
#include "put_store.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// The URL is taken by value so that the coroutine owns its copy and doesn't depend on the caller's
// string.
QCoro::Task<UploadAddress> addressOf(QString uploadUrl) {
    UploadAddress address;
    address.info = FileUploadInfo{uploadUrl, std::nullopt};
    co_return address;
}

// The same address for every attempt.
FileUploadUtil::AddressSource fixedAddress(const QString& uploadUrl) {
    // The lambda is a plain function that hands its captured URL to the coroutine. Were the lambda
    // itself a coroutine, its captures would have to outlive every suspended call.
    return [uploadUrl] { return addressOf(uploadUrl); };
}

// Holds a file server that gives out addresses, an object store that takes the PUT, and a 256 KiB
// file on disk. Tests that call uploadFileToCOS directly skip the file server and supply the
// address themselves.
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
        // The upper-case ending matters: the upload test expects the request to carry the
        // extension in lower case.
        path = dir.filePath(QStringLiteral("Report.PDF"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const QString fileBase = fileServer.origin() + QStringLiteral("/file");
        // Built here and not as a plain member, because the file server's origin has to be read
        // first.
        config = std::make_unique<test::ScopedConfig>([&](AppConfig& c) {
            c.fileBaseUrl = fileBase;
            c.bucketHost = QStringLiteral("127.0.0.1");
            c.contentHost = QStringLiteral("https://cdn.example.com");
        });
    }

    // The callback keeps a pointer to the fixture and appends to progress, so values of several
    // uploads in one test would follow each other in the same list.
    FileUploadUtil::ProgressCallback recorder() {
        return [this](int value) { progress.push_back(value); };
    }
};

TEST_F(FileUploadTest, UploadStreamsThePutAndReportsProgressTo100) {
    // The signature holds an encoded plus sign. The query must reach the store byte for byte,
    // since decoding %2B on the way would change the signed value.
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
    // The PUT carries neither a content type nor the user's authorization, so the session token is
    // not sent to the object store.
    EXPECT_TRUE(put.header("Content-Type").isEmpty());
    EXPECT_TRUE(put.header("Authorization").isEmpty());
    EXPECT_TRUE(put.body == content);

    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 100);
    // Values before the last may repeat but not fall, and stay at 99 or below, so 100 is reported
    // once, at the end. The size check above keeps this loop and back() within bounds.
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 99);
        EXPECT_LE(progress[i], progress[i + 1]);
    }

    // A name without "." asks with the extension ""; an access URL is used as given.
    fileServer.answerData(QStringLiteral("/file/files"),
                          QJsonDocument(QJsonObject{{QStringLiteral("uploadUrl"), upload},
                                                    {QStringLiteral("accessUrl"), QStringLiteral(" https://files.example.com/r ")}})
                              .toJson());
    // The extension comes from the given name and not from the path, which still ends in .PDF. The
    // empty callback shows that progress is optional, and the spaces around the access URL must be
    // trimmed.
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

    // The HTTP status is 200 here and the failure is in the body's code, so the upload has to look
    // at the code and pass the server's message on as its error.
    fileServer.answer(QStringLiteral("/file/files"), {200, R"({"code":500,"msg":"无权限"})"});
    result = test::run(FileUploadUtil::uploadSelectedFile(QStringLiteral("a.png"), path));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("无权限"));
    EXPECT_TRUE(objectStore.seen().isEmpty());
}

TEST_F(FileUploadTest, RefusalEndsAtOnceWithStatusAndCutBody) {
    test::RecordingClock clock;
    // The body is 600 bytes long, so the error must hold the first 500 followed by three dots.
    const QByteArray body = QByteArray(600, 'x');
    objectStore.answer(QStringLiteral("/bucket/k"), {403, body});
    const FileUploadResult result = test::run(
        FileUploadUtil::uploadFileToCOS(fixedAddress(objectStore.origin() + QStringLiteral("/bucket/k?sig=s")), path, recorder()));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, QStringLiteral("Upload failed with status: 403, body: ") + QString(500, QLatin1Char('x')) +
                                QStringLiteral("..."));
    EXPECT_EQ(objectStore.count("PUT"), 1);
    // A refusal by status is final: one PUT and no recorded wait. Compare the connection reset
    // below, which is retried.
    EXPECT_TRUE(clock.sleeps().empty());
    // The empty check has to come first, because back() on an empty vector is undefined.
    EXPECT_TRUE(progress.empty() || progress.back() < 100);
}

TEST_F(FileUploadTest, ConnectionResetIsRetriedOnTheScheduleUntilTheBudget) {
    test::RecordingClock clock;
    // The schedule is checked as times since this moment, so the clock's own starting value
    // doesn't matter.
    const qint64 start = clock.nowMs();
    test::RawServer store;
    store.onRequest = [](QTcpSocket* socket) { test::RawServer::reset(socket); };
    QCoro::Task<FileUploadResult> task =
        FileUploadUtil::uploadFileToCOS(fixedAddress(store.url(QStringLiteral("/bucket/k?sig=s"))), path, recorder());

    size_t waited = 0;
    // Each round waits until the upload either ends or records a new sleep, then moves the clock
    // by just that sleep. The clock has to be advanced here for the upload to go on, and the bound
    // of 100 stops a retry loop that would not end.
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
    // The address carries its signature in the query, and the error text must not repeat it.
    EXPECT_FALSE(result.error.contains(QStringLiteral("sig=")));

    // Waits 2, 4, 8, 8 … s; attempts at 0, 2, 6, 14, 22 … 294 s fail and are
    // retried; the failure of the attempt at 302 s is the first past the budget.
    std::vector<std::chrono::milliseconds> expected = {2s, 4s};
    while (expected.size() < 39) expected.push_back(8s);
    // The 39 waits add up to 2 + 4 + 37 × 8 = 302 seconds, the time of the last attempt.
    EXPECT_EQ(clock.sleeps(), expected);
    std::vector<qint64> attempts;
    // Connections made at the same clock time count as one attempt, so a reconnect by the network
    // layer within an attempt doesn't disturb the count.
    for (qint64 t : store.connectionTimes())
        if (attempts.empty() || attempts.back() != t - start) attempts.push_back(t - start);
    ASSERT_EQ(attempts.size(), 40u);
    // The fourth attempt follows waits of 2, 4 and 8 seconds, so it starts at 14 seconds.
    EXPECT_EQ(attempts[3], 14'000);
    EXPECT_EQ(attempts.back(), 302'000);
}

TEST_F(FileUploadTest, AnUnansweredPutTimesOutAfterTheReceiveLimit) {
    test::RecordingClock clock;
    // With no onRequest handler set the server takes the request and stays silent.
    test::RawServer store;
    QCoro::Task<FileUploadResult> task =
        FileUploadUtil::uploadFileToCOS(fixedAddress(store.url(QStringLiteral("/bucket/k?sig=s"))), path, recorder());
    // Everything is sent; the store never answers.
    ASSERT_TRUE(test::waitUntil([&]() { return !progress.empty() && progress.back() == 99; }));
    ASSERT_TRUE(test::waitUntil([&]() { return store.requests() == 1; }));
    // Lets events that are already queued run before the clock jumps, so that the limit is
    // measured from a settled state.
    QCoreApplication::processEvents();
    // Stops one millisecond short of the limit to show the upload is still waiting. The next
    // millisecond must end it, which pins the limit exactly.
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

// The program ends while an upload waits for the store's answer: the
// upload's own client, its reply with it, ends with the application's
// network clients, while the application still stands.
TEST_F(FileUploadTest, AnUploadsOwnClientEndsWithTheApplicationsNetworkClients) {
    test::RawServer store;
    QCoro::Task<FileUploadResult> task =
        FileUploadUtil::uploadFileToCOS(fixedAddress(store.url(QStringLiteral("/bucket/k?sig=s"))), path, recorder());
    ASSERT_TRUE(test::waitUntil([&]() { return store.requests() == 1; }));
    QCoreApplication& app = *QCoreApplication::instance();
    // The search goes through all descendants of the application, so the reply is found although
    // its parent is the upload's own client. Seeing one here makes the empty result afterwards
    // meaningful.
    EXPECT_EQ(app.findChildren<QNetworkReply*>().size(), 1);
    endNetworkClients(app);
    EXPECT_TRUE(app.findChildren<QNetworkReply*>().isEmpty());
    EXPECT_TRUE(app.findChildren<QNetworkAccessManager*>().isEmpty());
    // The task stays suspended: ending the clients must not resume the upload with a result.
    EXPECT_FALSE(task.isReady());
}

// A fresh address for every attempt: "/bucket/k1", "/bucket/k2", …
FileUploadUtil::AddressSource freshAddresses(const test::PutStore& store, int* handedOut) {
    // The counter goes up before use, so the first address is k1 and the counter equals the number
    // of addresses given out. Store and counter are held by reference and pointer and must outlive
    // the upload.
    return [&store, handedOut] { return addressOf(store.url(QStringLiteral("/bucket/k%1?sig=s").arg(++*handedOut))); };
}

// The store takes an address once: a body that broke off is sent again only
// after the retry's wait, whole, to the next address, never to the same one
// on a new connection while the store may still be receiving the first.
TEST_F(FileUploadTest, ABodyBrokenOffMidwayGoesAgainWholeOnlyToAFreshAddress) {
    test::RecordingClock clock;
    QByteArray large(8 * 1024 * 1024, Qt::Uninitialized);
    // The first term repeats every 256 bytes, so the second adds one for each 4 KiB block. Byte 0
    // is 0 and byte 4096 is 1, so a body resumed at a wrong block would not compare equal.
    for (qsizetype i = 0; i < large.size(); ++i) large[i] = char(i * 31 + i / 4096);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(large);
    }
    test::PutStore store;
    store.breakAfter = 64 * 1024;
    int handedOut = 0;
    QCoro::Task<FileUploadResult> task = FileUploadUtil::uploadFileToCOS(freshAddresses(store, &handedOut), path, recorder());
    // Three attempts break off, each followed by the wait before the next.
    constexpr size_t kBroken = 3;
    for (size_t waited = 0; waited < kBroken; ++waited) {
        ASSERT_TRUE(test::waitUntil([&] { return task.isReady() || clock.sleeps().size() > waited; }, 30000));
        ASSERT_FALSE(task.isReady()) << "the broken PUT was not retried";
        EXPECT_EQ(progress.back(), 0);
        // The store is mended during the third wait, before the clock moves, so the fourth attempt
        // is the first that can succeed.
        if (waited + 1 == kBroken) store.breakAfter.reset();
        clock.advance(clock.sleeps()[waited]);
    }
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }, 30000));
    const FileUploadResult result = test::run(std::move(task));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Three broken attempts and one good one use the addresses k1 to k4. Each must have seen
    // exactly one PUT, and the whole file must be under k4.
    EXPECT_EQ(handedOut, int(kBroken) + 1);
    for (int k = 1; k <= handedOut; ++k)
        EXPECT_EQ(store.puts(QStringLiteral("/bucket/k%1").arg(k)), 1) << "address k" << k << " got a second PUT";
    EXPECT_TRUE(store.stored(QStringLiteral("/bucket/k%1").arg(handedOut)) == large);
    EXPECT_EQ(clock.sleeps().size(), kBroken);
    EXPECT_EQ(progress.back(), 100);
}

// Uploads to velora-devserver, whose restart signs upload addresses with a
// new key: an address it handed out before no longer takes a PUT.
class UploadAcrossRestartTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::DevServerProcess server;
    test::HttpTestClient http;
    QString path;
    QByteArray content;
    std::vector<int> progress;
    std::unique_ptr<test::ScopedConfig> config;

    void SetUp() override {
        // The server must run first, since the token and the URLs below come from it.
        ASSERT_TRUE(server.start());
        UserStorage::instance().init();
        signIn();
        // The URLs are set once and not renewed after a restart, so the tests rely on the service
        // coming back at the same addresses.
        config = std::make_unique<test::ScopedConfig>([this](AppConfig& c) {
            c.apiBaseUrl = server.apiUrl(QStringLiteral("/api"));
            c.fileBaseUrl = server.apiUrl(QStringLiteral("/file"));
            c.bucketHost = QStringLiteral("localhost");
            c.contentHost = server.contentUrl(QString());
        });
        // Larger than the object store reads past a refusal.
        content.resize(8 * 1024 * 1024);
        for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 13);
        path = dir.filePath(QStringLiteral("report.pdf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The login is kept in a process-wide instance and would otherwise stay signed in for later
    // tests.
    void TearDown() override { UserStorage::instance().removeLoginInfo(); }

    // A session of the test account (the control API's tokens live only as
    // long as the service's run; a real sign-in outlives a restart).
    void signIn() {
        const QString token = http.postJson(server.apiUrl(QStringLiteral("/control/token")),
                                            {{QStringLiteral("accountId"), QStringLiteral("10001")}})
                                  .value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("token"))
                                  .toString();
        ASSERT_FALSE(token.isEmpty());
        ASSERT_TRUE(UserStorage::instance().saveLoginInfo(LoginResponse{token, QStringLiteral("10001"), QStringLiteral("s")}));
    }

    FileUploadUtil::ProgressCallback recorder() {
        return [this](int value) { progress.push_back(value); };
    }
};

// The service's first address, after which the service goes down: the
// first PUT meets a closed port.
QCoro::Task<UploadAddress> addressThenServiceDown(test::DevServerProcess* server, int* asked) {
    // The address is fetched while the service still runs, and just the first call stops it. The
    // second call goes to the restarted service and leaves it up. Both pointers must stay valid
    // until the upload ends.
    UploadAddress address = co_await FileUploadUtil::getUploadFileUrl(QStringLiteral("pdf"), QStringLiteral("generic"));
    if (++*asked == 1) server->stop();
    co_return address;
}

TEST_F(UploadAcrossRestartTest, ARetryAfterTheServiceRestartedAsksForAFreshAddressAndSucceeds) {
    test::RecordingClock clock;
    int asked = 0;
    test::DevServerProcess* service = &server;
    FileUploadUtil::AddressSource address = [service, &asked] { return addressThenServiceDown(service, &asked); };
    QCoro::Task<FileUploadResult> task = FileUploadUtil::uploadFileToCOS(std::move(address), path, recorder());
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady() || !clock.sleeps().empty(); }, 30000));
    ASSERT_FALSE(task.isReady()) << "the PUT to the stopped service was not retried";
    // The service is back, with a new signing key, before the retry.
    ASSERT_TRUE(server.restart());
    // The earlier token ended with the stopped service. The new session has to be in place before
    // the clock is advanced, because that starts the retry and its request for an address.
    signIn();
    clock.advance(clock.sleeps().front());
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); }, 30000));
    const FileUploadResult result = test::run(std::move(task));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // One request for each attempt: the retry must not reuse the first address, whose signing key
    // is gone.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(clock.sleeps().size(), 1u);
    EXPECT_EQ(progress.back(), 100);
    // The file is there under the address of the retry.
    ASSERT_TRUE(result.url->startsWith(server.contentUrl(QStringLiteral("/"))));
    // Reading the file back through its public URL compares what the service stored with what was
    // on disk, byte for byte.
    EXPECT_TRUE(http.get(*result.url).body == content);
}

TEST_F(UploadAcrossRestartTest, ARefusedAddressEndsAtOnceAndTheLogHasTheServicesAnswer) {
    const UploadAddress stale = test::run(FileUploadUtil::getUploadFileUrl(QStringLiteral("pdf"), QStringLiteral("generic")));
    ASSERT_TRUE(stale.info);
    // Kept to search the log for it at the end. The check that follows makes sure there is
    // something to search for.
    const QString signature = QUrlQuery(QUrl(stale.info->uploadUrl)).queryItemValue(QStringLiteral("sig"));
    ASSERT_FALSE(signature.isEmpty());
    // No new sign-in is needed, because the address is already at hand and the upload doesn't ask
    // for another.
    ASSERT_TRUE(server.restart());

    test::RecordingClock clock;
    test::LogCapture log;
    QCoro::Task<FileUploadResult> task = FileUploadUtil::uploadFileToCOS(fixedAddress(stale.info->uploadUrl), path, recorder());
    // The outcome is stored and not asserted at once, so that the log capture is finished first
    // even if the upload hangs.
    const bool ended = test::waitUntil([&] { return task.isReady(); }, 30000);
    const QString written = log.finish();
    ASSERT_TRUE(ended) << "the refused upload never ended; the service said:\n"
                       << server.output().right(2000).toStdString();
    const FileUploadResult result = test::run(std::move(task));
    EXPECT_FALSE(result.ok());
    // The store refuses while part of the large body may still be unsent. The upload has to report
    // the 403 and not a broken connection, which would be retried.
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Upload failed with status: 403"))) << result.error.toStdString();
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_TRUE(written.contains(QStringLiteral("对象存储拒绝 403: signature mismatch"))) << written.toStdString();
    // The log must give the service's reason for the refusal without revealing the signature from
    // the address.
    EXPECT_FALSE(written.contains(signature));
}

}  // namespace
