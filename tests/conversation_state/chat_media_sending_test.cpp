/*
 * Covers sending files, videos, images and rich text through ChatNotifier, from the temporary
 * bubble over the placed placeholder to the final message or a failed one. UploadSendTest uploads
 * over HTTP to a test server, while FakeUploadTest swaps in an uploader and a thumbnailer that
 * answer at once. The results are read on both sides: alice's list, local record and upload
 * bookkeeping, and the payload that bob gets. Progress is recorded from the call of watchProgress
 * onward, so that has to come before the send.
 */
#include "chat_sending_fixture.h"

#include "chat_core_harness.h"
#include "media_cache_names.h"
#include "op_faults.h"
#include "put_store.h"
#include "recording_clock.h"
#include "test_util.h"

#include "core/config/app_config.h"
#include "im/im_managers/message_manager.h"
#include "core/storage/user_storage.h"
#include "domain/chat/media_item.h"
#include "domain/chat/pending_file_upload.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_listeners.h"
#include "shared/media/file_uploader.h"
#include "shared/media/video_thumbnailer.h"

#include "shared/media/media_storage_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Records below are built with designated initialisers; the fields left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace velora::test {
namespace {

const QString kBob = QStringLiteral("c2c_bob");

// A message without a custom element, or with data that is no JSON object, gives an empty object.
// A missing key then reads as the default given by the caller, so the tests pick defaults that
// make a missing key fail where that matters.
QJsonObject payloadOf(const SdkMessage& message) {
    return QJsonDocument::fromJson(message.customElem.value_or(SdkCustomElem{}).data.toUtf8()).object();
}

// Sends with uploads against the test server standing in for the file server: it
// hands out an upload URL on itself and takes the PUT.
class UploadSendTest : public ChatSendingTest {
protected:
    // A fatal failure in the base SetUp leaves that function only, so it has to be checked before
    // api_ is used. The configuration is copied, pointed at the test server and put back whole,
    // which keeps its other settings.
    void SetUp() override {
        ChatSendingTest::SetUp();
        if (HasFatalFailure()) return;
        AppConfig config = AppConfig::instance();
        config.fileBaseUrl = api_.base();
        AppConfig::replace(config);
        path_ = writeTestFile(dir_.path(), QStringLiteral("r.txt"), QByteArray(4096, 'x'));
    }

    // Has to run before the send; a test that leaves it out gets an answer without an upload URL
    // and so a failed upload. The upload URL carries a query that the access URL lacks, so a
    // message naming the wrong one of the two is noticed.
    void serveUploads() {
        const QString object = api_.origin() + QStringLiteral("/objects/r.txt");
        const QJsonObject data{{"uploadUrl", QString(object + QStringLiteral("?sig=1"))}, {"accessUrl", object}};
        api_.answer(QStringLiteral("/api/files"),
                    {.body = QJsonDocument(QJsonObject{{"code", 0}, {"success", true}, {"data", data}}).toJson()});
    }

    // Records every progress value set while the send runs, with its id.
    void watchProgress(ChatNotifier* c) {
        progress_ = container_->watch(chatUploadProgressProvider, c->conversationID(), &bubble_, {});
        QObject::connect(progress_, &ChatUploadProgress::changed, &bubble_, [this] {
            const ChatUploadProgressState& now = progress_->state();
            // The provider hands over its whole map at each change, so it is compared with the
            // last copy and just the differing entries are noted. Going from {a: 0} to {a: 45}
            // appends (a, 45). The default -2 is none of the values expected here, so even a first
            // -1 counts as a change. A removed id leaves no entry.
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                if (shown_.value(it.key(), -2) != it.value()) seen_.append({it.key(), it.value()});
            shown_ = now;
        });
    }

    // Reads up to five messages as bob, newest first, so first() is the latest send. A failed
    // request also gives an empty list, which is why the tests assert that it is not empty before
    // they use it.
    QList<SdkMessage> bobSees() {
        const auto seen = run(bob_->messages().getHistoryMessageList(5, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
        return seen.hasData() ? *seen.data : QList<SdkMessage>{};
    }

    QTemporaryDir dir_;
    QString path_;
    QObject bubble_;
    // Null until watchProgress has run, so a test that reads it must call that first.
    ChatUploadProgress* progress_ = nullptr;
    ChatUploadProgressState shown_;
    QList<QPair<QString, int>> seen_;
};

// What bob's SDK is told while alice sends.
struct PeerRecorder : SdkAdvancedMsgListener {
    // Both lists keep the order of arrival. The SDK is given a plain pointer to the recorder, so
    // it has to be removed before the recorder goes out of scope.
    QList<SdkMessage> received;
    QList<SdkMessage> modified;
    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }
    void onRecvMessageModified(const SdkMessage& m) override { modified.append(m); }
};

TEST_F(UploadSendTest, AnUploadedFileReplacesItsPlaceholderForThePeer) {
    serveUploads();
    PeerRecorder peer;
    bob_->messages().addAdvancedMsgListener(&peer);
    ChatNotifier* c = chat();
    watchProgress(c);
    const std::optional<ChatMessage> sent = run(c->sendFileMessage(QStringLiteral("r.txt"), path_, 4096));
    ASSERT_TRUE(sent);
    const QString id = sent->msgId();
    const QString url = api_.origin() + QStringLiteral("/objects/r.txt");
    EXPECT_EQ(sent->fileUrl(), url);
    // A single entry under the service's id: the temporary bubble was replaced, not left beside
    // the sent message.
    EXPECT_EQ(idsOf(c->state().messages), QStringList{id});
    // The path of the file on alice's device is kept in local data, apart from the payload that
    // bob reads.
    EXPECT_EQ(c->state().messages.first().localCustomData(), QStringLiteral(R"({"localFilePath":")") + path_ + "\"}");
    EXPECT_EQ(api_.last().method, "PUT");
    EXPECT_EQ(api_.last().body.size(), 4096);

    // 0 under the temporary id, -1 once placed, then the upload's own values up to 100.
    ASSERT_GE(seen_.size(), 3);
    EXPECT_TRUE(seen_[0].first.startsWith(QStringLiteral("temp_file_")));
    EXPECT_EQ(seen_[0].second, 0);
    // The change from the temporary id to the real one shows here: the same bubble goes on under
    // id, and the entry of the temporary id is gone from the final state.
    EXPECT_EQ(seen_[1], qMakePair(id, -1));
    EXPECT_EQ(seen_.last(), qMakePair(id, 100));
    EXPECT_EQ(progress_->state(), (ChatUploadProgressState{{id, 100}}));

    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(id));
    EXPECT_TRUE(ChatNotifier::locallyInitiatedMsgIds().contains(id));
    EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());

