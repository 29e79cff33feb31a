/*
 * Drives the add-friend dialog through its widgets against an in-process server core, and checks
 * the code-point helpers behind limited text fields. open() starts the dialog and stores its
 * unfinished task, the test then types and clicks, and answer() runs the task to its result. A
 * test therefore has to close the dialog or start a successful send before it asks for the answer.
 */
#include "contacts_fixture.h"
#include "dialog_host.h"
#include "op_faults.h"

#include "devserver/core/friend_application_store.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/text_limit.h"
#include "test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

// Without custom info the contact has no number to show, which is the case the missing-number test
// relies on.
Contact dave(const QString& nickName = QStringLiteral("Dave"), Contact::CustomInfo custom = {}) {
    Contact c;
    c.userID = QStringLiteral("dave");
    c.nickName = nickName;
    c.customInfo = std::move(custom);
    return c;
}

class AddFriendDialogTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code would go on with a null core.
        if (HasFatalFailure()) return;
        signInAlice();
        UserInfoState me;
        me.userId = QStringLiteral("alice");
        me.nickname = QStringLiteral("Alice");
        // The nickname ends up in the default greeting, which the prefill test compares.
        container_->read(userInfoProvider)->setState(me);
        host_ = std::make_unique<DialogHost>(container_.get());
    }
    void TearDown() override {
        // The host was built on the container, so it has to go before the base fixture resets it.
        host_.reset();
        ContactsFixture::TearDown();
    }
    AddFriendDialog* open(Contact contact) {
        // The task is kept rather than awaited so that the test can use the widgets meanwhile.
        // QCoro tasks start running at once, which is why the dialog can be looked up on the next
        // line.
        shown_.emplace(AddFriendDialog::show(&host_->window, std::move(contact), [this] { ++added_; }));
        return AddFriendDialog::openDialog(&host_->window);
    }
    // Moves the task out, so it can be called once for each open().
    bool answer() { return run(std::move(*shown_)); }
    QString toast() { return ToastUtils::currentText(&host_->window); }

    std::unique_ptr<DialogHost> host_;
    std::optional<QCoro::Task<bool>> shown_;
    int added_ = 0;
};

TEST(TextLimit, CountsCodePoints) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two UTF-16 units
    EXPECT_EQ(codePointCount(emoji + QStringLiteral("ab")), 3);
    EXPECT_EQ(truncateToCodePoints(emoji + emoji + emoji, 2), emoji + emoji);
    EXPECT_EQ(truncateToCodePoints(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    EXPECT_EQ(truncateToCodePoints(QStringLiteral("abc"), 0), QString());
}

// A change over the limit keeps the text around it and the whole characters
// of what it brought that fit, as a field's maxLength does, counting code points.
TEST(TextLimit, AChangeKeepsWhatFitsOfWhatItBrings) {
    const QString a = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
    // Compared unit by unit, a+a and a+b+a agree for three units, which ends inside a surrogate
    // pair. The expected result, a+a with the cursor at 2, needs the change to begin at a whole
    // character.
    const QString b = QString::fromUtf8("\xF0\x9F\x98\x83");  // U+1F603, the same high surrogate
    // The limit counts code points but the cursor counts UTF-16 units. Pasting three emoji into
    // "ab" with a limit of 3 leaves room for one: the text becomes "a", emoji, "b", and the cursor
    // stands at 1 + 2 = 3.
    struct Case {
        const char* name;
        QString before, after;
        qsizetype max;
        QString text;
        qsizetype cursor;
        qsizetype changeEnd;  // -1: unknown
    } cases[] = {
        {"within the limit", "ab", "abc", 3, "abc", 3, -1},
        {"a key in the middle of a full text", "abc", "abXc", 3, "abc", 2, -1},
        {"a paste in the middle, part fits", "ab", "aXYZb", 4, "aXYb", 3, -1},
        {"an emoji pasted where one letter fits", "ab", "a" + a + a + "b", 3, "a" + a + "b", 3, -1},
        {"an emoji between two, none fits", a + a, a + b + a, 2, a + a, 2, -1},
        {"an emoji in place of a letter", "xyz", "x" + a + "z", 3, "x" + a + "z", 4, -1},
        {"the text around the change already over", "abcdef", "abcdefg", 3, "abc", 3, -1},
        // Pasted over the whole text, ending like it: the change ends where the cursor is.
        {"a paste over all, ending alike", a + a + a, "xy" + a + a, 3, "xy" + a, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case changeEnd is 6, the full length of the new text, so all four characters
        // count as pasted. The first three fit, x, y and one emoji, which puts the cursor at 4.
        // Without it, the matching emoji at the end could pass for old text.
        const FittedText fitted = fitToCodePoints(c.before, c.after, c.max, c.changeEnd);
        EXPECT_EQ(fitted.text, c.text);
        EXPECT_EQ(fitted.cursor, c.cursor);
    }
}

TEST_F(AddFriendDialogTest, PrefillsLimitsAndNoCounters) {
    AddFriendDialog* d = open(dave(QStringLiteral("Dave"), {{QStringLiteral("UserName"), QStringLiteral("v_dave")}}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->greetingEdit()->text(), buildDefaultFriendGreeting(QStringLiteral("Alice")));
    EXPECT_EQ(d->remarkEdit()->text(), QStringLiteral("Dave"));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("addFriendNumber"))->text(), QStringLiteral("Velora号：v_dave"));
    // A length counter such as "4/50" would contain a slash, so no label may have one.
    for (QLabel* label : d->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QLatin1Char('/'))) << label->text().toStdString();

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QLineEdit* edit;
        int limit;
    };
    for (const Case& c : {Case{d->greetingEdit(), 50}, Case{d->remarkEdit(), 30}}) {
        c.edit->clear();
        QTest::keyClicks(c.edit, QString(c.limit + 5, QLatin1Char('x')));
        EXPECT_EQ(c.edit->text().size(), c.limit);
        // For the greeting this is 53 emoji, or 106 units, of which 50 emoji must remain. A limit
        // counted in UTF-16 units would keep only 25.
        c.edit->setText(emoji.repeated(c.limit + 3));  // paste-like: two units per character
        EXPECT_EQ(codePointCount(c.edit->text()), c.limit);
        EXPECT_EQ(c.edit->text(), emoji.repeated(c.limit));
    }
    d->closeButton()->click();
    EXPECT_FALSE(answer());
}

