// A peer who replaces a face over and over holds back no other picture: a
// group's owner sets twelve faces one after the other, a friend twelve
// avatars, each on a host of its own that trickles (a download wanted runs
// until its time is out); the list shows each new face and lets the one
// before go, so another group's, another friend's new face is asked of its
// host at once, in the conversation list and in the contacts list alike.
// Nor does a rich text of many trickling pictures in the open chat, however
// many of them are in view.
#include "e2e_fixture.h"
#include "hostile_media_server.h"
#include "test_images.h"

#include "app/contacts_column/contacts_list_model.h"
#include "app/contacts_column/desktop_contacts_page.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "shared/media/media_limits.h"
#include "shared/widgets/network_image_cache.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora::test {
namespace {

class ReplacedFacesE2E : public ClientE2ETest {
protected:
    // How many faces the peer sets one after the other: three times the
    // downloads that run at once.
    static constexpr int kChanges = 3 * NetworkImageCache::kMaxRunningDownloads;
    // How long the other face may wait to be asked of its host: the time
    // a replaced download is kept in case its face comes back, and a busy
    // machine's slack; a fraction of the time a download wanted runs.
    static constexpr std::chrono::milliseconds kNextFaceBound = kMaxPictureFetchTime / 4;
    static_assert(kNextFaceBound > 4 * NetworkImageCache::kLetGoAfter);

    void SetUp() override {
        ClientE2ETest::SetUp();
        for (int i = 0; i <= kChanges; ++i)
            hosts.push_back(std::make_unique<TricklingMediaServer>(16, std::chrono::milliseconds(20), loopbackHost(i)));
    }

    QString face(int i) const { return hosts[size_t(i)]->url(QStringLiteral("/face.jpg")); }

    // Connections still open to the hosts of the replaced faces.
    int openToReplaced() const {
        int open = 0;
        for (int i = 0; i < kChanges - 1; ++i) open += hosts[size_t(i)]->openConnections();
        return open;
    }

    // The peer sets kChanges faces (`setReplaced`) one after the other,
    // each once the list shows the one before (`shown`), then the other's
    // new face (`setOther`): it is asked of its host at once, and the
    // replaced faces are let go.
    void replaceThenSetTheOther(const std::function<void(const QString&)>& setReplaced,
                                const std::function<QString()>& shown,
                                const std::function<void(const QString&)>& setOther, const QString& shot) {
        for (int i = 0; i < kChanges; ++i) {
            ASSERT_NO_FATAL_FAILURE(setReplaced(face(i)));
            ASSERT_TRUE(waitUntil([&] { return shown() == face(i); }, kStepMs)) << "face " << i;
            awaitQueuedCalls();  // the row drawn with it
        }
        snapshot(shot);
        QElapsedTimer since;
        since.start();
        ASSERT_NO_FATAL_FAILURE(setOther(face(kChanges)));
        const TricklingMediaServer& next = *hosts.back();
        const bool asked = waitUntil([&] { return next.requests() > 0; }, int(kNextFaceBound.count()));
        std::string seen;
        for (const auto& host : hosts) seen += std::to_string(host->requests()) + " ";
        EXPECT_TRUE(asked) << "the new face was not asked for within " << kNextFaceBound.count() << " ms (asked "
                           << (asked ? since.elapsed() : -1) << " ms after it was set); requests per face: " << seen;
        // Only the last of the replaced faces still downloads.
        EXPECT_TRUE(waitUntil([&] { return openToReplaced() == 0; }, kStepMs))
            << openToReplaced() << " downloads of replaced faces still run";
        EXPECT_EQ(hosts[size_t(kChanges - 1)]->openConnections(), 1) << "the face shown is no longer fetched";
    }

    // The friend's rich text of `count` pictures of `size` (as his device
    // sends them), each at an address of its own on the first trickling
    // host, in the open chat: its content once it shows and its pictures in
    // view are asked for; null when it does not.
    RichTextContent* tricklingRichTextInTheOpenChat(const DemoChat& demo, int count, QSize size, const QString& shot) {
        TricklingMediaServer& pictures = *hosts.front();
        QStringList urls;
        for (int i = 0; i < count; ++i) urls.append(pictures.url(QStringLiteral("/p-%1.jpg").arg(i)));
        const QString id = sendCustomFromOtherDevice(richTextPictures(urls, size), demo.me).first;
        DesktopChatPage* page = id.isEmpty() ? nullptr : openFromList(demo.chat);
        EXPECT_TRUE(page) << "the chat with the rich text did not open";
        if (!page) return nullptr;
        RichTextContent* content = nullptr;
        const bool asked = waitUntil([&] {
            QWidget* row = page->messageList()->messageRow(id);
            content = row ? row->findChild<RichTextContent*>() : nullptr;
            return content && content->isVisible() && pictures.openConnections() > 0;
        }, kStepMs);
        EXPECT_TRUE(asked) << "the pictures in view were not asked for";
        if (!asked) return nullptr;
        snapshot(shot);
        return content;
    }

