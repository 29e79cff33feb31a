// The chat page's side of a row's gestures: the merged record's page, the
// read and unread members with their filled-in names and later pages, the
// voice transcript forwarded as text and hidden.
#include "chat_page_fixture.h"

#include "domain/chat/temp_message_id.h"
#include "op_faults.h"

#include "features/chat/presentation/pages/desktop/chat_bubble_callbacks.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_read_members_panel.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "shared/utils/toast_utils.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "domain/chat/im_codes.h"
#include "platform/clock/clock.h"
#include "shared/services/escape_interceptor.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/dialogs/window_card.h"
#include "shared/widgets/text_view/document_text_view.h"
#include "shared/preferences/font_size_provider.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace velora::test {
namespace {

constexpr qint64 kT0 = 1'700'000'000;

// An empty remark or face means the contact has none, and the merge tests expect an unset value
// for it instead of an empty string.
Contact contact(const QString& id, const QString& nick, const QString& remark = {}, const QString& face = {}) {
    Contact c;
    c.userID = id;
    c.nickName = nick;
    c.remark = remark;
    c.faceUrl = face;
    return c;
}
// The card is the name a member uses within the group, kept apart from the nickname. As with
// contacts, fields left empty count as missing.
GroupMember member(const QString& id, const QString& nick, const QString& card = {}, const QString& face = {}) {
    GroupMember m;
    m.userID = id;
    m.nickName = nick;
    m.nameCard = card;
    m.faceUrl = face;
    return m;
}
// A member as the service reports it, before anything is filled in. The nickname can be left unset
// to see where the merge takes one from.
ReadMemberInfo reader(const QString& id, std::optional<QString> nick = std::nullopt) {
    ReadMemberInfo r;
    r.userID = id;
    r.nickName = std::move(nick);
    return r;
}
// One entry of the memberInfoList array as the replaced service operation returns it, with the
// fewest keys these tests need.
QJsonObject sdkMember(const QString& id, const QString& nick) {
    return {{QStringLiteral("userID"), id}, {QStringLiteral("nickName"), nick}};
}
// Reduces a list to its IDs in order, so one comparison covers both who is listed and in which
// sequence.
QStringList idsOf(const QList<ReadMemberInfo>& members) {
    QStringList ids;
    for (const ReadMemberInfo& m : members) ids << m.userID;
    return ids;
}

// A text message in group g1, sent by alice when it is one's own and by bob otherwise. The counts
// say that one member has read it and one hasn't.
ChatMessage groupMessage(const QString& id, bool mine, std::optional<int> readCount = 1) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("group_g1");
    f.type = 1;
    f.text = QStringLiteral("text of ") + id;
    f.senderID = mine ? QStringLiteral("alice") : QStringLiteral("bob");
    f.isSelf = mine;
    f.status = 2;
    f.timestamp = kT0;
    f.readCount = readCount;
    f.unreadCount = 1;
    return ChatMessage(std::move(f));
}

}  // namespace