    const QList<SdkMessage> seen = bobSees();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().msgID, id);
    const QJsonObject payload = payloadOf(seen.first());
    EXPECT_EQ(payload.value("fileUrl").toString(), url);
    // The default true makes a payload without the key fail as well; the final form has to say
    // false outright.
    EXPECT_FALSE(payload.value("uploading").toBool(true));
    EXPECT_EQ(payload.value("fileName").toString(), QStringLiteral("r.txt"));
    EXPECT_EQ(payload.value("fileSize").toInteger(), 4096);
    EXPECT_EQ(seen.first().customElem->desc, QStringLiteral("r.txt"));

    // Bob was shown the placeholder first, with no location yet, then its change.
    drainEvents();
    // Removed after the queued notices have been delivered, or the counts below could miss one.
    bob_->messages().removeAdvancedMsgListener(&peer);
    ASSERT_EQ(peer.received.size(), 1);
    EXPECT_EQ(peer.received.first().msgID, id);
    const QJsonObject placeholder = payloadOf(peer.received.first());
    EXPECT_TRUE(placeholder.value("uploading").toBool());
    EXPECT_EQ(placeholder.value("fileUrl").toString(), QString());
    // Exactly one new message and one change: the final form reaches bob as an edit of the
    // placeholder, under the same id, and not as a second message.
    ASSERT_EQ(peer.modified.size(), 1);
    EXPECT_EQ(peer.modified.first().msgID, id);
    EXPECT_EQ(payloadOf(peer.modified.first()).value("fileUrl").toString(), url);
}

TEST_F(UploadSendTest, AFailedUploadMarksThePlaceholderFailedEverywhere) {
    // The file server answers without an upload URL.
    ChatNotifier* c = chat();
    EXPECT_FALSE(run(c->sendFileMessage(QStringLiteral("r.txt"), path_, 4096)));
    ASSERT_EQ(c->state().messages.size(), 1);
    const ChatMessage shown = c->state().messages.first();
    // The placeholder was placed at the service before the upload began, so the failure belongs to
    // a real id that bob has as well.
    EXPECT_FALSE(isTempMessageId(shown.msgId()));
    EXPECT_EQ(shown.status(), 3);
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(shown.msgId()));
    EXPECT_TRUE(ChatNotifier::interruptedHandled().contains(shown.msgId()));
    EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());

    const auto own = run(alice_->messages().findMessages({shown.msgId()}));
    ASSERT_TRUE(own.hasData() && !own.data->isEmpty());
    // The failure is also written into alice's local record. A failed upload leaves this value
    // there, while a refused send leaves the service's own code, such as the 20009 in the next
    // test.
    EXPECT_EQ(own.data->first().localCustomInt, -999999);
    const QList<SdkMessage> seen = bobSees();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().msgID, shown.msgId());
    const QJsonObject payload = payloadOf(seen.first());
    // The uploading flag stays set beside the failed one, so a reader of this payload cannot take
    // uploading alone to mean that a file is still on its way.
    EXPECT_TRUE(payload.value("failed").toBool());
    EXPECT_TRUE(payload.value("uploading").toBool());
    // The failed message that stays names no file of alice's device; the
    // path stays in her local data, where a retry finds it.
    EXPECT_EQ(payload.value("fileUrl").toString(), QString());
    EXPECT_EQ(own.data->first().localCustomData, QStringLiteral(R"({"localFilePath":")") + path_ + "\"}");
    // Read again from the service, it names no location.
    EXPECT_EQ(ChatMessage::fromSdkMessage(own.data->first()).fileUrl().value_or(QString()), QString());
}

