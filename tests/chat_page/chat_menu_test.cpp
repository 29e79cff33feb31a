/*
 * Checks which entries the message menu offers and what its handlers do for pinning, copying,
 * revoking, re-editing and voice to text. Messages are mostly built by make() from a short
 * description and handed straight to the page, after which the toast, clipboard, service record or
 * chat state is read. ChatMenuTest supplies the group and pin helpers; ChatCopyTest adds an upload
 * limit and files on disk, and ChatMenuAtOpenTest shows the window and uses real right clicks.
 * Ages count back from the shared clock, so the 120 second limit on revoking can be crossed by an
 * older message or by moving the clock. Group tests must wait for the role and group details,
 * because the menu is worked out from whatever the page knows at that moment.
 */
#include "chat_page_fixture.h"

#include "core/config/app_config.h"
#include "im/im_managers/group_manager.h"
#include "domain/chat/local_message_data.h"
#include "domain/chat/media_item.h"
#include "features/chat/presentation/pages/desktop/chat_banners.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/pages/desktop/chat_message_menu.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/clipboard_markers.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "media_cache_names.h"
#include "op_faults.h"
#include "platform/clock/clock.h"
#include "shared/media/media_storage_service.h"
#include "shared/media/upload_limit_config.h"
#include "shared/utils/toast_utils.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace velora::test {
namespace {

// The defaults describe alice's own text, 10 seconds old, so a table row names only what differs
// from that. Designated initialisers must follow the order of declaration, so moving a field here
// breaks rows such as {.status = 5, .age = 100}.
struct Msg {
    QString id = QStringLiteral("m1");
    int type = 1;
    bool mine = true;
    int status = 2;
    qint64 age = 10;  // seconds before now
    std::optional<QString> localData = std::nullopt;
    std::optional<QString> fileUrl = std::nullopt;
    std::optional<QString> fileName = std::nullopt;
    QString text = QStringLiteral("hello");
};

// Builds a message without sending or storing it, so neither the service nor the chat state knows
// its id unless a test puts it there. The age becomes a timestamp at the time of the call: with
// the clock at 1000 s, an age of 121 gives 879.
ChatMessage make(const QString& conversationID, const Msg& m) {
    ChatMessageFields f;
    f.msgId = m.id;
    f.conversationID = conversationID;
    f.type = m.type;
    f.text = m.text;
    f.senderID = m.mine ? QStringLiteral("alice") : QStringLiteral("bob");
    f.isSelf = m.mine;
    f.status = m.status;
    f.timestamp = Clock::instance().nowSecs() - m.age;
    f.localCustomData = m.localData;
    f.fileUrl = m.fileUrl;
    f.fileName = m.fileName;
    return ChatMessage(std::move(f));
}

// Keeps the menu's order, so comparing the result checks the order of the entries as well as their
// presence.
QStringList labels(const QList<MessageActionMenuItem>& items) {
    QStringList out;
    for (const MessageActionMenuItem& item : items) out.append(item.label);
    return out;
}

// A pinned list exists twice, in the service's group record and in the page's group state. The
// helpers can change the first alone or both together, which is how a page with outdated knowledge
// is set up.
class ChatMenuTest : public ChatPageTest {
protected:
    // The page of a group chat where alice has `role`, with the group and my
    // member entry loaded.
    DesktopChatPage* openGroup(const QString& groupID, int role) {
        DesktopChatPage* chat = open(addGroup(groupID, role));
        // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value;
        // callers check the pointer themselves.
        EXPECT_TRUE(chat && settled(chat));
        // A settled page may still lack these two: the last test settles one while group.getInfo
        // is on hold. Without them an owner would be offered a plain member's menu.
        EXPECT_TRUE(waitUntil([&]() {
            return container_->read(groupMembersProvider, groupID)->state().myMemberInfo.has_value() &&
                   container_->read(groupDetailProvider, groupID)->state().group.has_value();
        }));
        return chat;
    }
    // Reads the service's record, not the page's state, so it shows what was really written. The
    // group must exist, as the result of find() is dereferenced unchecked.
    QString pinnedField(const QString& groupID) {
        return devserver::GroupStore(*core_).find(groupID)->customInfo.value("pinned_message").toString();
    }
    // The pinned field on the service only, as another administrator's pin leaves it.
    void storePinnedBehindThePage(const QString& groupID, const QList<PinnedMessage>& pinned) {
        devserver::GroupStore store(*core_);
        // Works on a copy of the whole record and saves it back, so the group's other fields
        // survive the change of this one key.
        devserver::GroupRecord group = *store.find(groupID);
        group.customInfo.insert("pinned_message", PinnedMessage::listToJsonString(pinned));
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(store.saveGroup(group));
    }
    // Both the service and the page's group state.
    void pin(const QString& groupID, const QList<PinnedMessage>& pinned) {
        storePinnedBehindThePage(groupID, pinned);
        // Both sides receive the same JSON, so page and service agree until a test changes one of
        // them.
        storePinnedJson(*container_, groupID, PinnedMessage::listToJsonString(pinned));
    }
    QString toast(QWidget* w) { return ToastUtils::currentText(w); }
};

TEST_F(ChatMenuTest, OneToOneEntriesFollowStatusAgeAndKind) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    // The marker sits in the field that otherwise holds a transcript. A voice message being
    // converted therefore counts as having text and offers "隐藏" instead of "转文字".
    const QString loading = LocalMessageData{true, QString::fromUtf16(voiceTextLoadingMarker)}.toJsonString();
    const QString transcript = LocalMessageData{true, QStringLiteral("你好")}.toJsonString();
    struct Case {
        const char* name;
        Msg msg;
        QStringList expected;
    };
    // The limit for "撤回" is inclusive: 120 s still has it, 121 s does not. "重新编辑" appears on
    // recently revoked messages of either status, 5 or 6, and is gone at 121 s. A failed message
    // loses both "撤回" and "引用". A voice message is never forwarded in these rows and gains "复制"
    // only once its text field is filled.
    const QList<Case> cases{
        {"own text 120 s", {.age = 120}, {"转发", "撤回", "引用", "复制", "投诉", "删除", "多选"}},
        {"own text 121 s", {.age = 121}, {"转发", "引用", "复制", "投诉", "删除", "多选"}},
        {"own failed", {.status = 3}, {"转发", "复制", "投诉", "删除", "多选"}},
        {"own revoked 100 s", {.status = 5, .age = 100}, {"转发", "引用", "复制", "重新编辑", "投诉", "删除", "多选"}},
        {"sdk revoked 100 s", {.status = 6, .age = 100}, {"转发", "引用", "复制", "重新编辑", "投诉", "删除", "多选"}},
        {"own revoked 121 s", {.status = 5, .age = 121}, {"转发", "引用", "复制", "投诉", "删除", "多选"}},
        {"others' text", {.mine = false}, {"转发", "引用", "复制", "投诉", "删除", "多选"}},
        {"own voice", {.type = 4}, {"引用", "撤回", "投诉", "删除", "多选", "转文字"}},
        {"voice converting", {.type = 4, .mine = false, .localData = loading},
         {"引用", "复制", "投诉", "删除", "多选", "隐藏"}},
        {"voice with text", {.type = 4, .mine = false, .localData = transcript},
         {"引用", "复制", "投诉", "删除", "多选", "隐藏"}},
        {"file", {.type = 6, .mine = false, .fileUrl = "http://files/a.pdf", .fileName = "a.pdf"},
         {"转发", "引用", "复制", "另存为", "投诉", "删除", "多选"}},
    };
    for (const Case& c : cases) {
        // Puts the row's name into the failure output, since all rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(chat->getMessageMenuItems(make(QStringLiteral("c2c_bob"), c.msg))), c.expected);
    }

