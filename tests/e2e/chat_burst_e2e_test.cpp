// The open chat end to end under a burst: messages from several members of a
// group arrive as fast as the service delivers them while the chat is open
// at its newest message, and the list follows every one of them; once the
// person has scrolled away, new arrivals wait behind the "n条新消息" chip.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <algorithm>

#include <vector>

namespace velora::test {
namespace {

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }
};

class ChatBurstE2E : public ClientE2ETest {
protected:
    void TearDown() override {
        senders.clear();
        ClientE2ETest::TearDown();
    }

    // A new account with `phone` signed in on a device of its own; its chat user id.
    QString senderOnOwnDevice(const QString& phone) {
        const QString userID = seedAccount(phone);
        EXPECT_FALSE(userID.isEmpty());
        auto device = std::make_unique<OtherDevice>();
        signInOnDevice(*device, phone, QString::fromLatin1(kPassword), userID);
        senders.push_back(std::move(device));
        return userID;
    }

    // The texts of the chat's messages as the open list holds them (its model), oldest first.
    static QStringList listedTexts(DesktopChatPage* page) {
        QStringList texts;
        MessageListModel* model = page->messageList()->model();
        for (int row = model->messageCount() - 1; row >= 0; --row) texts << model->messageAt(row).text().value_or(QString());
        return texts;
    }

    // Whether the list holds every one of `texts` (in the service's order,
    // which interleaves the senders).
    static bool listsAll(DesktopChatPage* page, const QStringList& texts) {
        if (page->messageList()->model()->messageCount() < texts.size()) return false;
        const QStringList shown = listedTexts(page);
        const QSet<QString> listed(shown.begin(), shown.end());
        return std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return listed.contains(t); });
    }

    // Whether the newest row sits at the bottom of the view.
    static bool newestAtBottom(DesktopChatPage* page) {
        const QList<PositionedList::RowPosition> rows = page->messageList()->list()->visibleRows();
        return !rows.isEmpty() && rows.first().row == 0 && rows.first().leading == 0;
    }

    // `count` texts "<tag> <n>" made in turn on each of `from`, their texts
    // added to `texts`; none when one could not be made.
    static std::vector<SdkMessage> make(const std::vector<OtherDevice*>& from, const QString& tag, int count,
                                        QStringList& texts) {
        std::vector<SdkMessage> made;
        for (int i = 0; i < count; ++i) {
            const QString text = tag + QLatin1Char(' ') + QString::number(i);
            const auto created = run(from[size_t(i) % from.size()]->sdk()->messages().createTextMessage(text));
            EXPECT_TRUE(created.hasData());
            if (!created.hasData()) return {};
            made.push_back(*created.data);
            texts << text;
        }
        return made;
    }

    // The same texts sent at once to the group: the sends are all under way
    // before the first answer comes back.
    static std::vector<QCoro::Task<SdkResult<SdkMessage>>> fire(const std::vector<OtherDevice*>& from,
                                                                const QString& groupID, const QString& tag,
                                                                int count, QStringList& texts) {
        const std::vector<SdkMessage> made = make(from, tag, count, texts);
        std::vector<QCoro::Task<SdkResult<SdkMessage>>> sends;
        for (size_t i = 0; i < made.size(); ++i)
            sends.push_back(from[i % from.size()]->sdk()->messages().sendMessage(made[i], {}, groupID));
        return sends;
    }

    // Signed in as the first demo account, with the second one and a new
    // account for each of `phones` on devices of their own, all of them in
    // the group `groupID` the second account made: the devices that send, the
    // second account's first.
    std::vector<OtherDevice*> groupOnDevices(const QString& groupID, const QString& name, const QStringList& phones) {
        const DemoChat demo = demoChat();
        UserStorage::instance().setHasPromptedNotificationPermission();
        signInAsFirstDemoAccount();
        if (HasFatalFailure()) return {};
        secondDemoAccountOnOtherDevice(demo.friendId);
        QList<SdkCreateGroupMemberInfo> members{{demo.me, SDK_GROUP_MEMBER_ROLE_MEMBER}};
        for (const QString& phone : phones) members.append({senderOnOwnDevice(phone), SDK_GROUP_MEMBER_ROLE_MEMBER});
        if (HasFatalFailure()) return {};
        SdkCreateGroupInfo info;
        info.groupID = groupID;
        info.groupName = name;
        const int created = run(other->sdk()->groups().createGroup(info, members)).code;
        EXPECT_EQ(created, 0);
        if (created != 0) return {};
        std::vector<OtherDevice*> devices{other.get()};
        for (auto& sender : senders) devices.push_back(sender.get());
        return devices;
    }

    std::vector<std::unique_ptr<OtherDevice>> senders;
};