TEST_F(UploadSendTest, ARefusedPlaceholderShowsOnceAsFailedAndItsRetryUploadsInItsPlace) {
    serveUploads();
    // The filter reads the flag at each send, so the test can later let the messages through
    // without taking the failure out again. The shared pointer keeps the flag alive as long as the
    // filter holds its copy.
    const auto refusing = std::make_shared<bool>(true);
    failOp(*core_, QStringLiteral("message.send"), 20009, QStringLiteral("not friends"),
           [refusing](const QJsonObject&) { return *refusing; });
    ChatNotifier* c = chat();
    watchProgress(c);
    EXPECT_FALSE(run(c->sendFileMessage(QStringLiteral("r.txt"), path_, 4096)));
    // The failed copy the SDK keeps, in the temporary bubble's place.
    ASSERT_EQ(c->state().messages.size(), 1);
    const QString id = c->state().messages.first().msgId();
    EXPECT_FALSE(isTempMessageId(id));
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_TRUE(progress_->state().isEmpty());
    EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());
    // The upload waits for the placeholder to be accepted: a refused one must not put a file on
    // the server.
    for (const auto& request : api_.seen()) EXPECT_NE(request.method, "PUT");
    // It knows where its file is, and shows once after a reload.
    ASSERT_TRUE(waitUntil([&] {
        // These marks may be written after the send has returned, so the local record is polled
        // rather than read once.
        const auto kept = run(alice_->messages().findMessages({id}));
        return kept.hasData() && !kept.data->isEmpty() && kept.data->first().localCustomInt == 20009 &&
               kept.data->first().localCustomData == QStringLiteral(R"({"localFilePath":")") + path_ + "\"}";
    }));
    run(c->reloadMessages());
    // The reload builds the list anew, so a leftover temporary bubble or a second copy would show
    // up here.
    ASSERT_EQ(idsOf(c->state().messages), QStringList{id});
    EXPECT_EQ(c->state().messages.first().status(), 3);

    // Refused again: the one bubble, failed.
    EXPECT_FALSE(run(c->retryFileMessage(id)));
    ASSERT_EQ(idsOf(c->state().messages), QStringList{id});
    EXPECT_EQ(c->state().messages.first().status(), 3);

    // Taken: sent in place, then uploaded and changed to its final form.
    *refusing = false;
    const std::optional<ChatMessage> sent = run(c->retryFileMessage(id));
    ASSERT_TRUE(sent);
    // The retry keeps the id of the failed message and changes it in place, so the chat holds one
    // bubble through two refusals and the success.
    EXPECT_EQ(sent->msgId(), id);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{id});
    EXPECT_EQ(c->state().messages.first().status(), 2);
    EXPECT_EQ(api_.last().method, "PUT");
    const QList<SdkMessage> seen = bobSees();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().msgID, id);
    EXPECT_EQ(payloadOf(seen.first()).value("fileUrl").toString(), api_.origin() + QStringLiteral("/objects/r.txt"));
    EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());
}

// A file whose upload broke off while its body went out, on every attempt
// until the retries gave up, shows failed; sent again, it uploads whole.
TEST_F(UploadSendTest, AnUploadBrokenOffUntilItGaveUpIsSentAgainWhole) {
    RecordingClock clock;
    PutStore store;
    // Cuts the connection after 16 KiB of a 1 MiB body, in the middle of the transfer and not
    // before it.
    store.breakAfter = 16 * 1024;
    QByteArray content(1024 * 1024, Qt::Uninitialized);
    // The pattern moves on by one every 997 bytes. With i * 7 alone the bytes would repeat every
    // 256, and a piece stored in a wrong place could look right. Byte 997 is 68, for example, not
    // 67.
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 997);
    const QString file = writeTestFile(dir_.path(), QStringLiteral("report.bin"), content);
    // Each call makes the file server hand out another object, so what the first send and the
    // retry store can be told apart.
    const auto addressOn = [&](const QString& key) {
        const QJsonObject data{{"uploadUrl", store.url(key + QStringLiteral("?sig=1"))}, {"accessUrl", store.url(key)}};
        api_.answer(QStringLiteral("/api/files"),
                    {.body = QJsonDocument(QJsonObject{{"code", 0}, {"success", true}, {"data", data}}).toJson()});
    };
    addressOn(QStringLiteral("/objects/first"));
    ChatNotifier* c = chat();
    watchProgress(c);
    // The task is held and not run to its end, because the test has to move the clock while the
    // send waits between its attempts.
    QCoro::Task<std::optional<ChatMessage>> sending = c->sendFileMessage(QStringLiteral("report.bin"), file, content.size());
    // Each broken attempt waits on the clock before the next, until the
    // retries give up.
    for (size_t waited = 0; !sending.isReady(); ++waited) {
        // Waits for the end of the send or for a sleep not handled yet: in round 0 one sleep must
        // be recorded, in round 1 two. The clock then moves by exactly that sleep, which wakes the
        // next attempt. The limit of 100 rounds ends the test if the retries do not give up.
        ASSERT_TRUE(waitUntil([&] { return sending.isReady() || clock.sleeps().size() > waited; }));
        if (!sending.isReady()) clock.advance(clock.sleeps()[waited]);
        ASSERT_LT(waited, 100u);
    }
    EXPECT_FALSE(run(std::move(sending)));
    // More than one PUT shows that the upload was retried, and nothing stored shows that no broken
    // body was taken for a whole file.
    EXPECT_GT(store.allPuts(), 1);
    EXPECT_TRUE(store.stored(QStringLiteral("/objects/first")).isEmpty());
    ASSERT_EQ(c->state().messages.size(), 1);
    const QString failedID = c->state().messages.first().msgId();
    EXPECT_EQ(c->state().messages.first().status(), 3);

    // Lets bodies through whole again. The new address below must be set before the retry, which
    // asks for one of its own.
    store.breakAfter.reset();
    addressOn(QStringLiteral("/objects/again"));
    const std::optional<ChatMessage> sent = run(c->retryFileMessage(failedID));
    ASSERT_TRUE(sent);
    // Compared with the id that the retry returned, not with failedID: what counts here is that
    // one bubble remains.
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    EXPECT_EQ(c->state().messages.first().status(), 2);
    EXPECT_EQ(store.puts(QStringLiteral("/objects/again")), 1);
    // One PUT brought all of the bytes, so the retry neither went on from the broken part nor
    // needed a second attempt. Compared as a plain condition, a mismatch does not print a
    // megabyte.
    EXPECT_TRUE(store.stored(QStringLiteral("/objects/again")) == content);
    EXPECT_EQ(seen_.last(), qMakePair(sent->msgId(), 100));
    const QList<SdkMessage> seen = bobSees();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().msgID, sent->msgId());
    EXPECT_EQ(payloadOf(seen.first()).value("fileUrl").toString(), store.url(QStringLiteral("/objects/again")));
}