    // Built from the raw fields because make() has no way to set tips data. Such a notice gets no
    // menu at all, not merely a shorter one.
    ChatMessageFields tips;
    tips.msgId = QStringLiteral("t1");
    tips.type = 9;
    tips.groupTipsData = GroupTipsMessageData{};
    EXPECT_TRUE(chat->getMessageMenuItems(ChatMessage(tips)).isEmpty());
}

TEST_F(ChatMenuTest, InAGroupManagersRevokeOthersAndPinTexts) {
    struct Case {
        const char* name;
        int role;
        Msg msg;
        QStringList expected;
    };
    // The age limit binds a manager's own messages but not other people's: an admin may revoke
    // another's text after 3600 s, while the owner's own text is past it at 121 s. "置顶" needs a
    // managing role and a text, so the voice row lacks it, but a failed text keeps it.
    const QList<Case> cases{
        {"admin, another's text", SDK_GROUP_MEMBER_ROLE_ADMIN, {.mine = false, .age = 3600},
         {"转发", "撤回", "引用", "复制", "投诉", "删除", "多选", "置顶"}},
        {"member, another's text", SDK_GROUP_MEMBER_ROLE_MEMBER, {.mine = false},
         {"转发", "引用", "复制", "投诉", "删除", "多选"}},
        {"owner, own text 121 s", SDK_GROUP_MEMBER_ROLE_SUPER, {.age = 121},
         {"转发", "引用", "复制", "投诉", "删除", "多选", "置顶"}},
        {"owner, another's failed", SDK_GROUP_MEMBER_ROLE_SUPER, {.mine = false, .status = 3},
         {"转发", "复制", "投诉", "删除", "多选", "置顶"}},
        {"admin, another's voice", SDK_GROUP_MEMBER_ROLE_ADMIN, {.type = 4, .mine = false},
         {"引用", "撤回", "投诉", "删除", "多选", "转文字"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new group per row, g1 to g5, keeps the role loaded for one row from reaching the next.
        const QString groupID = QStringLiteral("g%1").arg(++n);
        DesktopChatPage* chat = openGroup(groupID, c.role);
        ASSERT_TRUE(chat);
        EXPECT_EQ(labels(chat->getMessageMenuItems(make(QStringLiteral("group_") + groupID, c.msg))), c.expected);
    }
}

TEST_F(ChatMenuTest, MultiSelectEntersSelectionWithTheMessageSelected) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    const QList<MessageActionMenuItem> items = chat->getMessageMenuItems(make(QStringLiteral("c2c_bob"), {}));
    const auto entry = std::find_if(items.begin(), items.end(),
                                    [](const MessageActionMenuItem& i) { return i.label == QStringLiteral("多选"); });
    // Fatal, because the entry is dereferenced next and end() must not be.
    ASSERT_NE(entry, items.end());
    // Runs the entry's own callback, so the wiring behind the label is tested without opening a
    // menu.
    entry->onTap();
    // The header follows the selection at the next redraw.
    ChatNotifier* state = this->chat(QStringLiteral("c2c_bob"));
    // Any change of state causes the redraw. Flipping hasMore makes the new state differ whatever
    // the value was, and does not touch the selection.
    state->setState(state->state().copyWith({.hasMore = !state->state().hasMore}));
    auto* title = chat->findChild<QLabel*>(QStringLiteral("chatSelectionTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisibleTo(chat));
    EXPECT_EQ(title->text(), QStringLiteral("已选 1 条"));
}

TEST_F(ChatMenuTest, PinnedTextsAreCutAroundTheMiddleWithoutSplittingPairs) {
    const QString twenty = QStringLiteral("abcdefghij0123456789");
    // Twenty characters are the longest text kept whole. One more, 21, is cut to the first ten,
    // three dots and the last ten, which drops the "0" in the middle.
    EXPECT_EQ(pinnedPreviewText(twenty), twenty);
    EXPECT_EQ(pinnedPreviewText(twenty + QStringLiteral("X")), QStringLiteral("abcdefghij...123456789X"));
    // An emoji across either cut is left out rather than split.
    const QString emoji = QString::fromUtf8("😀");
    // Each emoji takes two UTF-16 units, so the text has 9 + 2 + 3 + 2 + 9 = 25. The head ends at
    // unit 10 and the tail starts at unit 15, both inside a pair. The halves are dropped, leaving
    // nine characters on each side instead of ten.
    const QString text = QStringLiteral("abcdefghi") + emoji + QStringLiteral("XYZ") + emoji + QStringLiteral("123456789");
    EXPECT_EQ(pinnedPreviewText(text), QStringLiteral("abcdefghi...123456789"));
}

TEST_F(ChatMenuTest, PinWritesTheFreshListAndRefusesTheSixth) {
    const QString groupID = QStringLiteral("g1");
    DesktopChatPage* chat = openGroup(groupID, SDK_GROUP_MEMBER_ROLE_ADMIN);
    ASSERT_TRUE(chat);
    const QString conversation = QStringLiteral("group_") + groupID;
    // Shared with the recorder in the service, which adds to it when group.setInfo is called.
    auto writes = std::make_shared<QStringList>();
    recordOp(*core_, "group.setInfo", writes);

    // Another administrator pinned p2 after this page loaded the group.
    pin(groupID, {{"p1", "one"}});
    // The page now knows p1 alone while the service has p1 and p2. A pin built on the page's own
    // copy would erase p2.
    storePinnedBehindThePage(groupID, {{"p1", "one"}, {"p2", "two"}});
    run(chat->handlePinMessage(make(conversation, {.id = "long", .text = "abcdefghij0123456789X"})));
    EXPECT_EQ(toast(chat), QStringLiteral("置顶成功"));
    const QList<PinnedMessage> three{{"p1", "one"}, {"p2", "two"}, {"long", "abcdefghij...123456789X"}};
    EXPECT_EQ(PinnedMessage::listFromJsonString(pinnedField(groupID)), three);
    // The page's state must take over the fresh list too, including p2, which it had not known.
    const Group group = *container_->read(groupDetailProvider, groupID)->state().group;
    EXPECT_EQ(PinnedMessage::listFromJsonString(group.customInfo.value("pinned_message")), three);
    EXPECT_TRUE(chat->bannersRow()->pinnedCard()->isVisibleTo(chat));

    // Same id but the default text "hello": a repeat is recognised by id, not by content.
    run(chat->handlePinMessage(make(conversation, {.id = "long"})));
    EXPECT_EQ(toast(chat), QStringLiteral("该消息已置顶"));

    QList<PinnedMessage> five = three;
    five.append({{"p4", "four"}, {"p5", "five"}});
    // The page still believes there are three pins, so a fourth would seem to fit. Only the list
    // read from the service shows that five are taken.
    storePinnedBehindThePage(groupID, five);
    // Forgets the write of the successful pin above, so that an empty list below means the refused
    // pin sent nothing.
    writes->clear();
    run(chat->handlePinMessage(make(conversation, {.id = "sixth"})));
    EXPECT_EQ(toast(chat), QStringLiteral("置顶消息最多5条"));
    EXPECT_TRUE(writes->isEmpty());
    EXPECT_EQ(PinnedMessage::listFromJsonString(pinnedField(groupID)), five);

    failOp(*core_, "group.setInfo", SDK_ERR_FAILED, "no right");
    // An empty list rules out the repeat and the limit, so the pin gets as far as the failing
    // write.
    storePinnedBehindThePage(groupID, {});
    run(chat->handlePinMessage(make(conversation, {.id = "m9"})));
    EXPECT_TRUE(toast(chat).startsWith(QStringLiteral("置顶失败：")));
}

// Copying depends on process-wide state: the configuration, a cached upload limit and the
// clipboard. SetUp brings them to a known start and TearDown puts the configuration back.
class ChatCopyTest : public ChatMenuTest {
protected:
    void SetUp() override {
        ChatMenuTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the page is opened.
        if (HasFatalFailure()) return;
        config_ = AppConfig::instance();
        // Drops a limit cached by an earlier test, so that the next reading uses the current
        // configuration.
        UploadLimitConfig::resetCache();
        chat_ = open(QStringLiteral("c2c_bob"));
        ASSERT_TRUE(chat_ && settled(chat_));
        // A known text, by which a refused copy can be seen to have left the clipboard alone.
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        // The configuration goes back before the cache is dropped. In the other order, a reading
        // in between could cache this test's limit again.
        AppConfig::replace(config_);
        UploadLimitConfig::resetCache();
        ChatMenuTest::TearDown();
    }
    // Where the media cache keeps the file of the file message `m`.
    static QString cachedFile(const ChatMessage& m, const QString& extension) {
        // The folder follows the date of the message and the name follows its id and address, so a
        // changed address leads to a different file. Only the folder is created here; the caller
        // writes the file. The message must have a file address.
        const QString folder = *MediaStorageService::getStorageDir() + QStringLiteral("/files/") +
                               MediaStorageService::timestampToDate(m.timestamp());
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder + QLatin1Char('/') + addressedCacheName(m.msgId(), *m.fileUrl()) + QLatin1Char('.') + extension;
    }
    // The file is closed on return, so its size on disk is exact when the copy handler looks at
    // it.
    QString writeFile(const QString& path, qint64 size) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }
    AppConfig config_;
    DesktopChatPage* chat_ = nullptr;
    QTemporaryDir dir_;
};

TEST_F(ChatCopyTest, AFileOverTheLimitShowsOnlyTheLimitToast) {
    AppConfig config = AppConfig::instance();
    // In bytes: the 1001 byte file below is one over, the 10 byte one is well under.
    config.defaultUploadLimit = 1000;
    AppConfig::replace(config);
    // Files as the client receives them: custom messages with a file payload.
    const auto file = [](const char* id, const QString& name, const QString& url) {
        // The payload claims a size of 0, so the refusal below can only come from the size of the
        // file on disk.
        const QJsonObject payload{{"type", "file"}, {"fileName", name}, {"fileSize", 0}, {"fileUrl", url}};
        const ChatMessage received = make(QStringLiteral("c2c_bob"), {.id = id, .type = 2, .mine = false});
        // The payload is JSON text stored as a string inside another JSON object, hence the
        // separate serialising step. Parsing returns a new message with the file fields filled in.
        return received.parseCustomData(
            QJsonObject{{"custom_elem_data", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}});
    };
    const ChatMessage big = file("f1", QStringLiteral("big.bin"), QStringLiteral("http://files/big.bin"));
    writeFile(cachedFile(big, QStringLiteral("bin")), 1001);
    run(chat_->handleCopy(big));
    EXPECT_TRUE(toast(chat_).startsWith(QStringLiteral("文件大小超过限制")));
    // The limit is checked before anything is written to the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    const ChatMessage small = file("f2", QStringLiteral("a.png"), QStringLiteral("http://files/a.png"));
    const QString path = writeFile(cachedFile(small, QStringLiteral("png")), 10);
    run(chat_->handleCopy(small));
    EXPECT_EQ(toast(chat_), QStringLiteral("已复制"));
    // The payload called this a "file", but the marker says "image". The content is just ten 'x'
    // bytes, so the kind follows the name a.png.
    EXPECT_EQ(ClipboardMarkers::decodeFile(QApplication::clipboard()->text()),
              (ClipboardMarkers::FileMarker{path, "a.png", 10, "image", std::nullopt}));
}

// A video as the client receives it (a custom message with a video payload)
// whose copy is recorded as downloaded: 复制 copies that file; once its
// sender points it elsewhere, the copy of the old address is not offered.
TEST_F(ChatCopyTest, ADownloadedVideoIsCopiedUntilItsSenderPointsItElsewhere) {
    // The id stays "v1" for every address, as when a sender edits a message already received.
    const auto video = [](const QString& url) {
        const QJsonObject payload{{"type", "video"}, {"fileName", "clip.mp4"}, {"videoUrl", url}};
        const ChatMessage received = make(QStringLiteral("c2c_bob"), {.id = "v1", .type = 2, .mine = false});
        return received.parseCustomData(
            QJsonObject{{"custom_elem_data", QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))}});
    };
    const ChatMessage first = video(QStringLiteral("http://files/clip.mp4"));
    // The copy is stored under a key made from the message, and the path returned is the one a
    // later copy must offer.
    const std::optional<QString> path = MediaStorageService::saveLocalVideo(
        writeFile(dir_.filePath(QStringLiteral("clip.mp4")), 42), mediaKeyOf(first), first.timestamp());
    ASSERT_TRUE(path);
    ChatNotifier* state = chat("c2c_bob");
    // This map is keyed by message id alone, so it still finds the old path after the address
    // changes. The last check of this test relies on that.
    state->setState(state->state().copyWith({.downloadedVideoPaths = QMap<QString, QString>{{"v1", *path}}}));
    ASSERT_EQ(labels(chat_->getMessageMenuItems(first)), (QStringList{"转发", "引用", "复制", "投诉", "删除", "多选"}));
    run(chat_->handleCopy(first));
    const QString text = QApplication::clipboard()->text();
    const QJsonObject marker = QJsonDocument::fromJson(text.toUtf8()).object();
    // QJsonObject returns its keys sorted, so this also proves that no other field is present.
    EXPECT_EQ(marker.keys(), (QStringList{"_vrf", "name", "path", "size", "type"}));
    EXPECT_EQ(marker.value("path").toString(), *path);
    // The marker names the stored file, whatever the payload's fileName says.
    EXPECT_EQ(marker.value("name").toString(), QFileInfo(*path).fileName());
    EXPECT_EQ(marker.value("size").toInt(), 42);
    EXPECT_EQ(marker.value("type").toString(), QStringLiteral("video"));
    EXPECT_EQ(toast(chat_), QStringLiteral("已复制"));

    // Same id and same recorded path, but another address: "复制" disappears because the stored copy
    // belongs to the old one.
    EXPECT_EQ(labels(chat_->getMessageMenuItems(video(QStringLiteral("http://files/other.mp4")))),
              (QStringList{"转发", "引用", "投诉", "删除", "多选"}));
}