TEST(BubbleCallbacks, MembersAreFilledInFromContactsAndTheGroup) {
    // Bob and Carol are in both lists, Dave is only a contact and Erin only a group member, so
    // each way of combining the two sources occurs once.
    const MemberEnrichMap map = buildMemberEnrichMap(
        {contact(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Bobby"), QStringLiteral("bob.png")),
         contact(QStringLiteral("carol"), QStringLiteral("Carol"), {}, QStringLiteral("carol.png")),
         contact(QStringLiteral("dave"), QStringLiteral("Dave"), QStringLiteral("D"))},
        {member(QStringLiteral("bob"), QStringLiteral("bob in group"), QStringLiteral("Team Bob")),
         member(QStringLiteral("carol"), QString(), QString(), QStringLiteral("carol-group.png")),
         member(QStringLiteral("erin"), QStringLiteral("Erin"))});

    // Zed is in neither list and comes first, to show that an unknown member passes through with
    // its nickname. Bob and Erin carry a nickname from the service that the merge has to replace.
    const QList<ReadMemberInfo> in{reader(QStringLiteral("zed"), QStringLiteral("Zed")),
                                   reader(QStringLiteral("bob"), QStringLiteral("sdk bob")),
                                   reader(QStringLiteral("carol")), reader(QStringLiteral("dave")),
                                   reader(QStringLiteral("erin"), QStringLiteral("old"))};
    const QList<ReadMemberInfo> out = enrichMemberInfo(in, map);
    // Has to stop the test on a mismatch, because the loop below indexes the result by the
    // positions of the expected list.
    ASSERT_EQ(idsOf(out), idsOf(in)) << "the order stays";

    struct Want {
        std::optional<QString> nick, card, remark, face;
    };
    // The order of preference for a nickname is the group member's, then the contact's, then the
    // one given. For Bob "bob in group" beats both "Bob" and "sdk bob"; Carol's empty member
    // nickname gives way to the contact's. Faces follow the same order, so Bob, with none in the
    // group, gets the contact's.
    const QList<Want> wants{
        {QStringLiteral("Zed"), {}, {}, {}},  // unknown: unchanged
        // a friend with a remark: the remark, the group card, the member's nickname, the contact's face
        {QStringLiteral("bob in group"), QStringLiteral("Team Bob"), QStringLiteral("Bobby"), QStringLiteral("bob.png")},
        // a member without nickname takes the contact's; the member's face wins
        {QStringLiteral("Carol"), {}, {}, QStringLiteral("carol-group.png")},
        // a contact only
        {QStringLiteral("Dave"), {}, QStringLiteral("D"), {}},
        // a member only
        {QStringLiteral("Erin"), {}, {}, {}},
    };
    for (int i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(out[i].userID.toStdString());
        EXPECT_EQ(out[i].nickName, wants[i].nick);
        EXPECT_EQ(out[i].nameCard, wants[i].card);
        EXPECT_EQ(out[i].friendRemark, wants[i].remark);
        EXPECT_EQ(out[i].faceUrl, wants[i].face);
    }
}

TEST(BubbleCallbacks, OnlyAFinishedTranscriptIsForwarded) {
    // Builds a voice message that differs only in its local data, the JSON text in which the
    // transcript is kept on this device.
    const auto voice = [](std::optional<QString> local) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("v1");
        f.type = 4;
        f.localCustomData = std::move(local);
        return ChatMessage(std::move(f));
    };
    EXPECT_EQ(forwardableVoiceText(voice(QStringLiteral(R"({"isAudioPlayed":true,"voiceText":"hello"})"))),
              QStringLiteral("hello"));
    // While a transcript is being made, a marker stands in its field. It isn't text that anyone
    // said, so it must not be forwarded, and neither must an empty or missing transcript.
    EXPECT_EQ(forwardableVoiceText(voice(QStringLiteral(R"({"voiceText":"__voice_text_loading__"})"))), std::nullopt);
    EXPECT_EQ(forwardableVoiceText(voice(QStringLiteral(R"({"voiceText":""})"))), std::nullopt);
    EXPECT_EQ(forwardableVoiceText(voice(std::nullopt)), std::nullopt);
}