// Uploads answered at once: each reports the given steps, then gives
// "https://cdn.test/<file name>", fails, or gives no URL, call by call
// (a URL once the scripted outcomes are used up).
class FakeUploader : public FileUploader {
public:
    enum class Outcome { url, fails, emptyUrl };
    QList<int> steps{0, 50, 100};
    // Taken from the front, one for each upload. For a video the first entry decides the video and
    // the second its cover.
    QList<Outcome> outcomes;
    QStringList calls;  // kind + ":" + file name

    QCoro::Task<FileUploadResult> upload(QString fileName, QString, FileUploadUtil::ProgressCallback onProgress,
                                         QString type) override {
        // Noted before the outcome is known, so failed uploads are listed too. Nothing in this
        // coroutine waits, so the progress steps and the result are there by the time the call
        // returns.
        calls.append(type + QLatin1Char(':') + fileName);
        for (const int step : steps)
            if (onProgress) onProgress(step);
        const Outcome outcome = outcomes.isEmpty() ? Outcome::url : outcomes.takeFirst();
        FileUploadResult result;
        if (outcome == Outcome::url) result.url = QStringLiteral("https://cdn.test/") + fileName;
        // Neither a usable URL nor an error, a different case from fails: the senders have to
        // check the URL itself.
        if (outcome == Outcome::emptyUrl) result.url = QString();
        if (outcome == Outcome::fails) result.error = QStringLiteral("gave up after the retries");
        co_return result;
    }
};

// A cover made of a red frame, or none.
class FakeThumbnailer : public VideoThumbnailer {
public:
    // Set to false to play a video from which no frame can be taken. The request is noted in asked
    // either way.
    bool makes = true;
    QStringList asked;

    QCoro::Task<std::optional<QString>> thumbnail(QString videoPath) override {
        asked.append(videoPath);
        if (!makes) co_return std::nullopt;
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(Qt::red);
        // Goes through the real writeCover, so the cover is an actual image file on disk that the
        // send can upload.
        co_return writeCover(frame);
    }
};

// Media sends over the fake upload and thumbnail.
class FakeUploadTest : public UploadSendTest {
protected:
    void SetUp() override {
        UploadSendTest::SetUp();
        if (HasFatalFailure()) return;
        // Both are installed as plain pointers to members of this fixture, so TearDown has to take
        // them out while the members still exist.
        FileUploader::install(&uploader_);
        VideoThumbnailer::install(&thumbnailer_);
        video_ = writeTestFile(dir_.path(), QStringLiteral("clip.mp4"), QByteArray(1000, 'v'));
    }
    void TearDown() override {
        // Work still queued may call the fakes, so it is finished before they are taken out.
        drainEvents();
        FileUploader::install(nullptr);
        VideoThumbnailer::install(nullptr);
        UploadSendTest::TearDown();
    }

    FakeUploader uploader_;
    FakeThumbnailer thumbnailer_;
    QString video_;
};

TEST_F(FakeUploadTest, AVideoUploadsTo90AndItsThumbnailTo100) {
    ChatNotifier* c = chat();
    watchProgress(c);
    auto sending = c->sendVideoMessage(video_);
    // The bubble is there before the task is run to its end. It names the local path so that alice
    // can see her video during the upload; the sent payload must not.
    const ChatMessage shown = c->state().messages.last();
    EXPECT_TRUE(isTempMessageId(shown.msgId()));
    EXPECT_EQ(shown.customData(), (QJsonObject{{"type", "video"}, {"fileName", "clip.mp4"}, {"videoUrl", video_},
                                              {"uploading", true}}));
    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    const QString id = sent->msgId();
    EXPECT_EQ(idsOf(c->state().messages), QStringList{id});
    EXPECT_EQ(thumbnailer_.asked, QStringList{video_});
    ASSERT_EQ(uploader_.calls.size(), 2);
    EXPECT_EQ(uploader_.calls[0], QStringLiteral("video:clip.mp4"));
    EXPECT_TRUE(uploader_.calls[1].startsWith(QStringLiteral("image:"))) << uploader_.calls[1].toStdString();

    // The video's steps 0, 50 and 100 count for nine tenths and give 0, 45 and 90. The cover's
    // steps fill the last tenth: 90, 95 and 100, where the repeated 90 is no change and so is not
    // recorded. Before them come 0 under the temporary id and -1 once the placeholder is placed.
    const QList<QPair<QString, int>> expected{{shown.msgId(), 0}, {id, -1}, {id, 0},  {id, 45},
                                              {id, 90},          {id, 95},  {id, 100}};
    EXPECT_EQ(seen_, expected);
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(id));
    EXPECT_TRUE(ChatNotifier::locallyInitiatedMsgIds().contains(id));
    // The sender plays it from the cache, which keeps one copy of it.
    ASSERT_TRUE(c->state().downloadedVideoPaths.contains(id));
    EXPECT_TRUE(QFileInfo(c->state().downloadedVideoPaths.value(id)).isFile());
    // One cached file and no more: the copy made for the local file and the one for the uploaded
    // address must not both stay.
    EXPECT_EQ(cachedFiles(QStringLiteral("videos")), QStringList{c->state().downloadedVideoPaths.value(id)});
    EXPECT_EQ(c->state().messages.first().localCustomData(), QStringLiteral(R"({"localFilePath":")") + video_ + "\"}");

    const QList<SdkMessage> seen = bobSees();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().customElem->desc, QStringLiteral("[视频]"));
    const QJsonObject payload = payloadOf(seen.first());
    EXPECT_EQ(payload.value("videoUrl").toString(), QStringLiteral("https://cdn.test/clip.mp4"));
    // The cover's file name is made up during the send, so the expected address takes it from the
    // recorded call: all that follows the first colon.
    EXPECT_EQ(payload.value("videoCoverUrl").toString(),
              QStringLiteral("https://cdn.test/") + uploader_.calls[1].section(QLatin1Char(':'), 1));
    EXPECT_EQ(payload.value("fileSize").toInteger(), 1000);
    // The default -1 tells a missing duration from one of 0; the key has to be there.
    EXPECT_EQ(payload.value("videoDuration").toInt(-1), 0);
    EXPECT_FALSE(payload.value("uploading").toBool(true));
}