TEST_F(AddFriendDialogTest, LongNicknameIsCutAndMissingNumberShowsNothing) {
    AddFriendDialog* d = open(dave(QString(40, QLatin1Char('n'))));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->remarkEdit()->text(), QString(30, QLatin1Char('n')));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("addFriendNumber"))->text(), QStringLiteral("Velora号："));
    d->closeButton()->click();
    EXPECT_FALSE(answer());
}

TEST_F(AddFriendDialogTest, EmptiedFieldsSendOnceAndCloseWithTrue) {
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "friend.add", calls);
    AddFriendDialog* d = open(dave());
    ASSERT_TRUE(d);
    d->greetingEdit()->clear();
    // Blanks alone count as no remark: the stored application is expected to hold an empty string,
    // just as the cleared greeting must not fall back to the default.
    d->remarkEdit()->setText(QStringLiteral("   "));
    d->addButton()->click();
    // Checked before answer() runs the event loop, while the request is still under way.
    EXPECT_TRUE(d->isSending());
    EXPECT_TRUE(d->addButton()->text().isEmpty());  // the spinner shows instead
    d->addButton()->click();                         // ignored while sending
    EXPECT_TRUE(answer());
    EXPECT_EQ(calls->size(), 1);
    EXPECT_EQ(toast(), QStringLiteral("好友申请已发送"));
    EXPECT_EQ(added_, 1);
    EXPECT_FALSE(AddFriendDialog::openDialog(&host_->window));
    const auto application =
        devserver::FriendApplicationStore(*core_).find(QStringLiteral("alice"), QStringLiteral("dave"));
    ASSERT_TRUE(application);
    EXPECT_EQ(application->addWording, QString());
    EXPECT_EQ(application->remark, QString());
    // The detail state for this user must follow the successful request too, not just the dialog.
    EXPECT_TRUE(container_->read(userDetailProvider, QStringLiteral("dave"))->state().isFriend);
}

TEST_F(AddFriendDialogTest, FailureKeepsDialogAndTexts) {
    failOp(*core_, "friend.add", 30001, "refused");
    AddFriendDialog* d = open(dave());
    ASSERT_TRUE(d);
    d->greetingEdit()->setText(QStringLiteral("hello there"));
    d->addButton()->click();
    // Waits on the sending flag instead of answer(), because a failure leaves the dialog open and
    // its task without a result.
    ASSERT_TRUE(waitUntil([&] { return !d->isSending(); }));
    EXPECT_EQ(toast(), QStringLiteral("发送失败，请重试"));
    // The same pointer shows that the dialog stayed open rather than being replaced by a new one.
    EXPECT_EQ(AddFriendDialog::openDialog(&host_->window), d);
    EXPECT_EQ(d->greetingEdit()->text(), QStringLiteral("hello there"));
    EXPECT_EQ(d->remarkEdit()->text(), QStringLiteral("Dave"));
    EXPECT_EQ(d->addButton()->text(), QStringLiteral("添 加"));
    d->closeButton()->click();
    EXPECT_FALSE(answer());
    EXPECT_EQ(added_, 0);
}

TEST_F(AddFriendDialogTest, CloseAnswersFalseAndSendsNothing) {
    auto calls = std::make_shared<QStringList>();
    recordOp(*core_, "friend.add", calls);
    AddFriendDialog* d = open(dave());
    ASSERT_TRUE(d);
    d->closeButton()->click();
    EXPECT_FALSE(answer());
    // Gives a request wrongly sent on closing the time to reach the recorder before the list is
    // checked.
    drain();
    EXPECT_TRUE(calls->isEmpty());
    EXPECT_EQ(added_, 0);
}

}  // namespace
}  // namespace velora::test
