// The message row as a view: its forms in multi-select mode, the side of the
// selection circle, clicks on the bubble, the re-edit window at click time,
// and, against the chat core in process, the retry and the add-friend link.
#include "im_fixture.h"
#include "op_faults.h"
#include "test_util.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace velora::test {

namespace {

// Builds message rows from made-up messages, shows each in its own window and checks which pieces
// exist, where they sit and what a click on them triggers. The plain tests pass callbacks through
// the row's inputs and count the calls. The fixture tests add a provider container as the root, so
// that a row's retry reaches the chat state of its conversation, and they either swap in a retry
// runner or let the real one send. The id made here encodes type and status, so type 1 with status
// 3 gives m-1-3, which the retry test relies on.
ChatMessage message(int type, int status, bool self, const QString& conversation = QStringLiteral("c2c_bob"),
                    qint64 timestamp = 1'700'000'000) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("m-%1-%2").arg(type).arg(status);
    f.conversationID = conversation;
    f.type = type;
    f.status = status;
    f.isSelf = self;
    f.senderID = self ? QStringLiteral("alice") : QStringLiteral("bob");
    f.senderNickname = self ? QStringLiteral("Alice") : QStringLiteral("Bob");
    f.text = QStringLiteral("hello");
    f.timestamp = timestamp;
    return ChatMessage(f);
}

// A row in a window of its own, laid out at 600 px.
struct Shown {
    explicit Shown(MessageBubble::Inputs in) {
        window.resize(600, 400);
        row = new MessageBubble(std::move(in), &window);
        // No layout manages the row, so its height is set by hand: the height it asks for at 600
        // px, or 200 when heightForWidth gives nothing positive.
        row->setGeometry(0, 0, 600, row->heightForWidth(600) > 0 ? row->heightForWidth(600) : 200);
        window.show();
        // Lets the show and layout events run before a test reads positions or sends clicks.
        QCoreApplication::processEvents();
    }
    QWidget window;
    // Owned by window through the parent link, so the pointer is valid as long as this struct
    // lives, unless a test deletes the row itself.
    MessageBubble* row;
};

// The centre of piece in the coordinates of the widget `of`, which must be an ancestor of piece
// for mapTo to work.
QPoint centreIn(QWidget* piece, QWidget* of) {
    return piece->mapTo(of, piece->rect().center());
}

}  // namespace

TEST(MessageBubbleTest, RevokedAndTipsRowsIgnoreMultiSelect) {
    // The first row has the revoked status 5, the second the tips type 9 with an ordinary status,
    // so both ways out of the full form are covered.
    for (const ChatMessage& m : {message(1, 5, true), message(9, 2, false)}) {
        int selected = 0;
        Shown s({.message = m, .multiSelect = true, .onSelect = [&] { ++selected; }});
        EXPECT_NE(s.row->form(), RowForm::Full);
        EXPECT_EQ(s.row->selectionCircle(), nullptr);
        QTest::mouseClick(s.row, Qt::LeftButton, {}, QPoint(300, s.row->height() / 2));
        EXPECT_EQ(selected, 0);
    }
}

TEST(MessageBubbleTest, CircleIsOutermostOnBothSidesAndTheBubbleSelects) {
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "own" : "others'");
        int selected = 0;
        Shown s({.message = message(1, 2, own), .multiSelect = true, .onSelect = [&] { ++selected; }});
        QWidget* circle = s.row->selectionCircle();
        ASSERT_NE(circle, nullptr);
        // Circle and pieces are both mapped into the row's coordinates, since each may sit at a
        // different depth of the widget tree and their own positions would not compare.
        const QRect circleBox(circle->mapTo(s.row, QPoint()), circle->size());
        for (QWidget* piece : {s.row->bubbleArea(), s.row->avatar(), s.row->statusIndicator()}) {
            // A row need not have all three pieces, so a missing one is skipped.
            if (!piece) continue;
            const QRect box(piece->mapTo(s.row, QPoint()), piece->size());
            // For an own message the circle lies to the right of the pieces, for others' messages
            // to the left. QRect::right() is the last pixel inside the box, so boxes that merely
            // touch also pass.
            if (own) EXPECT_GE(circleBox.left(), box.right());
            else EXPECT_LE(circleBox.right(), box.left());
        }
        // A click on the bubble's text reaches the row, which selects it.
        QWidget* target = s.row->childAt(centreIn(s.row->bubbleArea(), s.row));
        ASSERT_NE(target, nullptr);
        // The click goes straight to the deepest child under the bubble's centre, with the point
        // mapped into that child. The row sees it only if the children let the event through.
        // Exactly one selection also rules out a double report.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(s.row, centreIn(s.row->bubbleArea(), s.row)));
        EXPECT_EQ(selected, 1);
    }
}