// The service refuses to change the placeholder to name the uploaded video:
// no copy is kept for that address, and the failed message, which names the
// local file, still finds the one made before.
TEST_F(FakeUploadTest, AVideoWhosePlaceholderIsNotChangedKeepsNoCopyForItsAddress) {
    // The upload itself succeeds here. It is the later change of the placeholder that fails, and
    // that alone has to turn the message into a failed one.
    failOp(*core_, QStringLiteral("message.modify"), SDK_ERR_FAILED, QStringLiteral("down"));
    ChatNotifier* c = chat();
    EXPECT_FALSE(run(c->sendVideoMessage(video_)));
    const ChatMessage shown = c->state().messages.last();
    EXPECT_EQ(shown.status(), 3);
    // The message shown must fall back to the local path; with the uploaded address it would look
    // for a cached copy that was not kept.
    EXPECT_EQ(shown.videoUrl(), video_);
    // Looks the copy up by the key of the failed message. That it is found, and is the single file
    // cached for this message, shows that the cache and the message still agree.
    const std::optional<QString> kept = MediaStorageService::getVideoPath(mediaKeyOf(shown), shown.timestamp());
    ASSERT_TRUE(kept);
    EXPECT_EQ(cachedFiles(QStringLiteral("videos"), shown.msgId()), QStringList{*kept});
    EXPECT_EQ(c->state().downloadedVideoPaths.value(shown.msgId()), *kept);
}

TEST_F(FakeUploadTest, AVideoWithoutACoverIsStillSent) {
    const QString givenCover = dir_.filePath(QStringLiteral("given.jpg"));
    QImage(4, 4, QImage::Format_RGB32).save(givenCover);
    struct Case {
        const char* name;
        std::optional<QString> cover;
        bool thumbnailMade;
        QList<FakeUploader::Outcome> outcomes;
        QString coverUrl;
        int lastProgress;
    };
    using O = FakeUploader::Outcome;
    // A cover is optional, so each case ends in a sent message. Without a thumbnail there is no
    // second upload and the progress stops at the video's 90. A cover upload that fails has
    // reported its steps before failing, so that progress still reaches 100.
    const QList<Case> cases{
        {"given cover", givenCover, true, {}, QStringLiteral("https://cdn.test/given.jpg"), 100},
        {"no thumbnail", std::nullopt, false, {}, QString(), 90},
        {"cover upload fails", std::nullopt, true, {O::url, O::fails}, QString(), 100},
        {"cover without URL", std::nullopt, true, {O::url, O::emptyUrl}, QString(), 100},
    };
    ChatNotifier* c = chat();
    watchProgress(c);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        thumbnailer_.makes = t.thumbnailMade;
        thumbnailer_.asked.clear();
        uploader_.outcomes = t.outcomes;
        const std::optional<ChatMessage> sent = run(c->sendVideoMessage(video_, t.cover));
        ASSERT_TRUE(sent);
        // A given cover takes precedence: the thumbnailer is asked exactly when none was passed,
        // even though it could make one in the first case.
        EXPECT_EQ(thumbnailer_.asked.isEmpty(), t.cover.has_value());
        const QList<SdkMessage> seen = bobSees();
        ASSERT_FALSE(seen.isEmpty());
        ASSERT_EQ(seen.first().msgID, sent->msgId());
        const QJsonObject payload = payloadOf(seen.first());
        // The key has to be present and empty when there is no cover; the default "missing" would
        // fail the comparison.
        EXPECT_EQ(payload.value("videoCoverUrl").toString(QStringLiteral("missing")), t.coverUrl);
        EXPECT_EQ(payload.value("videoUrl").toString(), QStringLiteral("https://cdn.test/clip.mp4"));
        EXPECT_EQ(progress_->state().value(sent->msgId()), t.lastProgress);
    }
}