    // While the open chat's pictures download, the other group's owner sets
    // a face whose host answers at once: it is asked of its host within
    // kNextFaceBound and shows in the conversation list.
    void otherGroupsFaceComesAtOnce(const QString& groupID, const QString& shot) {
        const TricklingMediaServer& pictures = *hosts.front();
        otherGroupsFaceComes(groupID, newFace.url(QStringLiteral("/face.png")), [this] { return newFace.requests(); },
                             int(kNextFaceBound.count()), kStepMs, [&pictures] {
                                 return std::to_string(pictures.requests()) + " pictures asked for, " +
                                        std::to_string(pictures.openConnections()) + " still downloading";
                             }, shot);
    }

    // The face the conversation list's row of the group shows.
    QString listedFace(const QString& groupID) const {
        DesktopConversationPage* list = listPage();
        const int row = list ? list->model()->rowOf(QStringLiteral("group_") + groupID) : -1;
        if (row < 0) return {};
        return list->model()->index(row).data(DesktopConversationItem::kConversationRole).value<Conversation>().faceUrl;
    }

    void setAvatar(const QString& userID, const QString& url) {
        ASSERT_TRUE(control(QStringLiteral("/avatar"), {{QStringLiteral("userID"), userID}, {QStringLiteral("faceUrl"), url}})
                        .ok());
    }

    // The face the contacts list's row of the friend shows; none while the
    // list has no row of the friend.
    static std::optional<QString> contactFace(const DesktopContactsPage* page, const QString& userID) {
        const ContactsListModel* model = page->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (const auto c = model->contactAt(i); c && c->userID == userID) return c->faceUrl;
        return std::nullopt;
    }