class BubbleCallbacksPageTest : public ChatPageTest {
protected:
    void SetUp() override {
        ChatPageTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function. Without this
        // check the next line would go on to use a router that may not be set up.
        if (HasFatalFailure()) return;
        router_->view()->show();
    }
    DesktopChatPage* openSettled(const QString& conversationID) {
        // open() can give null, which is passed on for the caller to assert. This function returns
        // a pointer, so the settled check has to be an EXPECT.
        DesktopChatPage* p = open(conversationID);
        if (p) {
            EXPECT_TRUE(settled(p));
        }
        return p;
    }
    void show(const QString& conversationID, QList<ChatMessage> messages) {
        // Starts from a copy of the current state and replaces the whole message list, so the rows
        // depend on nothing the chat loaded before. With hasMore off, the state says there are no
        // older pages to fetch. Draining the events lets the list build its rows before a test
        // looks for them.
        ChatState s = chat(conversationID)->state();
        s.messages = std::move(messages);
        s.hasMore = false;
        s.hasLoaded = true;
        chat(conversationID)->setState(s);
        drainEvents();
    }
    MessageBubble* bubble(DesktopChatPage* p, const QString& msgID) {
        // Rows are found by object name, and the result is null if the message has no row. A state
        // change may rebuild rows, so look the bubble up again instead of keeping the pointer.
        return p->messageList()->findChild<MessageBubble*>(QStringLiteral("msg_bubble_") + msgID);
    }
    // The service's read-member pages replaced: `answer` (filter, sequence)
    // gives a page's members and next sequence (0 when finished), or none
    // for a refused request.
    using Page = std::optional<std::pair<QJsonArray, qint64>>;
    std::shared_ptr<QStringList> serveReadMembers(std::function<Page(int filter, qint64 seq)> answer) {
        // Shared because the handler stays registered after this function returns: the handler and
        // the test both keep the list alive.
        auto asked = std::make_shared<QStringList>();
        core_->ops().add(QStringLiteral("message.getReadMembers"),
                         [answer, asked](devserver::OpContext&, const QJsonObject& args) {
                             const int filter = args.value(QLatin1String("filter")).toInt();
                             const qint64 seq = args.value(QLatin1String("nextSeq")).toInteger();
                             // Each request is logged as filter@sequence, for example "1@0" for
                             // the first page under filter 1, so a test can check which requests
                             // were made and in what order.
                             asked->append(QStringLiteral("%1@%2").arg(filter).arg(seq));
                             const Page page = answer(filter, seq);
                             // An answer without a page plays a refused request. An empty array
                             // would be something else: a successful page with nobody on it.
                             if (!page) return devserver::OpResult::fail(6017, QStringLiteral("refused"));
                             // The last page is marked twice, by a next sequence of 0 and by
                             // isFinished, which is derived from it. A page with 20 as its next
                             // sequence therefore says that more will follow.
                             return devserver::OpResult::ok(
                                 QJsonObject{{QStringLiteral("memberInfoList"), page->first},
                                             {QStringLiteral("nextSeq"), page->second},
                                             {QStringLiteral("isFinished"), page->second == 0}});
                         });
        return asked;
    }
    MessageReadMembersPanel* panel(DesktopChatPage* p) {
        // The search starts at the window, so the panel is found even if it isn't a child of the
        // page. The result is null when none is open.
        return p->window()->findChild<MessageReadMembersPanel*>();
    }
};