TEST_F(FakeUploadTest, AnUploadThatFailsOrGivesNoUrlMarksThePlaceholderFailed) {
    using O = FakeUploader::Outcome;
    ChatNotifier* c = chat();
    // Runs four sends in one chat, file and video with each of the two outcomes. The failed
    // bubbles pile up, so each round looks at the last message in alice's list and the first in
    // bob's.
    for (const bool isVideo : {false, true}) {
        for (const O outcome : {O::fails, O::emptyUrl}) {
            SCOPED_TRACE(std::string(isVideo ? "video " : "file ") + (outcome == O::fails ? "fails" : "no URL"));
            // The single entry goes to the first upload, which for a video is the video itself. A
            // cover that fails would not fail the message.
            uploader_.outcomes = {outcome};
            auto sending = isVideo ? c->sendVideoMessage(video_)
                                         : c->sendFileMessage(QStringLiteral("clip.mp4"), video_, 1000);
            EXPECT_FALSE(run(std::move(sending)));
            const ChatMessage shown = c->state().messages.last();
            EXPECT_FALSE(isTempMessageId(shown.msgId()));
            EXPECT_EQ(shown.status(), 3);
            EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(shown.msgId()));
            EXPECT_TRUE(ChatNotifier::interruptedHandled().contains(shown.msgId()));
            EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());
            const auto own = run(alice_->messages().findMessages({shown.msgId()}));
            ASSERT_TRUE(own.hasData() && !own.data->isEmpty());
            EXPECT_EQ(own.data->first().localCustomInt, -999999);
            const QList<SdkMessage> seen = bobSees();
            ASSERT_FALSE(seen.isEmpty());
            EXPECT_EQ(seen.first().msgID, shown.msgId());
            EXPECT_TRUE(payloadOf(seen.first()).value("failed").toBool());
        }
    }
}

TEST_F(FakeUploadTest, RichTextKeepsAnImageWithoutUrlAndSendsImagesAlone) {
    using Kind = RichTextInputPiece::Kind;
    // The first image gets no URL and the second a normal one, since the list is empty by then. An
    // empty URL costs one piece its location, whereas an upload that fails makes the whole message
    // fail.
    uploader_.outcomes = {FakeUploader::Outcome::emptyUrl};
    ChatNotifier* c = chat();
    const QString second = dir_.filePath(QStringLiteral("b.png"));
    // Just a second file under another name. Its bytes are no image, which the send does not mind.
    QFile::copy(path_, second);
    const std::optional<ChatMessage> sent =
        run(c->sendRichTextMessage({{Kind::image, path_}, {Kind::image, second}}, {}, std::nullopt));
    ASSERT_TRUE(sent);
    // The pictures go up one after the other in the order of the pieces, which is how the scripted
    // outcome meets the first of them.
    EXPECT_EQ(uploader_.calls, (QStringList{QStringLiteral("generic:r.txt"), QStringLiteral("generic:b.png")}));
    const QList<SdkMessage> seen = bobSees();
    ASSERT_EQ(seen.size(), 1);
    const QJsonArray pieces = payloadOf(seen.first()).value("pieces").toArray();
    ASSERT_EQ(pieces.size(), 2);
    // Kept without a location: never as a path of alice's device.
    EXPECT_EQ(pieces[0].toObject().value("imageUrl").toString(), QString());
    EXPECT_EQ(pieces[1].toObject().value("imageUrl").toString(), QStringLiteral("https://cdn.test/b.png"));
}