    std::vector<std::unique_ptr<TricklingMediaServer>> hosts;
    KeptAliveMediaServer newFace{pngBytes(kNewFaceColour, QSize(40, 40)), loopbackHost(kChanges + 1)};
};

TEST_F(ReplacedFacesE2E, e2eAGroupsFaceReplacedTwelveTimesHoldsBackNoOtherFaceInTheConversationList) {
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    const QString replaced = QStringLiteral("31000001");
    ASSERT_NO_FATAL_FAILURE(friendsGroupWithMe(replaced, demo.me));
    const QString next = QStringLiteral("31000002");
    ASSERT_NO_FATAL_FAILURE(friendsGroupWithMe(next, demo.me));
    ASSERT_TRUE(waitUntil([&] { return listsGroup(replaced) && listsGroup(next); }, kStepMs));

    // ---- The owner sets twelve faces, then the other group's owner one.
    replaceThenSetTheOther([&](const QString& url) { setGroupFace(replaced, url); },
                           [&] { return listedFace(replaced); }, [&](const QString& url) { setGroupFace(next, url); },
                           QStringLiteral("replaced-faces-1-list"));
}

TEST_F(ReplacedFacesE2E, e2eAFriendsAvatarReplacedTwelveTimesHoldsBackNoOtherFaceInTheContactsList) {
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString replaced = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(replaced.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- A second friend, whose request I accept.
    QString next;
    ASSERT_NO_FATAL_FAILURE(newAccountOnOtherDevice(QStringLiteral("13900000079"), next));
    SdkFriendAddApplication application;
    application.userID = me;
    application.addWording = QStringLiteral("hello");
    application.addSource = QStringLiteral("AddSource_Type_Search");
    ASSERT_EQ(run(other->sdk()->friendship().addFriend(application)).code, 0);
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_EQ(run(ChatSdk::instance().friendship().acceptFriendApplication(next, SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code,
              0);

    // ---- The contacts tab lists both friends.
    DesktopContactsPage* contacts = openContactsTab();
    ASSERT_TRUE(contacts);
    ASSERT_TRUE(waitUntil([&] { return contactFace(contacts, replaced) && contactFace(contacts, next); }, kStepMs));

    // ---- The friend sets twelve avatars, then the other friend one.
    replaceThenSetTheOther([&](const QString& url) { setAvatar(replaced, url); },
                           [&] { return contactFace(contacts, replaced).value_or(QString()); },
                           [&](const QString& url) { setAvatar(next, url); },
                           QStringLiteral("replaced-faces-2-contacts"));
}

// A rich text of forty pictures, each on a host that trickles, in the open
// chat: the bubble wants only the pictures it draws in view, fewer than the
// downloads that run at once, so another group's new face is asked of its
// host at once, and no download of a picture out of view runs.
TEST_F(ReplacedFacesE2E, e2eARichTextOfFortyTricklingPicturesInTheOpenChatHoldsBackNoOtherGroupsFace) {
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    const QString next = QStringLiteral("31000003");
    ASSERT_NO_FATAL_FAILURE(friendsGroupWithMe(next, demo.me));
    ASSERT_TRUE(waitUntil([&] { return listsGroup(next); }, kStepMs));

    // ---- The friend's rich text, its pictures on one trickling host; the chat opened.
    RichTextContent* content =
        tricklingRichTextInTheOpenChat(demo, 40, QSize(64, 64), QStringLiteral("replaced-faces-3-rich-text"));
    ASSERT_TRUE(content);

    // ---- The other group's owner sets its face: asked of its host at once.
    ASSERT_NO_FATAL_FAILURE(otherGroupsFaceComesAtOnce(next, QStringLiteral("replaced-faces-4-rich-text-face")));
    // A picture in view a moment as the chat opened is let go kLetGoAfter later.
    const TricklingMediaServer& pictures = *hosts.front();
    EXPECT_TRUE(waitUntil([&] { return pictures.openConnections() == content->wantedPieces().size(); }, kStepMs))
        << pictures.openConnections() << " pictures downloading, " << content->wantedPieces().size() << " in view";
    EXPECT_LT(pictures.openConnections(), NetworkImageCache::kMaxRunningDownloads);
}

// A rich text of nineteen flat pictures (100 : 1, each drawn in a 200 × 2
// box), each on a host that trickles, in the open chat: the bubble wants
// every one of them at once, far more than the downloads that run at once,
// and still another group's new face is asked of its host at once and
// shows, the pictures' downloads going on meanwhile; then the pictures take
// every place again, beside the one that gave its place up.
TEST_F(ReplacedFacesE2E, e2eARichTextOfNineteenFlatTricklingPicturesAllInViewHoldsBackNoOtherGroupsFace) {
    constexpr int kPictures = 19;
    static_assert(kPictures > 2 * NetworkImageCache::kMaxRunningDownloads);
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    const QString next = QStringLiteral("31000004");
    ASSERT_NO_FATAL_FAILURE(friendsGroupWithMe(next, demo.me));
    ASSERT_TRUE(waitUntil([&] { return listsGroup(next); }, kStepMs));

    // ---- The friend's rich text of flat pictures; the chat opened shows them all.
    RichTextContent* content =
        tricklingRichTextInTheOpenChat(demo, kPictures, QSize(100, 1), QStringLiteral("replaced-faces-5-flat-rich-text"));
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return content->wantedPieces().size() == kPictures; }, kStepMs))
        << content->wantedPieces().size() << " of the " << kPictures << " pictures wanted";
    const TricklingMediaServer& pictures = *hosts.front();
    ASSERT_TRUE(waitUntil([&] { return pictures.openConnections() == NetworkImageCache::kMaxRunningDownloads; },
                          kStepMs))
        << pictures.openConnections() << " pictures downloading";

    // ---- The other group's owner sets its face: asked of its host at once, and shown.
    ASSERT_NO_FATAL_FAILURE(otherGroupsFaceComesAtOnce(next, QStringLiteral("replaced-faces-6-flat-face")));
    // A connection is counted as it is taken, its request once its head was read.
    EXPECT_TRUE(waitUntil([&] {
        return pictures.openConnections() == NetworkImageCache::kMaxRunningDownloads + 1 &&
               pictures.requests() >= NetworkImageCache::kMaxRunningDownloads + 1;
    }, kStepMs)) << pictures.openConnections() << " pictures downloading once the face showed";
    EXPECT_EQ(pictures.requests(), NetworkImageCache::kMaxRunningDownloads + 1) << "a picture's download was started again";
}

}  // namespace
}  // namespace velora::test