TEST_F(ChatBurstE2E, e2eABurstFromSeveralSendersIntoTheOpenChatIsFollowedToTheNewest) {
    // ---- Three members on their own devices, in a group of the friend's with me.
    const QString groupID = QStringLiteral("52000001");
    const std::vector<OtherDevice*> from =
        groupOnDevices(groupID, QStringLiteral("burst"), {QStringLiteral("13900000011"), QStringLiteral("13900000012")});
    ASSERT_EQ(from.size(), 3u);
    QStringList before;
    for (auto& send : fire(from, groupID, QStringLiteral("hello"), 3, before)) ASSERT_EQ(run(std::move(send)).code, 0);

    // ---- The group's chat open at its newest message.
    const QString chat = QStringLiteral("group_") + groupID;
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return listsAll(page, before) && newestAtBottom(page); }, kStepMs))
        << listedTexts(page).join(u',').toStdString();
    DesktopMessageList* list = page->messageList();
    ShowCounter chip(list->bottomChip());

    // ---- 240 texts from the three at once; nobody touches the chat.
    QStringList burst;
    auto sends = fire(from, groupID, QStringLiteral("burst"), 240, burst);
    ASSERT_EQ(sends.size(), 240u);
    QElapsedTimer burstClock;
    burstClock.start();
    const bool accepted = waitUntil([&] {
        return std::all_of(sends.begin(), sends.end(), [](const auto& send) { return send.isReady(); });
    }, 30000);
    const qint64 acceptedMs = burstClock.elapsed();
    const bool arrived = waitUntil([&] { return listsAll(page, burst); }, 30000);
    const qint64 listedMs = burstClock.elapsed();
    ASSERT_TRUE(accepted) << "the service did not take the burst in";
    for (auto& send : sends) EXPECT_EQ(run(std::move(send)).code, 0);
    std::printf("[burst] %lld texts from %zu senders: taken in by the service within %lld ms, all listed after %lld ms\n",
                qlonglong(burst.size()), from.size(), qlonglong(acceptedMs), qlonglong(listedMs));
    const ChatState state = client->container()->read(chatProvider, chat)->state();
    ASSERT_TRUE(arrived) << "listed " << list->model()->messageCount() << " of " << state.messages.size()
                         << " messages, held back " << list->pendingNewMessageCount() << ", chip \""
                         << list->bottomChip()->text().toStdString() << "\"";
    ASSERT_TRUE(waitUntil([&] { return newestAtBottom(page); }, kStepMs));
    EXPECT_EQ(list->pendingNewMessageCount(), 0);
    EXPECT_TRUE(list->isAtBottom());
    EXPECT_FALSE(list->bottomChip()->isVisible()) << list->bottomChip()->text().toStdString();
    EXPECT_EQ(chip.shown, 0) << "the chip showed during the burst";
    EXPECT_TRUE(bubbleOf(page, state.messages.last().msgId()));
    snapshot(QStringLiteral("chat-burst-1-followed"));

    // ---- Scrolled away with the wheel, the next arrivals wait behind the chip.
    QWidget* viewport = list->list()->viewport();
    ASSERT_TRUE(waitUntil([&] {
        if (!list->isAtBottom()) return true;
        wheelOver(viewport, 120);
        return false;
    }, kStepMs));
    QStringList later;
    for (auto& send : fire(from, groupID, QStringLiteral("later"), 5, later)) ASSERT_EQ(run(std::move(send)).code, 0);
    ASSERT_TRUE(waitUntil([&] { return list->pendingNewMessageCount() == 5; }, kStepMs))
        << list->pendingNewMessageCount();
    EXPECT_TRUE(list->bottomChip()->isVisible());
    EXPECT_EQ(list->bottomChip()->text(), QStringLiteral("5条新消息"));
    clickOn(list->bottomChip());
    ASSERT_TRUE(waitUntil([&] { return listsAll(page, later) && newestAtBottom(page); }, kStepMs));
    EXPECT_FALSE(list->bottomChip()->isVisible());
}