TEST_F(FakeUploadTest, NothingThePeersOrTheServiceReceiveNamesALocalPath) {
    using Kind = RichTextInputPiece::Kind;
    using Outcome = FakeUploader::Outcome;
    const QString image = dir_.filePath(QStringLiteral("pic.png"));
    QImage(5, 5, QImage::Format_RGB32).save(image);
    // The temporary directory may be reached through a symbolic link, so its path can be written
    // in two ways. Both are looked for, as a sender may have resolved the link.
    const QString local = QDir(dir_.path()).canonicalPath();
    struct Case {
        const char* name;
        QList<Outcome> outcomes;
        std::function<QCoro::Task<std::optional<ChatMessage>>(ChatNotifier*)> send;
    };
    // Covers success and failure of each kind that has an upload, because the payload that marks a
    // message failed is built separately from the final one and could name a path on its own.
    const QList<Case> cases{
        {"file", {}, [&](ChatNotifier* c) { return c->sendFileMessage(QStringLiteral("r.txt"), path_, 4096); }},
        {"file, upload stops", {Outcome::fails},
         [&](ChatNotifier* c) { return c->sendFileMessage(QStringLiteral("r.txt"), path_, 4096); }},
        {"video", {}, [&](ChatNotifier* c) { return c->sendVideoMessage(video_); }},
        {"video, upload stops", {Outcome::fails}, [&](ChatNotifier* c) { return c->sendVideoMessage(video_); }},
        {"rich text", {},
         [&](ChatNotifier* c) {
             return c->sendRichTextMessage({{Kind::text, QStringLiteral("a")}, {Kind::image, image}}, {}, std::nullopt);
         }},
        {"rich text, no URL", {Outcome::emptyUrl},
         [&](ChatNotifier* c) {
             return c->sendRichTextMessage({{Kind::image, image}, {Kind::image, path_}}, {}, std::nullopt);
         }},
        {"rich text, upload stops", {Outcome::fails},
         [&](ChatNotifier* c) {
             return c->sendRichTextMessage({{Kind::image, image}, {Kind::text, QStringLiteral("b")}}, {}, std::nullopt);
         }},
        {"image", {}, [&](ChatNotifier* c) { return c->sendImageMessage(image, std::nullopt); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Tapped anew for each case, so that a path found below belongs to the case named in the
        // trace.
        auto sends = tapOp(*core_, QStringLiteral("message.send"));
        auto modifies = tapOp(*core_, QStringLiteral("message.modify"));
        uploader_.outcomes = t.outcomes;
        ChatNotifier* c = chat();
        run(t.send(c));
        drainEvents();
        // Without a recorded send the loop below would have nothing to check and the case would
        // pass for no reason.
        ASSERT_FALSE(sends->calls.isEmpty());
        for (const QJsonObject& args : sends->calls + modifies->calls) {
            const QByteArray text = QJsonDocument(args).toJson(QJsonDocument::Compact);
            EXPECT_FALSE(text.contains(dir_.path().toUtf8()) || text.contains(local.toUtf8())) << text.toStdString();
        }
        // What the service keeps of every message of the chat.
        for (const SdkMessage& m : bobSees()) {
            // Checks the whole stored message, not just its custom data, so that a path in the
            // description or another field is found as well.
            const QByteArray kept = QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact);
            EXPECT_FALSE(kept.contains(dir_.path().toUtf8()) || kept.contains(local.toUtf8())) << kept.toStdString();
        }
    }
}

TEST(VideoCoverTest, ACoverIsAPrivateJpegOfAtMost300Pixels) {
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    const std::optional<QString> first = VideoThumbnailer::writeCover(frame);
    const std::optional<QString> second = VideoThumbnailer::writeCover(frame);
    ASSERT_TRUE(first && second);
    // Two covers of the same frame get two files, so a later one cannot overwrite a cover that is
    // still being uploaded.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->endsWith(QStringLiteral(".jpg")));
    const QImage cover(*first, "JPG");
    // The longer side is cut to 300 and the other follows: 480 * 300 / 640 = 225. Naming the
    // format makes the load fail, with an empty size, if the file is no JPEG.
    EXPECT_EQ(cover.size(), QSize(300, 225));
    EXPECT_FALSE(VideoThumbnailer::writeCover(QImage()));
    // writeCover leaves its files to the caller, so the test deletes them.
    QFile::remove(*first);
    QFile::remove(*second);

    // Without a readable video the player gives no frame, and no cover.
    QTemporaryDir dir;
    // A file that exists but holds no video is a case of its own next to the missing one: the
    // player can open it and still has no frame to give.
    const QString notAVideo = writeTestFile(dir.path(), QStringLiteral("notes.mp4"), "plain text, no frames");
    EXPECT_FALSE(run(VideoThumbnailer::instance().thumbnail(dir.filePath(QStringLiteral("missing.mp4")))));
    EXPECT_FALSE(run(VideoThumbnailer::instance().thumbnail(notAVideo)));
    // The player leaves through the event loop; it goes before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ChatSendingTest, AnImageShowsNoQuoteUntilTheSentMessageCarriesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    ChatNotifier* c = chat();
    const QuoteMessage quote{QStringLiteral("q1"), QStringLiteral("look"), QStringLiteral("Bob"), 1, false};
    auto sending = c->sendImageMessage(path, quote);
    const ChatMessage shown = c->state().messages.last();
    EXPECT_TRUE(shown.msgId().startsWith(QStringLiteral("temp_img_")));
    EXPECT_EQ(shown.type(), 3);
    EXPECT_EQ(shown.status(), 1);
    EXPECT_EQ(shown.imageUrl(), path);
    // The quote is left out of the temporary bubble although it was passed in; it first appears on
    // the message that the service returned.
    EXPECT_FALSE(shown.quoteMessage());

    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    ASSERT_TRUE(sent->quoteMessage());
    EXPECT_EQ(sent->quoteMessage()->messageID, QStringLiteral("q1"));
    EXPECT_EQ(sent->quoteMessage()->text, QStringLiteral("look"));

    // A missing file fails under its temporary id.
    EXPECT_FALSE(run(c->sendImageMessage(dir.filePath(QStringLiteral("gone.png")))));
    // The failed bubble comes after the sent one and keeps its temporary id, as no message was
    // placed at the service for it.
    EXPECT_TRUE(c->state().messages.last().msgId().startsWith(QStringLiteral("temp_img_")));
    EXPECT_EQ(c->state().messages.last().status(), 3);
}

QList<RichTextInputPiece> richInput(const QString& firstText, const QString& image, const QString& lastText,
                                    const QString& secondImage) {
    using Kind = RichTextInputPiece::Kind;
    // Text and images take turns, so a piece that is dropped or moved changes the order seen by
    // the test.
    return {{Kind::text, firstText}, {Kind::image, image}, {Kind::text, lastText}, {Kind::image, secondImage}};
}

TEST_F(UploadSendTest, RichTextSendsItsCleanedPiecesWithTheUploadedImages) {
    serveUploads();
    const QString gone = dir_.filePath(QStringLiteral("gone.png"));  // deleted before its upload
    ChatNotifier* c = chat();
    // Four pieces go in and three come out. The spaces and the no-break space around "word" are
    // trimmed, the text holding just a zero-width space is dropped, and the missing image stays as
    // a piece with an empty URL instead of failing the message.
    auto sending = c->sendRichTextMessage(
        richInput(QStringLiteral("  word") + QChar(0x00A0), path_, QString(QChar(0x200B)), gone), {}, std::nullopt);
    const std::optional<ChatMessage> sent = run(std::move(sending));
    ASSERT_TRUE(sent);
    EXPECT_EQ(idsOf(c->state().messages), QStringList{sent->msgId()});
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(sent->msgId()));

    const QList<SdkMessage> seen = bobSees();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().customElem->desc, QStringLiteral("[混合消息]"));
    const QJsonObject payload = payloadOf(seen.first());
    EXPECT_EQ(payload.value("type").toString(), QStringLiteral("richText"));
    // Both keys are left out altogether: the pending mark goes with the final form, and an empty
    // list of mentions is not sent.
    EXPECT_FALSE(payload.contains("pending"));
    EXPECT_FALSE(payload.contains("atUserList"));
    const QJsonArray pieces = payload.value("pieces").toArray();
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].toObject(), (QJsonObject{{"type", "text"}, {"text", "word"}}));
    EXPECT_EQ(pieces[1].toObject(), (QJsonObject{{"type", "image"}, {"imageUrl", QString(api_.origin() + QStringLiteral("/objects/r.txt"))}}));
    EXPECT_EQ(pieces[2].toObject(), (QJsonObject{{"type", "image"}, {"imageUrl", ""}}));
}

