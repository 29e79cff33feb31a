/*
 * Drives the main window's loadMoreMedia handler from stored chat messages through to an open
 * preview window. An in-process ChatCore holds the conversation, alice's ChatSdk fills it and is
 * installed as the SDK the code under test uses, and the result is read from a recording page that
 * the preview window obtains through a registered factory. Time is virtual, so message times are
 * exact to the second and can serve as search bounds. The tests open the preview themselves,
 * because one of them checks what happens without it.
 */
#include "window_fixture.h"

#include "app/windows/main_window_methods.h"
#include "app/windows/media_preview_app.h"
#include "shared/services/media_preview_page.h"
#include "chat_core_harness.h"
#include "im/im_managers/im_sdk.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "test_util.h"

#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

namespace velora::test {
namespace {

// Given to both the core and alice's SDK, which have to agree on it.
constexpr qint64 kAppID = 1400000001;

// A media-preview page that records what its window asks of it.
class RecordingPage : public QWidget, public MediaPreviewPageHandle {
public:
    void updateMedia(const MediaPreviewArgs& args) override { updates.append(args.mediaList); }
    void prependMedia(const QVariantList& list) override { prepended.append(list); }
    void releaseVideo() override { ++released; }
    QList<QVariantList> updates;
    QList<QVariantList> prepended;
    int released = 0;
};

// The pointer is static and outlives a test, but as a QPointer it turns null once its page is
// deleted. That lets the tests tell "no page" from a page left by an earlier test.
QPointer<RecordingPage>& lastPage() {
    static QPointer<RecordingPage> page;
    return page;
}

// Alice (signed in, the stored user) has sent Bob a text and two images,
// ten seconds apart; the preview window is open with a recording page.
class LoadMoreMediaTest : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        clearLocalChatStores();
        core = openTestCore(kAppID, QByteArrayLiteral("test-secret-0123456789abcdef"));
        ASSERT_TRUE(core);
        devserver::UserStore users(*core);
        for (const char* id : {"alice", "bob"})
            ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(id), QString(), {}, 0, {}}));
        ASSERT_TRUE(devserver::FriendStore(*core).makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
        if (!UserStorage::instance().isInitialized()) UserStorage::instance().init();
        ASSERT_TRUE(UserStorage::instance().saveLoginInfo(
            LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}));
        devserver::ChatCore* c = core.get();
        // The transport factory captures a bare pointer to the core, so the core has to outlive
        // this SDK.
        alice = std::make_unique<ChatSdk>(
            [c]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*c); });
        ASSERT_EQ(run(alice->base().initSdk(kAppID, SDK_LOG_NONE, nullptr)).code, 0);
        ASSERT_EQ(run(alice->base().login(QStringLiteral("alice"), core->issueUserSig(QStringLiteral("alice"), 86400)))
                      .code,
                  0);
        setImSdkForTests(alice.get());

        send(run(alice->messages().createTextMessage(QStringLiteral("hello"))));
        // The clock starts at second 1700000000 and the text goes out before the first step, so
        // these steps give imageTimes 1700000010 and 1700000020. The ids are collected in sending
        // order, oldest first, which is the order the tests expect back.
        for (int i = 0; i < 2; ++i) {
            clock->advance(std::chrono::seconds(10));
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            QImage image(20, 10, QImage::Format_RGB32);
            image.fill(Qt::blue);
            ASSERT_TRUE(image.save(path));
            imageIds.append(send(run(alice->messages().createImageMessage(path))));
            imageTimes.append(clock->nowMs() / 1000);
        }
        // Leaves the second image ten seconds in the past, so no image shares its second with a
        // later search.
        clock->advance(std::chrono::seconds(10));

        registerMediaPreviewPage([](const MediaPreviewArgs&) {
            auto* page = new RecordingPage;
            lastPage() = page;
            return page;
        });
        handler = mainWindowMethodHandler(container);
    }
    // The global page factory and SDK pointer are cleared first, and pending events run while
    // alice and the core still exist. Then alice goes before the core her transport points to, and
    // the second drain handles whatever their destruction queued.
    void TearDown() override {
        registerMediaPreviewPage({});
        setImSdkForTests(nullptr);
        drainEvents();
        alice.reset();
        core.reset();
        drainEvents();
        UserStorage::instance().removeLoginInfo();
        WindowsFixture::TearDown();
    }

    // Uses EXPECT and an early return because gtest's ASSERT macros need a function returning
    // void. A failure yields an empty id, which later shows up as a mismatch in the id
    // comparisons.
    QString send(const SdkResult<SdkMessage>& created) {
        EXPECT_TRUE(created.hasData());
        if (!created.hasData()) return {};
        const auto sent = run(alice->messages().sendMessage(*created.data, QStringLiteral("bob"), {}));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        return sent.data ? sent.data->msgID : QString();
    }
    // Opens with no media and no conversation, so whatever the page is given to prepend comes from
    // loadMore.
    void openPreview() {
        ASSERT_TRUE(openWindow(QStringLiteral("mediaPreview"), new MediaPreviewApp({}, 0, std::nullopt, false)));
        ASSERT_TRUE(lastPage());
    }
    MethodReply loadMore(const QJsonObject& args) {
        return run(handler(MethodCall{QStringLiteral("loadMoreMedia"), args}));
    }
    // An item without a msgId becomes an empty string instead of being skipped, so the comparison
    // still notices it.
    static QStringList idsOf(const QVariantList& list) {
        QStringList ids;
        for (const QVariant& item : list) ids.append(item.toMap().value(QStringLiteral("msgId")).toString());
        return ids;
    }

    ScopedVirtualClock clock{1'700'000'000'000LL};
    QTemporaryDir dir;
    std::unique_ptr<devserver::ChatCore> core;
    std::unique_ptr<ChatSdk> alice;
    ProviderContainer container;
    MethodHandler handler;
    QStringList imageIds;
    // In seconds, the unit that beforeTimestamp and the items' timestamp use.
    QList<qint64> imageTimes;
};