TEST_F(BubbleCallbacksPageTest, AMergedRecordOpensItsPageTitledByDefault) {
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    ChatMessageFields f;
    f.msgId = QStringLiteral("merged1");
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 10;
    f.senderID = QStringLiteral("bob");
    f.status = 2;
    f.timestamp = kT0;
    // The record has an empty title on purpose, so the title in the query below has to be the
    // default one.
    f.mergerMessage = MergerMessage{QString(), {QStringLiteral("bob: hi")}};
    show(QStringLiteral("c2c_bob"), {ChatMessage(std::move(f))});
    MessageBubble* row = bubble(p, QStringLiteral("merged1"));
    ASSERT_TRUE(row && row->bubbleContent());
    // The click goes to the content widget inside the row, as a user's would, and so covers the
    // whole way from the row through the page to the router.
    QTest::mouseClick(row->bubbleContent(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(router_->currentPath(), QStringLiteral("/merger_message_detail"));
    const QMap<QString, QString> query = router_->currentQuery();
    EXPECT_EQ(query.value(QStringLiteral("title")), QStringLiteral("聊天记录"));
    EXPECT_EQ(query.value(QStringLiteral("msgId")), QStringLiteral("merged1"));
    EXPECT_EQ(query.value(QStringLiteral("conversationID")), QStringLiteral("c2c_bob"));
}

TEST_F(BubbleCallbacksPageTest, ATapOnAQuoteJumpsToTheQuotedMessage) {
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    // Returns the fields instead of a finished message, so that the reply can still be given its
    // quote before it is built.
    const auto text = [](const QString& id, qint64 at) {
        ChatMessageFields f;
        f.msgId = id;
        f.conversationID = QStringLiteral("c2c_bob");
        f.type = 1;
        f.text = QStringLiteral("text of ") + id;
        f.senderID = QStringLiteral("bob");
        f.status = 2;
        f.timestamp = at;
        return f;
    };
    ChatMessageFields reply = text(QStringLiteral("m2"), kT0 + 60);
    reply.quoteMessage = QuoteMessage{QStringLiteral("m1"), QStringLiteral("text of m1"), QStringLiteral("Bob")};
    show(QStringLiteral("c2c_bob"), {ChatMessage(text(QStringLiteral("m1"), kT0)), ChatMessage(std::move(reply))});
    MessageBubble* row = bubble(p, QStringLiteral("m2"));
    ASSERT_TRUE(row && row->quoteLine() && row->quoteLine()->parentWidget());
    // The tap area is the widget around the quote line, so the click goes to its parent.
    QTest::mouseClick(row->quoteLine()->parentWidget(), Qt::LeftButton);
    ChatNotifier* notifier = chat(QStringLiteral("c2c_bob"));
    // The jump may take a few rounds of the event loop. Origin is the message tapped on, m2, and
    // target the one to show, m1; swapping them would send the chat the wrong way.
    EXPECT_TRUE(waitUntil([&] { return notifier->state().originMessageId == QStringLiteral("m2"); }));
    EXPECT_EQ(notifier->state().targetMessageId, QStringLiteral("m1"));
}

TEST_F(BubbleCallbacksPageTest, ReadMembersAreFilledInAndLaterPagesAppendedAsGiven) {
    const QString conv = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    // Carol has a remark here although she appears only on the second page. If later pages were
    // filled in too, "CC" would show up there.
    container_->read(contactsProvider)->setState(
        ContactsState({contact(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Bobby")),
                       contact(QStringLiteral("carol"), QStringLiteral("Carol"), QStringLiteral("CC"))},
                      false, QString()));
    // The read side has two pages: bob with next sequence 20, then carol with 0. The unread side
    // offers dave and promises a page at 20, but that request is refused.
    const auto asked = serveReadMembers([](int filter, qint64 seq) -> Page {
        if (filter == SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ && seq == 0)
            return std::pair{QJsonArray{sdkMember(QStringLiteral("bob"), QStringLiteral("bob"))}, 20};
        if (filter == SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ && seq == 20)
            return std::pair{QJsonArray{sdkMember(QStringLiteral("carol"), QStringLiteral("carol raw"))}, 0};
        if (filter == SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_UNREAD && seq == 0)
            return std::pair{QJsonArray{sdkMember(QStringLiteral("dave"), QStringLiteral("Dave"))}, 20};
        return std::nullopt;  // the unread side's second page
    });
    DesktopChatPage* p = openSettled(conv);
    ASSERT_TRUE(p);
    auto* groupMembers = container_->read(groupMembersProvider, QStringLiteral("g1"));
    // Opening the group starts its own load of the members. If the test set its state before that
    // finished, the load would overwrite it and Bob's card would be lost.
    ASSERT_TRUE(waitUntil([&] { return !groupMembers->state().members.isEmpty(); })) << "the page's own load first";
    GroupMembersState members;
    members.members = {member(QStringLiteral("bob"), QString(), QStringLiteral("Team Bob"))};
    groupMembers->setState(members);

    // Opened by a tap on the read state of an own message.
    show(conv, {groupMessage(QStringLiteral("mine"), true)});
    MessageBubble* row = bubble(p, QStringLiteral("mine"));
    ASSERT_TRUE(row && row->metaLine());
    QTest::mouseClick(row->metaLine(), Qt::LeftButton);
    // The panel opens once both first pages have been answered, so it has to be waited for after
    // the click.
    ASSERT_TRUE(waitUntil([&] { return panel(p) != nullptr; }));
    MessageReadMembersPanel* sheet = panel(p);
    EXPECT_EQ(*asked, (QStringList{QStringLiteral("0@0"), QStringLiteral("1@0")})) << "read first, then unread";

    const auto read = MessageReadMembersPanel::Read;
    const auto unread = MessageReadMembersPanel::Unread;
    // One member is on the first page, and the size is asserted because first() must not be called
    // on an empty list.
    ASSERT_EQ(sheet->members(read).size(), 1);
    const ReadMemberInfo bob = sheet->members(read).first();
    EXPECT_EQ(bob.friendRemark, QStringLiteral("Bobby"));
    EXPECT_EQ(bob.nameCard, QStringLiteral("Team Bob"));
    EXPECT_EQ(bob.nickName, QStringLiteral("Bob")) << "no nickname in the group: the contact's";
    EXPECT_TRUE(sheet->hasMore(read));
    EXPECT_TRUE(sheet->hasMore(unread));

    // Continues from the sequence that the first page gave, and the new members go behind those
    // already listed.
    run(sheet->loadMore(read));
    EXPECT_EQ(idsOf(sheet->members(read)), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    const ReadMemberInfo carol = sheet->members(read).last();
    EXPECT_EQ(carol.nickName, QStringLiteral("carol raw")) << "later pages stay as the service gave them";
    EXPECT_EQ(carol.friendRemark.value_or(QString()), QString()) << "not the contact's remark";
    EXPECT_FALSE(sheet->hasMore(read));

    run(sheet->loadMore(unread));
    EXPECT_EQ(idsOf(sheet->members(unread)), QStringList{QStringLiteral("dave")}) << "a refused page keeps the list";
    // A refusal also ends the paging of that side, so the panel no longer offers to load more,
    // although the service had announced another page.
    EXPECT_FALSE(sheet->hasMore(unread));
}

TEST_F(BubbleCallbacksPageTest, ARefusedFirstPageLeavesItsSideEmptyAndThePanelOpens) {
    const QString conv = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    // The two sides are requested separately, so one can fail while the other delivers its only
    // page.
    serveReadMembers([](int filter, qint64) -> Page {
        if (filter == SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ) return std::nullopt;
        return std::pair{QJsonArray{sdkMember(QStringLiteral("carol"), QStringLiteral("Carol"))}, 0};
    });
    DesktopChatPage* p = openSettled(conv);
    ASSERT_TRUE(p);
    // Calls the page directly and runs the task to its end, so the panel can be looked up without
    // waiting.
    run(p->showReadMembersPanel(groupMessage(QStringLiteral("mine"), true)));
    MessageReadMembersPanel* sheet = panel(p);
    ASSERT_TRUE(sheet);
    // The refused side is empty and offers no further page, while Carol still appears on the
    // other. One failure doesn't keep the panel from opening.
    EXPECT_TRUE(sheet->members(MessageReadMembersPanel::Read).isEmpty());
    EXPECT_FALSE(sheet->hasMore(MessageReadMembersPanel::Read));
    EXPECT_EQ(idsOf(sheet->members(MessageReadMembersPanel::Unread)), QStringList{QStringLiteral("carol")});
}

TEST_F(BubbleCallbacksPageTest, NoPanelForAnotherMembersMessageOrAOneToOneChat) {
    const QString conv = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    // This service would answer every request with an empty, finished page, so a missing panel
    // can't be put down to a refusal.
    const auto asked = serveReadMembers([](int, qint64) -> Page { return std::pair{QJsonArray{}, 0}; });
    DesktopChatPage* group = openSettled(conv);
    ASSERT_TRUE(group);
    show(conv, {groupMessage(QStringLiteral("theirs"), false)});
    run(group->showReadMembersPanel(groupMessage(QStringLiteral("theirs"), false)));
    EXPECT_FALSE(panel(group));

    DesktopChatPage* c2c = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(c2c);
    // One's own message this time, with read counts, moved to a one-to-one conversation. The
    // conversation is then the only reason left for not opening the panel.
    ChatMessageFields f = groupMessage(QStringLiteral("mine"), true).fields();
    f.conversationID = QStringLiteral("c2c_bob");
    run(c2c->showReadMembersPanel(ChatMessage(std::move(f))));
    EXPECT_FALSE(panel(c2c));
    // Both calls end before anything is asked of the service, so the conditions are checked ahead
    // of the requests.
    EXPECT_TRUE(asked->isEmpty());
}

TEST_F(BubbleCallbacksPageTest, ATranscriptGoesToEachTargetAndTheToastCountsTheSends) {
    // Fails only the sends to carol. The operation gets the bare user ID as receiver, without the
    // c2c_ prefix of the conversation ID.
    failOp(*core_, QStringLiteral("message.send"), 6017, QStringLiteral("refused"), [](const QJsonObject& args) {
        return args.value(QLatin1String("receiver")).toString() == QLatin1String("carol");
    });
    const QString conv = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    // The target that fails is in the middle, so the count also shows that a refusal doesn't stop
    // the sends after it.
    const int sent = run(p->forwardVoiceText(QStringLiteral("the transcript"),
                                             {QStringLiteral("c2c_bob"), QStringLiteral("c2c_carol"), conv}));
    // Bob and the group succeed and carol fails: two of three, in the return value as well as in
    // the toast.
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(ToastUtils::currentText(p), QStringLiteral("转发完成 (2/3)"));
    // The open chat was one of the targets, so the forwarded text must also appear there as its
    // latest message.
    const QList<ChatMessage>& shown = chat(QStringLiteral("c2c_bob"))->state().messages;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().text(), QStringLiteral("the transcript"));
}

TEST_F(BubbleCallbacksPageTest, HidingATranscriptKeepsThePlayedMark) {
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    ChatNotifier* notifier = chat(QStringLiteral("c2c_bob"));
    ASSERT_FALSE(notifier->state().messages.isEmpty());
    const QString id = notifier->state().messages.last().msgId();
    // Sets both values first, so that clearing one of them can show whether the other survives.
    run(notifier->updateLocalCustomData(id, QStringLiteral(R"({"isAudioPlayed":true,"voiceText":"hey"})")));
    // The message is read from the state again, because a copy taken before the update would still
    // hold the old local data.
    run(clearVoiceText(notifier, notifier->state().messages.last()));
    const LocalMessageData local = notifier->state().messages.last().localMessageData();
    EXPECT_TRUE(local.isAudioPlayed);
    EXPECT_EQ(local.voiceText, std::nullopt);
}

}  // namespace velora::test

namespace velora::test {
namespace {

// Like groupMessage but in the chat with bob, stamped with the current clock time. The status and
// the revoker can be set to make a revoked line.
ChatMessage oneToOne(const QString& id, bool mine, int status = 2, std::optional<QString> revoker = std::nullopt) {
    ChatMessageFields f;
    f.msgId = id;
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 1;
    f.text = QStringLiteral("words of ") + id;
    f.senderID = mine ? QStringLiteral("alice") : QStringLiteral("bob");
    f.isSelf = mine;
    f.status = status;
    f.timestamp = Clock::instance().nowSecs();
    f.revokerID = std::move(revoker);
    return ChatMessage(std::move(f));
}

// Tells whether a message is still in the chat's state, independent of the rows on screen.
bool holds(ChatNotifier* chat, const QString& msgID) {
    for (const ChatMessage& m : chat->state().messages)
        if (m.msgId() == msgID) return true;
    return false;
}

}  // namespace

// What the page gives each row, reached on the rows themselves: the
// revoked line's re-edit and remove, text the mouse can select, avatars
// that open the profile (the peer's and one's own), previews that carry
// the conversation.
TEST_F(BubbleCallbacksPageTest, EveryRowOfTheChatGetsWhatThePageGives) {
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    // A temporary ID marks a message that the service has never given an ID of its own. The same
    // value is used later to find the row and the restored text.
    const QString unsent = nextTempMessageId(TempMessageKind::plain);
    ASSERT_TRUE(p);
    show(QStringLiteral("c2c_bob"),
         {oneToOne(QStringLiteral("theirs"), false), oneToOne(QStringLiteral("mine"), true),
          // Never sent under a service id: its removal stays on this device.
          oneToOne(unsent, true, MessageStatus::revokedByApp, QStringLiteral("alice"))});

    // Both directions are checked, since one's own rows and the peer's must get the same tap and
    // selection behaviour.
    for (const QString& id : {QStringLiteral("theirs"), QStringLiteral("mine")}) {
        SCOPED_TRACE(id.toStdString());
        MessageBubble* row = bubble(p, id);
        ASSERT_TRUE(row);
        auto* avatar = qobject_cast<UserAvatar*>(row->avatar());
        ASSERT_TRUE(avatar);
        EXPECT_TRUE(avatar->params().enableTap);
        // Enabling the tap would be of no use if the avatar let mouse events through to the widget
        // below it, so both properties are checked.
        EXPECT_FALSE(avatar->testAttribute(Qt::WA_TransparentForMouseEvents));
        auto* text = row->findChild<TextMessage*>();
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->textView()->isSelectable());
    }
    // The peer of the open chat gets no chat button on the profile; I do.
    EXPECT_EQ(qobject_cast<UserAvatar*>(bubble(p, QStringLiteral("theirs"))->avatar())->params().showChatButton, false);

    // "重新编辑": the text back in the bar, the keys there.
    MessageBubble* revoked = bubble(p, unsent);
    ASSERT_TRUE(revoked);
    auto* line = revoked->findChild<RevokedMessage*>();
    ASSERT_TRUE(line && line->reeditButton());
    QTest::mouseClick(line->reeditButton(), Qt::LeftButton);
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("words of ") + unsent);
    // focusWidget() of the window names the widget that holds its focus even when the window isn't
    // the active one, so this doesn't depend on the desktop giving activation.
    EXPECT_EQ(p->window()->focusWidget(), p->inputBar()->editor());

    // The ⓧ: the line goes without a question.
    ChatNotifier* state = chat(QStringLiteral("c2c_bob"));
    // Looks the line up afresh, as the re-edit before it may have led to a rebuilt row.
    line = bubble(p, unsent)->findChild<RevokedMessage*>();
    QTest::mouseClick(line->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !holds(state, unsent); }));
    // No card is open in the page, so the removal didn't stop to ask for confirmation. The other
    // own message stays, which shows that only the revoked line went.
    EXPECT_EQ(WindowCard::openIn<WindowCard>(p), nullptr);
    EXPECT_TRUE(holds(state, QStringLiteral("mine")));
}