TEST(MessageBubbleTest, ReeditHandedOnUpToHundredTwentySeconds) {
    for (const auto& [age, offered] : {std::pair{120, true}, std::pair{121, false}}) {
        SCOPED_TRACE(age);
        // Message timestamps are in seconds and the clock takes milliseconds, hence the factor of
        // 1000. The clock stands at exactly 120 or 121 seconds after the message.
        ScopedVirtualClock clock((1'700'000'000LL + age) * 1000);
        ChatMessageFields f = message(1, 5, true).fields();
        f.revokerID = QStringLiteral("alice");
        int reedits = 0;
        Shown s({.message = ChatMessage(f), .ownUserId = QStringLiteral("alice"), .onReedit = [&] { ++reedits; }});
        auto* line = qobject_cast<RevokedMessage*>(s.row->revokedLine());
        ASSERT_NE(line, nullptr);
        if (offered) {
            ASSERT_NE(line->reeditButton(), nullptr);
            line->reeditButton()->click();
            EXPECT_EQ(reedits, 1);
            // Age 120 becomes 121 while the button is already on screen, so the limit has to be
            // tested again at the click and not just when the row is built.
            clock->advance(std::chrono::seconds(1));  // the row stayed on screen past the window
            line->reeditButton()->click();
            EXPECT_EQ(reedits, 1);
        } else if (line->reeditButton()) {
            line->reeditButton()->click();
            EXPECT_EQ(reedits, 0);
        }
    }
}

TEST(MessageBubbleTest, PiecesByInputs) {
    ChatMessageFields f = message(1, 2, true).fields();
    f.readCount = 0;
    f.isPeerRead = false;
    {
        Shown s({.message = ChatMessage(f)});
        ASSERT_NE(s.row->metaLine(), nullptr);
        EXPECT_NE(s.row->metaLine()->findChild<QWidget*>(QStringLiteral("singleCheck")), nullptr);
    }
    f.isPeerRead = true;
    {
        Shown s({.message = ChatMessage(f)});
        EXPECT_NE(s.row->metaLine()->findChild<QWidget*>(QStringLiteral("doubleCheck")), nullptr);
    }
    f.status = 1;
    // The temporary row lives until the end of the full expression, so the pointer is read while
    // its owner still exists. Status 1 must give no meta line even though the read fields are set.
    EXPECT_EQ(Shown({.message = ChatMessage(f)}).row->metaLine(), nullptr);
    f.status = 2;
    f.conversationID = QStringLiteral("group_g");
    f.readCount = 3;
    {
        int taps = 0;
        Shown s({.message = ChatMessage(f), .onReadCountTap = [&] { ++taps; }});
        ASSERT_NE(s.row->readStateLabel(), nullptr);
        EXPECT_EQ(s.row->readStateLabel()->text(), QStringLiteral("已读3人"));
        // The click lands on the meta line as a whole, not on the label inside it.
        QTest::mouseClick(s.row->metaLine(), Qt::LeftButton, {}, s.row->metaLine()->rect().center());
        EXPECT_EQ(taps, 1);
    }
    // A peer text in a group: its name as plain text, never markup.
    ChatMessageFields peer = message(1, 2, false, QStringLiteral("group_g")).fields();
    peer.senderNickname = QStringLiteral("<b>Bob</b>");
    Shown named({.message = ChatMessage(peer)});
    ASSERT_NE(named.row->senderName(), nullptr);
    EXPECT_EQ(named.row->senderName()->textFormat(), Qt::PlainText);
    EXPECT_LE(named.row->senderName()->maximumWidth(), 360);

    // Failure tips: the link only for the friendship codes.
    ChatMessageFields failed = message(1, 3, true).fields();
    failed.localCustomInt = 20010;
    Shown tipped({.message = ChatMessage(failed)});
    ASSERT_NE(tipped.row->failureTips(), nullptr);
    EXPECT_TRUE(tipped.row->failureTips()->text().contains(QStringLiteral("点击添加好友")));
    EXPECT_TRUE(tipped.row->retryAction() != nullptr);
    // Same failed message with a code outside the friendship group: tips are still shown, but
    // without the link text.
    failed.localCustomInt = 10010;
    Shown plain({.message = ChatMessage(failed)});
    EXPECT_FALSE(plain.row->failureTips()->text().contains(QStringLiteral("点击添加好友")));
}

class MessageRowCoreTest : public ImFixture {
protected:
    void SetUp() override {
        ImFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the container would be built on a half-prepared fixture.
        if (HasFatalFailure()) return;
        container_ = std::make_unique<ProviderContainer>();
        ProviderContainer::setRoot(container_.get());
    }
    void TearDown() override {
        // The runner is static and may capture a test's locals by reference, so it has to go
        // before the next test. The root pointer is then cleared before the container it points to
        // is destroyed, and the base fixture comes down last.
        MessageBubble::setRetryRunner({});
        ProviderContainer::setRoot(nullptr);
        container_.reset();
        ImFixture::TearDown();
    }
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(MessageRowCoreTest, RetryGoesThroughTheConversationsChatState) {
    ChatNotifier* seen = nullptr;
    std::optional<RetryKind> kind;
    QString id;
    MessageBubble::setRetryRunner([&](ChatNotifier& chat, RetryKind k, QString msgId)
                                      -> QCoro::Task<std::optional<ChatMessage>> {
        seen = &chat;
        kind = k;
        id = msgId;
        co_return message(1, 2, true);
    });
    Shown s({.message = message(1, 3, true)});
    ASSERT_TRUE(s.row->retryAction() != nullptr);
    // The first call fetches the stored action, the second runs it.
    s.row->retryAction()();
    QCoreApplication::processEvents();
    // The runner must receive the very notifier that the container holds for c2c_bob, not a second
    // one with its own message list.
    EXPECT_EQ(seen, container_->read(chatProvider, QStringLiteral("c2c_bob")));
    EXPECT_EQ(kind, RetryKind::Native);
    EXPECT_EQ(id, QStringLiteral("m-1-3"));
    EXPECT_EQ(s.window.findChild<QWidget*>(MessageBubble::kRetryBoxName), nullptr);
}

TEST_F(MessageRowCoreTest, RetryingAFailedTextSendsItThroughTheChatState) {
    ChatNotifier* chat = container_->read(chatProvider, QStringLiteral("c2c_bob"));
    run(chat->reloadMessages());
    // Shared with the fault's predicate, so that flipping it later lets the same operation through
    // without removing the fault.
    auto refusing = std::make_shared<bool>(true);
    failOp(*core_, QStringLiteral("message.send"), 20009, QStringLiteral("not friends"),
           [refusing](const QJsonObject&) { return *refusing; });
    EXPECT_FALSE(run(chat->sendTextMessage(QStringLiteral("again"))));
    // The refused message stays in the list with status 3, and that stored copy is what the row
    // below is given to retry.
    ASSERT_EQ(chat->state().messages.size(), 1);
    const ChatMessage failed = chat->state().messages.first();
    ASSERT_EQ(failed.status(), 3);

    *refusing = false;
    Shown s({.message = failed});
    ASSERT_TRUE(s.row->retryAction() != nullptr);
    s.row->retryAction()();
    // Waiting for size 1 together with status 2 shows that the retry replaced the failed entry; a
    // second entry beside it would never satisfy this.
    ASSERT_TRUE(waitUntil([&] {
        return chat->state().messages.size() == 1 && chat->state().messages.first().status() == 2;
    }));
    EXPECT_EQ(chat->state().messages.first().text(), QStringLiteral("again"));
    EXPECT_EQ(s.window.findChild<QWidget*>(MessageBubble::kRetryBoxName), nullptr);
}

TEST_F(MessageRowCoreTest, FailedRetryShowsThePrivateBoxNotAToast) {
    // An empty result is how the runner reports a failed retry.
    MessageBubble::setRetryRunner([](ChatNotifier&, RetryKind, QString) -> QCoro::Task<std::optional<ChatMessage>> {
        co_return std::nullopt;
    });
    Shown s({.message = message(1, 3, true)});
    // Placed before the retry so that a failure reported through the toast layer would change the
    // text checked below.
    ToastUtils::showCenterToast(&s.window, QStringLiteral("earlier toast"));
    s.row->retryAction()();
    QCoreApplication::processEvents();
    auto* box = s.window.findChild<QLabel*>(MessageBubble::kRetryBoxName);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("重新发送失败"));
    EXPECT_EQ(box->y(), 160);  // 40 % of the window's height
    // The toast layer is untouched: the earlier toast still shows.
    EXPECT_EQ(ToastUtils::currentText(&s.window), QStringLiteral("earlier toast"));
    clock_->advance(std::chrono::milliseconds(MessageBubble::kRetryBoxMs));
    QCoreApplication::processEvents();
    // A widget released with deleteLater is not necessarily removed by processEvents outside a
    // running event loop, so the deferred deletes are sent explicitly before looking for the box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.window.findChild<QWidget*>(MessageBubble::kRetryBoxName), nullptr);
}

TEST_F(MessageRowCoreTest, AddFriendLinkOpensTheDialogForTheLookedUpUser) {
    auto bob = signIn(QStringLiteral("bob"));
    sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi"));
    ChatMessageFields f = message(1, 3, true).fields();
    f.localCustomInt = 20009;
    Shown s({.message = ChatMessage(f)});
    run(s.row->openAddFriend());
    QCoreApplication::processEvents();
    AddFriendDialog* dialog = AddFriendDialog::openDialog(&s.window);
    ASSERT_NE(dialog, nullptr);
    // Closes the first dialog, so that the null check at the end can only meet one opened by the
    // second lookup.
    dialog->finish(false);

    // The row goes away while the lookup runs: nothing opens.
    auto* row = new MessageBubble({.message = ChatMessage(f)}, &s.window);
    // A QCoro task starts running when called, so the lookup is already under way when the row is
    // deleted. Finishing it afterwards checks that the rest of the coroutine copes without its
    // row.
    auto lookup = row->openAddFriend();
    delete row;
    run(std::move(lookup));
    QCoreApplication::processEvents();
    EXPECT_EQ(AddFriendDialog::openDialog(&s.window), nullptr);
}

}  // namespace velora::test