TEST_F(LoadMoreMediaTest, OlderImagesReachThePreviewOldestFirst) {
    openPreview();
    ASSERT_TRUE(loadMore(QJsonObject{{"conversationID", "c2c_bob"}}).ok());
    // The answer to loadMoreMedia comes after the preview got its items.
    ASSERT_EQ(lastPage()->prepended.size(), 1);
    const QVariantList items = lastPage()->prepended.first();
    EXPECT_EQ(idsOf(items), imageIds);  // the text is left out
    const QVariantMap first = items.first().toMap();
    EXPECT_EQ(first.value("conversationID").toString(), QStringLiteral("c2c_bob"));
    EXPECT_EQ(first.value("type").toInt(), 3);
    EXPECT_EQ(first.value("timestamp").toLongLong(), imageTimes.first());
    EXPECT_FALSE(first.value("imageUrl").toString().isEmpty());
    for (const char* key : {"videoUrl", "videoCoverUrl"}) EXPECT_TRUE(first.contains(key)) << key;

    // Not newer than the given time: only the first image.
    ASSERT_TRUE(loadMore(QJsonObject{{"conversationID", "c2c_bob"}, {"beforeTimestamp", imageTimes.first()}}).ok());
    // One entry is recorded per delivery, so this size counts deliveries and not images.
    ASSERT_EQ(lastPage()->prepended.size(), 2);
    EXPECT_EQ(idsOf(lastPage()->prepended.last()), QStringList{imageIds.first()});

    // An empty conversation id: nothing searched, nothing sent.
    ASSERT_TRUE(loadMore(QJsonObject{{"conversationID", ""}}).ok());
    EXPECT_EQ(lastPage()->prepended.size(), 2);
}

TEST_F(LoadMoreMediaTest, PagesWithoutMediaAreSearchedPast) {
    // 25 custom messages without media after the images: the first page of
    // 20 holds no image or video.
    const auto sendCustom = [this](int count) {
        for (int i = 0; i < count; ++i) {
            clock->advance(std::chrono::seconds(1));
            send(run(alice->messages().createCustomMessage(QStringLiteral("{\"businessID\":\"card\"}"))));
        }
    };
    // The chat now holds 28 messages. The newest 20 are all custom; the next page has the other
    // five, both images and the text.
    sendCustom(25);
    openPreview();
    ASSERT_TRUE(loadMore(QJsonObject{{"conversationID", "c2c_bob"}, {"beforeTimestamp", clock->nowMs() / 1000}}).ok());
    ASSERT_EQ(lastPage()->prepended.size(), 1);
    EXPECT_EQ(idsOf(lastPage()->prepended.first()), imageIds);

    // Beyond five pages the search gives up and answers with nothing.
    sendCustom(100);
    // Now 125 custom messages lie in front of the images. Five pages of 20 cover the newest 100 of
    // them, so the search ends before reaching either image.
    ASSERT_TRUE(loadMore(QJsonObject{{"conversationID", "c2c_bob"}, {"beforeTimestamp", clock->nowMs() / 1000}}).ok());
    ASSERT_EQ(lastPage()->prepended.size(), 2);
    // A search that finds nothing still delivers an empty list, whereas an empty conversation id
    // delivers no list at all.
    EXPECT_TRUE(lastPage()->prepended.last().isEmpty());
}

// The call succeeds without a receiver, and the null page shows that the handler does not open a
// preview on its own.
TEST_F(LoadMoreMediaTest, WithoutAPreviewWindowNothingIsSent) {
    EXPECT_TRUE(loadMore(QJsonObject{{"conversationID", "c2c_bob"}}).ok());
    EXPECT_FALSE(lastPage());
}

}  // namespace
}  // namespace velora::test