// The rows follow the window's text scale while the chat stays open: the
// message text and the avatar grow with the step.
TEST_F(BubbleCallbacksPageTest, TheRowsGrowWithTheTextScaleWhileTheChatIsOpen) {
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    show(QStringLiteral("c2c_bob"), {oneToOne(QStringLiteral("theirs"), false)});
    // Finds the row anew on each call, so it can be polled while the list rebuilds, and returns 0
    // as long as there is no text. The cursor moves over one character first because charFormat()
    // describes the character before the cursor.
    const auto textPixels = [&] {
        MessageBubble* row = bubble(p, QStringLiteral("theirs"));
        auto* text = row ? row->findChild<TextMessage*>() : nullptr;
        if (!text) return 0;
        QTextCursor cursor(text->textView()->document());
        cursor.movePosition(QTextCursor::NextCharacter);
        return cursor.charFormat().font().pixelSize();
    };
    EXPECT_EQ(textPixels(), 16);
    // The width is kept as a number because the avatar widget itself may be replaced when the
    // scale changes.
    const int avatarBefore = bubble(p, QStringLiteral("theirs"))->avatar()->width();
    container_->read(fontSizeProvider)->setState(1.5);
    // The step of 1.5 turns 16 pixels into 24. The rows follow through the event loop, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return textPixels() == 24; })) << textPixels();
    EXPECT_GT(bubble(p, QStringLiteral("theirs"))->avatar()->width(), avatarBefore);
}