TEST_F(ChatBurstE2E, e2eTheWheelTurnedDuringAFastStreamLeavesTheNewestAndTheChipCountsOnlyLaterArrivals) {
    const QString groupID = QStringLiteral("52000002");
    const std::vector<OtherDevice*> from = groupOnDevices(groupID, QStringLiteral("stream"), {QStringLiteral("13900000021")});
    ASSERT_EQ(from.size(), 2u);
    QStringList before;
    for (auto& send : fire(from, groupID, QStringLiteral("earlier"), 20, before)) ASSERT_EQ(run(std::move(send)).code, 0);

    const QString chat = QStringLiteral("group_") + groupID;
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return listsAll(page, before) && newestAtBottom(page); }, kStepMs));
    DesktopMessageList* list = page->messageList();
    ChatNotifier* notifier = client->container()->read(chatProvider, chat);
    QWidget* viewport = list->list()->viewport();

    // 20 texts a second, one by one, in turn from the two members (made
    // beforehand: enough for 20 s, which the steps below take a fraction of).
    QStringList streamed;
    const std::vector<SdkMessage> made = make(from, QStringLiteral("stream"), 400, streamed);
    ASSERT_EQ(made.size(), 400u);
    std::vector<QCoro::Task<SdkResult<SdkMessage>>> sends;
    QTimer pacer;
    pacer.setInterval(50);
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        const size_t i = sends.size();
        if (i == made.size()) return pacer.stop();
        sends.push_back(from[i % from.size()]->sdk()->messages().sendMessage(made[i], {}, groupID));
    });
    pacer.start();

    for (const int notches : {3, 10}) {
        SCOPED_TRACE(notches);
        // Followed while nobody touches the chat.
        const qsizetype flowing = notifier->state().messages.size() + 5;
        ASSERT_TRUE(waitUntil([&] { return notifier->state().messages.size() >= flowing && newestAtBottom(page); },
                              kStepMs));
        // A person's notches, each after the next arrival, as the stream outruns the hand.
        wheelOver(viewport, 120);
        const qsizetype leftAt = notifier->state().messages.size();
        for (int n = 1; n < notches; ++n) {
            const qsizetype seen = notifier->state().messages.size();
            ASSERT_TRUE(waitUntil([&] { return notifier->state().messages.size() > seen; }, kStepMs));
            wheelOver(viewport, 120);
        }
        const qsizetype after = notifier->state().messages.size() + 5;
        ASSERT_TRUE(waitUntil([&] { return notifier->state().messages.size() >= after; }, kStepMs));
        const qsizetype arrived = notifier->state().messages.size() - leftAt;
        EXPECT_FALSE(list->isAtBottom());
        EXPECT_FALSE(newestAtBottom(page)) << "the arrivals took the view back to the newest";
        EXPECT_EQ(list->pendingNewMessageCount(), arrived);
        EXPECT_TRUE(list->bottomChip()->isVisible());
        EXPECT_EQ(list->bottomChip()->text(), QString::number(arrived) + QStringLiteral("条新消息"));
        snapshot(QStringLiteral("chat-stream-wheel-%1").arg(notches));
        // The chip takes the view back to the newest, which is followed again.
        clickOn(list->bottomChip());
        ASSERT_TRUE(waitUntil([&] { return list->isAtBottom() && newestAtBottom(page); }, kStepMs));
    }
    pacer.stop();
    for (auto& send : sends) EXPECT_EQ(run(std::move(send)).code, 0);
    streamed = streamed.mid(0, qsizetype(sends.size()));
    ASSERT_TRUE(waitUntil([&] { return listsAll(page, streamed) && newestAtBottom(page); }, kStepMs));
    EXPECT_FALSE(list->bottomChip()->isVisible());
}

}  // namespace
}  // namespace velora::test