TEST_F(ChatMenuTest, RevokeAndReeditReachTheChatAndTheInputBar) {
    DesktopChatPage* chat = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(chat && settled(chat));
    chat->handleReedit(make(QStringLiteral("c2c_bob"), {.status = 5, .text = "say it again"}));
    // No waiting is needed, as the text is in the input bar when handleReedit returns.
    EXPECT_EQ(chat->inputBar()->getText(), QStringLiteral("say it again"));

    // No message with this id was ever sent, so the service cannot revoke it and the failure has
    // to reach the user.
    run(chat->handleRevoke(make(QStringLiteral("c2c_bob"), {.id = "nope"})));
    EXPECT_EQ(toast(chat), QStringLiteral("撤回失败"));
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

TEST_F(ChatMenuTest, VoiceToTextStoresTheTranscriptOrClearsItWithAToast) {
    DesktopChatPage* page = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(page && settled(page));
    ChatNotifier* state = chat(QStringLiteral("c2c_bob"));
    const ChatMessage voice = make(QStringLiteral("c2c_bob"), {.id = "v1", .type = 4, .mine = false});
    // The handlers write their result to the message held in the chat state, so the voice message
    // has to be there first.
    state->setState(state->state().copyWith({.messages = QList<ChatMessage>{voice}}));
    // Looks the message up by id on each call, because `voice` itself is a snapshot that never
    // gains the transcript.
    const auto stored = [&]() {
        for (const ChatMessage& m : state->state().messages)
            if (m.msgId() == QStringLiteral("v1")) return m.localMessageData();
        return LocalMessageData{};
    };
    // Replaces the service's answer for this operation; a second call overrides the first. The
    // result is captured by value because the handler runs after this lambda has returned.
    const auto answer = [&](devserver::OpResult result) {
        core_->ops().add(QStringLiteral("message.voiceToText"),
                         [result](devserver::OpContext&, const QJsonObject&) { return result; });
    };

    answer(devserver::OpResult::ok(QStringLiteral("你好")));
    run(page->handleVoiceToText(voice));
    EXPECT_EQ(stored().voiceText, QStringLiteral("你好"));
    // Converting also counts the message as played, although it was never listened to.
    EXPECT_TRUE(stored().isAudioPlayed);
    // Takes the message from the state; the original `voice` would still offer "转文字".
    EXPECT_EQ(labels(page->getMessageMenuItems(state->state().messages.first())).last(), QStringLiteral("隐藏"));
    page->handleClearVoiceText(state->state().messages.first());
    EXPECT_EQ(stored().voiceText, std::nullopt);
    // Hiding the text removes only the transcript and leaves the played flag set.
    EXPECT_TRUE(stored().isAudioPlayed);

    answer(devserver::OpResult::fail(SDK_ERR_FAILED, QStringLiteral("voice not recognised")));
    run(page->handleVoiceToText(voice));
    // Null also means that no loading marker was left behind, which would have kept the message
    // looking as if it were converting.
    EXPECT_EQ(stored().voiceText, std::nullopt);
    // The user sees a fixed text, not the service's own error message.
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("未识别到文字"));
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// The message menu as a person meets it: a right click on a bubble shown in
// the window, the entries read off the menu that opens.
class ChatMenuAtOpenTest : public ChatMenuTest {
protected:
    void SetUp() override {
        ChatMenuTest::SetUp();
        if (HasFatalFailure()) return;
        // Real clicks need a native window, and isVisible() is true only when the ancestors are
        // shown as well.
        router_->view()->show();
    }
    // Sending takes two steps: the service first creates the message, then sends what it created.
    // The empty receiver with a group id makes it a group message. Returns an empty id if nothing
    // came back.
    QString sendAsAlice(const QString& groupID, const QString& text) {
        const auto created = run(alice_->messages().createTextMessage(text));
        EXPECT_TRUE(created.hasData());
        const auto sent = run(alice_->messages().sendMessage(*created.data, QString(), groupID));
        EXPECT_EQ(sent.code, 0);
        return sent.data ? sent.data->msgID : QString();
    }
    // Returns the first match, so a test must use texts that are unique in the conversation. An
    // empty id means the text is not loaded.
    QString idOfText(const QString& conversationID, const QString& text) {
        for (const ChatMessage& m : chat(conversationID)->state().messages)
            if (m.text() == text) return m.msgId();
        return {};
    }
    QStringList rightClickMenu(DesktopChatPage* page, const QString& id) {
        MessageBubble* bubble = nullptr;
        // Row and bubble are looked up afresh on each poll, since the list may build them late.
        EXPECT_TRUE(waitUntil([&]() {
            QWidget* row = page->messageList()->messageRow(id);
            bubble = row ? row->findChild<MessageBubble*>() : nullptr;
            return bubble && bubble->bubbleContent() && bubble->bubbleContent()->isVisible();
        })) << id.toStdString();
        if (!bubble) return {};
        QWidget* window = page->window();
        QWidget* content = bubble->bubbleContent();
        // The click goes to the native window at the bubble's mapped centre, so Qt itself decides
        // which widget receives it, as with a real pointer.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, content->mapTo(window, content->rect().center()));
        drainEvents();
        QStringList offered;
        for (QWidget* entry : window->findChildren<QWidget*>(QStringLiteral("menuEntry")))
            if (entry->isVisible()) offered << entry->accessibleName();
        // A click on the title, outside the menu, closes it.
        QTest::mouseClick(page->titleLabel(), Qt::LeftButton, {}, page->titleLabel()->rect().center());
        drainEvents();
        // A menu left open would mix its entries into the next reading, so closing is checked on
        // every call.
        for (QWidget* entry : window->findChildren<QWidget*>(QStringLiteral("menuEntry")))
            EXPECT_FALSE(entry->isVisible()) << "the menu stayed open";
        return offered;
    }
};

TEST_F(ChatMenuAtOpenTest, EntriesFollowTheClockAndTheGroupRoleAtTheMomentTheMenuOpens) {
    const QString conversation = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_SUPER);
    sendAsAlice(QStringLiteral("g1"), QStringLiteral("mine"));
    run(list()->loadConversations(true));
    // The group's details wait: the rows are built before my role is known.
    auto held = holdAlice({QStringLiteral("group.getInfo")});
    DesktopChatPage* page = open(conversation);
    ASSERT_TRUE(page && settled(page));
    const QString mine = idOfText(conversation, QStringLiteral("mine"));
    const QString bobs = idOfText(conversation, QStringLiteral("hello team"));
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_FALSE(bobs.isEmpty());
    // Once the request is held, the role is surely unknown when the first menu is read.
    ASSERT_TRUE(waitUntil([&]() { return held->heldCount(QStringLiteral("group.getInfo")) > 0; }));
    // Without the group's details even the owner gets the menu of a plain member, with neither
    // "撤回" nor "置顶".
    EXPECT_EQ(rightClickMenu(page, bobs), (QStringList{"转发", "引用", "复制", "投诉", "删除", "多选"}));

    // The details arrive; the rows stay as they were built.
    QWidget* row = page->messageList()->messageRow(bobs);
    held->hold.clear();
    held->release();
    ASSERT_TRUE(waitUntil([&]() {
        return container_->read(groupDetailProvider, QStringLiteral("g1"))->state().group.has_value();
    }));
    drainEvents();
    // The same widget as before: the rows were not rebuilt, so the new entries below must be
    // worked out when the menu opens.
    EXPECT_EQ(page->messageList()->messageRow(bobs), row);
    EXPECT_EQ(rightClickMenu(page, bobs), (QStringList{"转发", "撤回", "引用", "复制", "投诉", "删除", "多选", "置顶"}));
    EXPECT_EQ(rightClickMenu(page, mine), (QStringList{"转发", "撤回", "引用", "复制", "投诉", "删除", "多选", "置顶"}));

    // 121 s after my message, with nothing redrawn: my own "撤回" is gone, the
    // owner's on bob's message stays.
    clock_->setNow(clock_->nowMs() + 121'000);
    EXPECT_EQ(rightClickMenu(page, mine), (QStringList{"转发", "引用", "复制", "投诉", "删除", "多选", "置顶"}));
    EXPECT_EQ(rightClickMenu(page, bobs), (QStringList{"转发", "撤回", "引用", "复制", "投诉", "删除", "多选", "置顶"}));
}

}  // namespace
}  // namespace velora::test