// The keys go to the input bar once the chat opens, and come back to it
// after a message menu, whether it closes with Escape or an entry; Escape
// with the menu open closes the menu only.
TEST_F(BubbleCallbacksPageTest, TheInputBarHoldsTheKeysAfterOpeningAndAfterAMenu) {
    DesktopChatPage* p = openSettled(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    // Nothing has been clicked yet, so the focus comes from opening the chat alone.
    EXPECT_EQ(p->window()->focusWidget(), p->inputBar()->editor());
    show(QStringLiteral("c2c_bob"), {oneToOne(QStringLiteral("theirs"), false)});
    MessageBubble* row = bubble(p, QStringLiteral("theirs"));
    ASSERT_TRUE(row);
    auto* text = row->findChild<TextMessage*>();
    ASSERT_TRUE(text);
    // A press on the text takes the focus there, as a selection starts.
    text->textView()->setFocus();
    QTest::mouseClick(row->bubbleContent(), Qt::RightButton, {}, row->bubbleContent()->rect().center());
    MessageMenuManager* menus = MessageMenuManager::of(p);
    ASSERT_TRUE(menus->hasOpenMenu());
    // The bar has the focus back while the menu is still open, not only once it has closed.
    EXPECT_EQ(p->window()->focusWidget(), p->inputBar()->editor());

    // Moves the focus to the text again, so the check after closing shows that closing returns it
    // to the bar, and not that it was there all along.
    text->textView()->setFocus();
    // The first call is used up by the menu and answers true. The second finds nothing to handle
    // and answers false, and the route is still the chat.
    ASSERT_TRUE(EscapeInterceptor::intercept());  // the window's Escape
    EXPECT_FALSE(menus->hasOpenMenu());
    EXPECT_EQ(p->window()->focusWidget(), p->inputBar()->editor());
    EXPECT_FALSE(EscapeInterceptor::intercept()) << "the next Escape is the chat's own";
    EXPECT_EQ(router_->currentPath(), QStringLiteral("/chat"));
}

}  // namespace velora::test