TEST_F(UploadSendTest, RichTextWhoseImageUploadFailsStaysPendingAndFailedForThePeer) {
    ChatNotifier* c = chat();
    using Kind = RichTextInputPiece::Kind;
    // Space, zero-width space and no-break space: nothing is left after cleaning, so the send is
    // refused before any bubble is made.
    const QString blank = QStringLiteral(" ") + QChar(0x200B) + QChar(0x00A0);
    EXPECT_FALSE(run(c->sendRichTextMessage({{Kind::text, blank}}, {}, std::nullopt)));
    EXPECT_TRUE(c->state().messages.isEmpty());

    // The file server answers without an upload URL.
    EXPECT_FALSE(run(c->sendRichTextMessage({{Kind::image, path_}, {Kind::image, path_}}, {}, std::nullopt)));
    // One bubble, that of the second send; the blank text added none.
    ASSERT_EQ(c->state().messages.size(), 1);
    EXPECT_EQ(c->state().messages.first().status(), 3);
    const QList<SdkMessage> seen = bobSees();
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject payload = payloadOf(seen.first());
    EXPECT_TRUE(payload.value("pending").toBool());
    EXPECT_TRUE(payload.value("failed").toBool());
    // Both images stay in the failed payload, so the message keeps its shape although neither was
    // uploaded.
    EXPECT_EQ(payload.value("pieces").toArray().size(), 2);
}

TEST_F(ChatSendingTest, MarkingATemporaryPlaceholderFailedStaysOnThisDevice) {
    auto modifies = recordOps({QStringLiteral("message.modify")});
    ChatNotifier* c = chat();
    const QString tempID = nextTempMessageId(TempMessageKind::file);
    // Puts a bubble with status 1 straight into the state, as if a send had just begun, with an id
    // that the service does not know.
    c->setState(c->state().copyWith({.messages = QList<ChatMessage>{ChatMessage(ChatMessageFields{
                                         .msgId = tempID, .conversationID = kBob, .type = 2, .isSelf = true, .status = 1})}}));
    // Listed as running, so that the check below shows the mark taking it out and not an entry
    // that was missing all along.
    ChatNotifier::activeCosUploads().insert(tempID);

    run(c->markMessageCosUploadFailed(tempID));
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(tempID));
    EXPECT_TRUE(ChatNotifier::interruptedHandled().contains(tempID));
    // A change sent in the background would be recorded late, so the queue is emptied before the
    // log is expected to be empty. The service has no message under a temporary id that could be
    // changed.
    drainEvents();
    EXPECT_TRUE(modifies->isEmpty());
}

TEST_F(ChatSendingTest, MarkingASentPlaceholderFailedReachesThePeer) {
    const QJsonObject payload{{"type", "file"}, {"fileName", "r.txt"}, {"fileSize", 3},
                              {"fileUrl", "/home/alice/r.txt"}, {"uploading", true}};
    // Sent through MessageManager directly, which leaves the message placed with no upload
    // running: the state in which an upload would break off.
    const CustomMessageSendResult placed =
        run(MessageManager::sendCustomMessage(payload, QStringLiteral("r.txt"), {}, QStringLiteral("bob"),
                                              QStringLiteral("Alice"), QStringLiteral("Alice")));
    ASSERT_EQ(placed.code, 0);
    ASSERT_TRUE(placed.message);
    const QString id = placed.message->msgId();
    const QString localData = QStringLiteral(R"({"localFilePath":"/home/alice/r.txt"})");
    ChatNotifier* c = chat();
    // The local data is put into the shown message alone. Finding it in the SDK's record below
    // means that the mark wrote it there.
    c->setState(c->state().copyWith(
        {.messages = QList<ChatMessage>{placed.message->copyWith({.localCustomData = localData, .status = 1})}}));
    ChatNotifier::activeCosUploads().insert(id);
    const PendingFileUpload pending{id, kBob, QStringLiteral("r.txt"), QStringLiteral("/home/alice/r.txt"), 3, 1};
    // Saved as a running upload would save it. The mark has to remove it, or the upload would
    // still count as pending after it was given up.
    ASSERT_TRUE(UserStorage::instance().savePendingFileUpload(pending.toJson().toJsonObject()));

    run(c->markMessageCosUploadFailed(id));
    EXPECT_EQ(c->state().messages.first().status(), 3);
    EXPECT_FALSE(ChatNotifier::activeCosUploads().contains(id));
    EXPECT_TRUE(UserStorage::instance().getPendingFileUploads().isEmpty());
    const auto own = run(alice_->messages().findMessages({id}));
    ASSERT_TRUE(own.hasData() && !own.data->isEmpty());
    EXPECT_EQ(own.data->first().localCustomInt, -999999);
    EXPECT_EQ(own.data->first().localCustomData, localData);

    const auto seen = run(bob_->messages().getHistoryMessageList(5, SDK_GET_CLOUD_OLDER_MSG, QStringLiteral("alice"), {}));
    ASSERT_TRUE(seen.hasData() && !seen.data->isEmpty());
    EXPECT_EQ(seen.data->first().msgID, id);
    EXPECT_TRUE(payloadOf(seen.data->first()).value("failed").toBool());
}

}  // namespace
}  // namespace velora::test
