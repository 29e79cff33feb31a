/*
 * Drives the user detail page and the add-friend page as real widgets in a host window, using
 * clicks and key strokes, and compares what they show with what the service and the providers
 * hold. The fixture signs alice in, builds a page on the shared container and window, and tears
 * the pages down before the window. Results arrive through the event loop, so a test first waits
 * for a state or a toast, or runs drain() and settle(), and only then looks widgets up again. A
 * second fixture adds an HTTP server whose canned answers feed the user search.
 */
#include "contacts_fixture.h"
#include "dialog_host.h"
#include "op_faults.h"

#include "core/config/app_config.h"
#include "core/storage/user_storage.h"
#include "devserver/core/user_store.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/search_user_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "test_server.h"
#include "test_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTest>
#include <QUrlQuery>

#include <cmath>

namespace velora::test {
namespace {

// Holds the window and the pages under test. The pages are built on the host's window, so they
// must be gone before it: TearDown resets both of them, then the host, and only then lets the base
// fixture take its own state down.
class UserPagesTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so this one has to stop by itself
        // before it uses a container that may not be there.
        if (HasFatalFailure()) return;
        signInAlice();
        // The providers are filled by hand: signing in at the service gives the pages neither a
        // signed-in auth state nor the user info from which they tell "me" from others.
        container_->read(authProvider)
            ->setState(AuthState{true, LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}});
        UserInfoState me;
        me.userId = QStringLiteral("alice");
        me.nickname = QStringLiteral("Alice");
        container_->read(userInfoProvider)->setState(me);
        // The storage is one shared instance, so a user blocked by an earlier test would still be
        // blocked here unless the list is emptied.
        UserStorage::instance().setBlockedUsers({});
        host_ = std::make_unique<DialogHost>(container_.get());
    }
    void TearDown() override {
        page_.reset();
        addPage_.reset();
        host_.reset();
        ContactsFixture::TearDown();
    }

    // Opens the page for `userId` and returns once its user is loaded. A second call replaces the
    // page, so pointers to the earlier page or to its children must not be used after it. The user
    // id inside `params` is overwritten by the argument.
    DesktopUserDetailPage* open(const QString& userId, DesktopUserDetailPage::Params params = {}) {
        params.userId = userId;
        page_.reset(new DesktopUserDetailPage(container_.get(), std::move(params), &host_->window));
        page_->resize(host_->window.size());
        page_->show();
        UserDetailNotifier* detail = container_->read(userDetailProvider, userId);
        // The loading flag alone is not enough: it can be down while no user is there yet, so both
        // conditions are needed before a test reads the rows.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return !detail->state().isLoading && detail->state().user;
        }));
        // drain() comes first because the work it finishes can replace views, and settle() then
        // removes the replaced ones.
        drain();
        settle();
        return page_.get();
    }
    // Pending events run and replaced views are gone.
    static void settle() {
        // processEvents() does not carry out deleteLater() at this loop level, so the second call
        // sends those events explicitly. Without it findChild() could still return a replaced
        // view, and checks that a widget is absent would fail.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Searches the page's whole tree and gives null when no child has this name and type; the
        // tests use that null as proof that a row was not built.
        return page_->findChild<T*>(name);
    }
    QString text(const QString& name) const {
        QLabel* label = find<QLabel>(name);
        // A missing label gives a marker text, so a comparison fails with a readable message where
        // a null pointer would crash the test.
        return label ? label->text() : QStringLiteral("<none>");
    }
    QString toast() { return ToastUtils::currentText(&host_->window); }
    // Writes the viewer's role and the ban flag straight into the group's provider, with no
    // request to the service. It takes the bare id, "g1", while the page parameter carries the
    // prefixed form, "group_g1". An open page has to follow the change, since nothing here reopens
    // it.
    void setGroup(const QString& groupId, GroupRoleType role, bool ban) {
        GroupDetailState state;
        Group group;
        group.groupID = groupId;
        group.role = role;
        state.group = group;
        state.isBanAddStrangers = ban;
        container_->read(groupDetailProvider, groupId)->setState(state);
        settle();
    }
    void setNumber(const QString& userId, const QString& number) {
        // The account service keeps this field; the test writes it in place.
        devserver::UserStore users(*core_);
        // ensure() has to succeed before the pointer from find() is dereferenced. The record is
        // copied, given one more entry and written back whole, so its other fields survive. The
        // tests call this before open(), so that the page's load can pick the number up.
        ASSERT_TRUE(users.ensure(userId));
        devserver::UserRecord user = *users.find(userId);
        user.customInfo.insert(QStringLiteral("UserName"), number);
        ASSERT_TRUE(users.upsert(user));
    }

    std::unique_ptr<DialogHost> host_;
    std::unique_ptr<DesktopUserDetailPage> page_;
    std::unique_ptr<DesktopAddFriendPage> addPage_;
};

// Checks the row rules as a plain function, without a window or a service; the page tests below
// then cover how the rows look on screen.
TEST(UserDetailRowsTest, RowsFollowWhoIsLooking) {
    // me, friend, ban, admin, chat listed, chat buttons
    EXPECT_EQ(userDetailRows(true, true, true, true, true, true), UserDetailRows{});
    // Being a friend outweighs the ban: with the ban on and a viewer who is no admin, the number
    // still stays unmasked and no hint appears.
    const UserDetailRows friendRows = userDetailRows(false, true, true, false, true, true);
    EXPECT_TRUE(friendRows.friendRows && friendRows.pin && friendRows.chatButtons && friendRows.report);
    EXPECT_FALSE(friendRows.maskNumber || friendRows.addButton || friendRows.banHint);
    // Pinning needs a chat that is listed, so a friend without one keeps the other rows but loses
    // the pin.
    EXPECT_FALSE(userDetailRows(false, true, false, false, false, true).pin);
    EXPECT_FALSE(userDetailRows(false, true, false, false, true, false).chatButtons);
    // The one masked combination: not me, not a friend, ban on, not an admin. The chat buttons
    // stay away although the caller asked for them.
    const UserDetailRows banned = userDetailRows(false, false, true, false, false, true);
    EXPECT_TRUE(banned.maskNumber && banned.banHint);
    EXPECT_FALSE(banned.addButton || banned.friendRows || banned.chatButtons);
    // Two ways for a stranger to escape the mask: the ban is on but the viewer is an admin, or
    // there is no ban and the role does not matter.
    for (const auto& [ban, admin] : {std::pair{true, true}, std::pair{false, false}}) {
        const UserDetailRows r = userDetailRows(false, false, ban, admin, false, true);
        EXPECT_TRUE(r.addButton);
        EXPECT_FALSE(r.maskNumber || r.banHint);
    }
}

// The service knows alice like any other user, so only the comparison with the signed-in id keeps
// the friend and stranger rows off her own page.
TEST_F(UserPagesTest, MyselfShowsTheHeaderAlone) {
    setNumber(QStringLiteral("alice"), QStringLiteral("v_alice"));
    open(QStringLiteral("alice"));
    EXPECT_EQ(page_->rows(), UserDetailRows{});
    EXPECT_EQ(text(QStringLiteral("userDetailNumber")), QStringLiteral("Velora号：v_alice"));
    // QLabel guesses the format by default, and a name containing markup would then be rendered as
    // rich text; plain text shows it as typed.
    EXPECT_EQ(find<QLabel>(QStringLiteral("userDetailName"))->textFormat(), Qt::PlainText);
    for (const char* name : {"userDetailRemarkRow", "userDetailCommonGroups", "userDetailAdd", "userDetailBanHint",
                             "userDetailMessage", "userDetailDelete"})
        EXPECT_FALSE(find(QString::fromLatin1(name))) << name;
    // Unlike the rows above, the report button is built and merely hidden, so the check is on
    // visibility and not on a null pointer.
    EXPECT_FALSE(find(QStringLiteral("userDetailReport"))->isVisible());
}

TEST_F(UserPagesTest, StrangerFromABanGroupIsMaskedForAMemberOnly) {
    setNumber(QStringLiteral("dave"), QStringLiteral("v_dave"));
    DesktopUserDetailPage::Params params;
    // The page gets the conversation form of the id and has to strip the prefix to reach the "g1"
    // state that setGroup() writes below.
    params.groupId = QStringLiteral("group_g1");
    open(QStringLiteral("dave"), params);

    setGroup(QStringLiteral("g1"), GroupRoleType::member, true);
    // The mask has seven stars while "v_dave" has six characters, so the masked number does not
    // give the real length away.
    EXPECT_EQ(text(QStringLiteral("userDetailNumber")), QStringLiteral("Velora号：*******"));
    ASSERT_TRUE(find(QStringLiteral("userDetailBanHint")));
    EXPECT_FALSE(find(QStringLiteral("userDetailAdd")));

    // Only the role changes here and the ban stays on: the open page must swap the hint for the
    // add button and bring the number back.
    setGroup(QStringLiteral("g1"), GroupRoleType::owner, true);
    EXPECT_EQ(text(QStringLiteral("userDetailNumber")), QStringLiteral("Velora号：v_dave"));
    EXPECT_TRUE(find(QStringLiteral("userDetailAdd")));
    EXPECT_FALSE(find(QStringLiteral("userDetailBanHint")));

    // Without a group: the number and the add button.
    open(QStringLiteral("dave"));
    EXPECT_EQ(text(QStringLiteral("userDetailNumber")), QStringLiteral("Velora号：v_dave"));
    EXPECT_TRUE(find(QStringLiteral("userDetailAdd")));
}

// Runs three edits in a row on one page: a new remark, the same one again, and an empty one. The
// recorded friend.setInfo calls show which of them reached the service: the count goes to 1, stays
// at 1, then goes to 2.
TEST_F(UserPagesTest, RemarkSavesOnceOnEnterAndKeepsQuietWhenUnchanged) {
    auto stores = std::make_shared<QStringList>();
    recordOp(*core_, QStringLiteral("friend.setInfo"), stores);
    open(QStringLiteral("bob"));
    // Edits as a user would: click the row, wait for the field, replace its whole text, press
    // Enter. The field is fetched on every call because it belongs to one edit only.
    const auto edit = [&](const QString& typed) {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("userDetailRemarkRow")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QLineEdit* field = page_->remarkEdit();
        EXPECT_TRUE(field);
        // The expectation above records the failure, and the return avoids using a null field.
        if (!field) return;
        EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, 1000));
        field->selectAll();
        // Typing an empty string sends no key at all, so an empty remark is made by deleting the
        // selection.
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
    };

    edit(QStringLiteral("Bobby"));
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("备注修改成功"); }));
    drain();
    settle();
    // Enter and a later loss of focus can both end an edit, so the count is read after drain() and
    // settle(), when a second store would have shown up.
    EXPECT_EQ(stores->size(), 1);
    EXPECT_FALSE(page_->isEditingRemark());
    EXPECT_EQ(text(QStringLiteral("userDetailRemark")), QStringLiteral("Bobby"));

    // Unchanged text: nothing stored, no toast.
    const QWidget* lastToast = ToastUtils::currentToast(&host_->window);
    edit(QStringLiteral("Bobby"));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // store or toast time to appear.
    QTest::qWait(50);
    EXPECT_EQ(stores->size(), 1);
    EXPECT_FALSE(page_->isEditingRemark());
    // Compared by widget and not by text: a second success toast would read exactly like the first
    // one.
    EXPECT_EQ(ToastUtils::currentToast(&host_->window), lastToast);

    // Cleared: the empty remark is stored and the row reads "备注名称".
    edit(QString());
    // Clearing counts as a change, so the store count moves from 1 to 2; waiting for the edit to
    // close as well makes sure the row is back before it is read.
    ASSERT_TRUE(waitUntil([&] { return stores->size() == 2 && !page_->isEditingRemark(); }));
    drain();
    settle();
    EXPECT_EQ(container_->read(userDetailProvider, QStringLiteral("bob"))->state().user->remark, QString());
    EXPECT_EQ(text(QStringLiteral("userDetailRemark")), QStringLiteral("备注名称"));
}

// The limit is 100 characters counted as code points. Counted in UTF-16 units it would cut the 60
// emoji (120 units) down to 50 on opening, and leaving the field would then store a shortened
// remark the user never typed.
TEST_F(UserPagesTest, RemarkFieldCountsCodePointsAndSavesOnlyAChange) {
    // A stored remark of 60 emoji: 60 characters, 120 UTF-16 units.
    QString emoji;
    for (int i = 0; i < 60; ++i) emoji += QString::fromUcs4(U"\U0001F600");
    // The remark is stored before recording starts, so the list below holds only what the page
    // itself sends.
    ASSERT_TRUE(run(container_->read(userDetailProvider, QStringLiteral("bob"))->updateRemark(QStringLiteral("bob"), emoji)));
    auto stores = std::make_shared<QStringList>();
    recordOp(*core_, QStringLiteral("friend.setInfo"), stores);
    open(QStringLiteral("bob"));
    const auto openField = [&]() -> QLineEdit* {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("userDetailRemarkRow")), Qt::LeftButton);
        QCoreApplication::processEvents();
        QLineEdit* field = page_->remarkEdit();
        // A function that returns a value cannot use ASSERT, so the failure is noted here and the
        // caller asserts on the pointer. The && keeps a null field from being asked for its focus.
        EXPECT_TRUE(field && waitUntil([&] { return field->hasFocus(); }, 1000));
        return field;
    };

    // Opened and left with Enter: the whole remark was there, nothing is stored.
    QLineEdit* field = openField();
    ASSERT_TRUE(field);
    // Checks the field before anything is typed: all 60 emoji must have passed its limit.
    EXPECT_EQ(field->text(), emoji);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(50);
    drain();
    settle();
    EXPECT_TRUE(stores->isEmpty());
    EXPECT_FALSE(page_->isEditingRemark());
    // The full remark is compared, because the `remark` field can hold a shortened form of a long
    // one.
    EXPECT_EQ(container_->read(userDetailProvider, QStringLiteral("bob"))->state().user->fullRemark(), emoji);

    // Typed up to the limit: 99 characters take one more emoji whole, then nothing.
    field = openField();
    ASSERT_TRUE(field);
    // Selects the 60 emoji, so that the first typed letter replaces them and the count starts from
    // zero.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString(99, QLatin1Char('r')));
    const QString smile = QString::fromUcs4(U"\U0001F642");
    // The emoji is a surrogate pair and goes in as one key event with both units. The first makes
    // 99 + 1 = 100 characters (101 units) and must stay whole; the second emoji and the "x" would
    // be number 101 and must leave the text unchanged.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, smile, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, smile, Qt::NoModifier);
    QTest::keyClicks(field, QStringLiteral("x"));
    const QString typed = QString(99, QLatin1Char('r')) + smile;
    EXPECT_EQ(field->text(), typed);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("备注修改成功"); }));
    drain();
    EXPECT_EQ(stores->size(), 1);
    EXPECT_EQ(container_->read(userDetailProvider, QStringLiteral("bob"))->state().user->fullRemark(), typed);
}

// The text a notice's text area holds.
QString shownText(const QWidget* area) {
    // The notice may show its text in a label or in a text edit, and both are read here. For
    // another widget the returned marker makes the comparison fail.
    if (const auto* label = qobject_cast<const QLabel*>(area)) return label->text();
    if (const auto* edit = qobject_cast<const QTextEdit*>(area)) return edit->toPlainText();
    return QStringLiteral("<not a text area>");
}

// The height `text` takes in `font`, broken into lines wherever a line
// must break (a run without spaces too) at `width`.
int laidOutHeight(const QString& text, const QFont& font, int width) {
    // Measures the text independently of the widget that shows it, so a widget with a wrong size
    // cannot confirm itself.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read, because it decides which characters the
        // line takes and where the next createLine() goes on.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    // Rounded up, so that a partly missing line counts as missing: 40.2 pixels need 41, and an
    // area 40 high is too small.
    return int(std::ceil(height));
}

// "查看" opens "完整备注" with every character of the remark on screen, up
// to the remark's limit and whatever its characters: wrapped lines, none
// cut off by the text area, the card or the window.
TEST_F(UserPagesTest, FullRemarkShowsEveryCharacter) {
    // Builds remarks that strain the layout differently. The first has 1 + 60 + 3 = 64 characters:
    // its leading "a" puts every emoji at an odd UTF-16 index, so a cut at an even index would
    // split one, and "END" shows that the tail survived. The others reach the limit of 100 with
    // wide letters, with Han characters and with a mix of 25 × 4.
    QString emoji;
    for (int i = 0; i < 60; ++i) emoji += QString::fromUcs4(U"\U0001F600");
    QString mixed;
    for (int i = 0; i < 25; ++i) mixed += QString::fromUcs4(U"\U0001F680") + QStringLiteral("W汉x");
    const QStringList remarks{QStringLiteral("a") + emoji + QStringLiteral("END"), QString(100, QLatin1Char('W')),
                              QString(100, QChar(0x6C49)), mixed};
    for (const QString& remark : remarks) {
        SCOPED_TRACE(remark.toStdString());
        ASSERT_TRUE(run(container_->read(userDetailProvider, QStringLiteral("bob"))->updateRemark(QStringLiteral("bob"), remark)));
        open(QStringLiteral("bob"));
        QPushButton* more = find<QPushButton>(QStringLiteral("userDetailFullRemark"));
        ASSERT_TRUE(more);
        QTest::mouseClick(more, Qt::LeftButton);
        NoticeDialog* dialog = nullptr;
        // The dialog pointer is assigned inside the condition, so it is null until the notice
        // exists, and the wait goes on until it is also visible.
        ASSERT_TRUE(waitUntil([&] { return (dialog = NoticeDialog::openDialog(&host_->window)) && dialog->isVisible(); }));
        EXPECT_EQ(dialog->title(), QStringLiteral("完整备注"));
        QCoreApplication::processEvents();

        auto* area = dialog->findChild<QWidget*>(QStringLiteral("noticeText"));
        ASSERT_TRUE(area);
        EXPECT_EQ(shownText(area), remark);
        const QRect inside = area->contentsRect();
        // Holding the text is not the same as showing it: the same string, wrapped at the area's
        // inner width, must also fit its inner height.
        EXPECT_LE(laidOutHeight(remark, area->font(), inside.width()), inside.height())
            << "at " << inside.width() << " wide";
        // Moves the area into the card's coordinates. Together with the next two checks this nests
        // text area, card and dialog, so none of them may cut off the one inside it.
        const QRect onCard(area->mapTo(dialog->card(), QPoint(0, 0)), area->size());
        EXPECT_TRUE(dialog->card()->rect().contains(onCard));
        EXPECT_TRUE(dialog->rect().contains(dialog->card()->geometry()));
        dialog->button()->click();
        // Waits until the notice is gone, otherwise openDialog() could return this one again for
        // the next remark.
        ASSERT_TRUE(waitUntil([&] { return NoticeDialog::openDialog(&host_->window) == nullptr; }));
    }
}

// A remark longer than its row ends with "…" inside the row, cut between
// two characters as a person reads them (an emoji, a letter with its accent,
// a family of people are one each); the remark it shows is the tool-tip.
TEST_F(UserPagesTest, LongRemarkEndsWithAnEllipsisBetweenTwoCharacters) {
    // Repeats a whole piece of text, needed because the accented letter and the family take
    // several UTF-16 units and do not fit in one QChar.
    const auto times = [](int n, const QString& piece) {
        QString out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // Three people held together by two zero-width joiners: 5 code points and 8 UTF-16 units, but
    // one character to the reader.
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Each shown as stored when it fits the service's short remark (96 bytes),
    // else its first part and "...".
    const QStringList remarks{QString(100, QLatin1Char('W')), QString(100, QChar(0x6C49)),
                              times(60, QString::fromUcs4(U"\U0001F600")), times(31, QStringLiteral("W\u0301")),
                              QString(22, QLatin1Char('W')) + times(4, family)};
    for (const QString& remark : remarks) {
        SCOPED_TRACE(remark.toStdString());
        UserDetailNotifier* detail = container_->read(userDetailProvider, QStringLiteral("bob"));
        ASSERT_TRUE(run(detail->updateRemark(QStringLiteral("bob"), remark)));
        open(QStringLiteral("bob"));
        const QString displayed = detail->state().user->remark.trimmed();
        auto* row = find<QWidget>(QStringLiteral("userDetailRemarkRow"));
        QLabel* label = find<QLabel>(QStringLiteral("userDetailRemark"));
        ASSERT_TRUE(row && label);
        // Guards the rest of the loop: if the text fitted its label, no ellipsis would be needed
        // and the checks below would prove nothing.
        ASSERT_GT(label->fontMetrics().horizontalAdvance(displayed), label->contentsRect().width())
            << "the remark fits its row of " << row->width();
        const QString shown = label->text();
        ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        // "…" is a single UTF-16 unit, unlike the service's three dots, so removing one unit
        // leaves exactly the part kept from the remark.
        const QString kept = shown.chopped(1);
        EXPECT_FALSE(kept.isEmpty());
        EXPECT_TRUE(displayed.startsWith(kept));
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, displayed);
        // Because the kept part is a prefix, its length is also the position of the cut. With the
        // accented letters, a cut after 21 units would fall between a W and its accent and be no
        // boundary.
        graphemes.setPosition(int(kept.size()));
        EXPECT_TRUE(graphemes.isAtBoundary()) << "cut inside a character at " << kept.size();
        // Inside the row, between its title and "查看".
        const QRect onRow(label->mapTo(row, QPoint(0, 0)), label->size());
        EXPECT_TRUE(row->rect().contains(onRow));
        // The shortened text must fit the label too, otherwise the ellipsis itself would be
        // clipped.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        auto* more = find<QWidget>(QStringLiteral("userDetailFullRemark"));
        if (more) {
            EXPECT_LE(onRow.right(), more->geometry().left());
        }
        EXPECT_EQ(label->toolTip(), displayed);
    }
}

TEST_F(UserPagesTest, MuteSwitchShowsTheStoredValueWhenTheChangeIsRefused) {
    open(QStringLiteral("bob"));
    // Looks the switch up each time, since a state change can rebuild the rows and leave an
    // earlier pointer dangling.
    const auto muteSwitch = [&] { return find<ToggleSwitch>(QStringLiteral("userDetailMute")); };
    ASSERT_TRUE(muteSwitch());
    EXPECT_FALSE(muteSwitch()->isChecked());
    QTest::mouseClick(muteSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return container_->read(userDetailProvider, QStringLiteral("bob"))->state().isMuted;
    }));
    settle();
    EXPECT_TRUE(muteSwitch()->isChecked());

    // Set up only after the first change went through, so that the stored value is "muted" and a
    // refused change has something to return to.
    failOp(*core_, "message.setC2CReceiveOpt", 30001, "refused");
    QTest::mouseClick(muteSwitch(), Qt::LeftButton);
    // A refusal leaves the state as it was, so there is no new value to wait for; drain() lets the
    // refused request finish before the switch is read.
    drain();
    settle();
    EXPECT_TRUE(container_->read(userDetailProvider, QStringLiteral("bob"))->state().isMuted);
    // The click itself had turned the switch off, so it has to be set back to the stored value
    // even though that value never changed.
    EXPECT_TRUE(muteSwitch()->isChecked());
}

TEST_F(UserPagesTest, ChatButtonsAndTheTwoWayCallCheck) {
    DesktopUserDetailPage::Params hidden;
    // The flag hides the three chat buttons only; the friend's remark row must still be there.
    hidden.showChatButton = false;
    open(QStringLiteral("bob"), hidden);
    EXPECT_TRUE(find(QStringLiteral("userDetailRemarkRow")));
    for (const char* name : {"userDetailMessage", "userDetailVoice", "userDetailVideo"})
        EXPECT_FALSE(find(QString::fromLatin1(name))) << name;

    // Bob drops alice from his list: a one-way friend cannot be called.
    auto bob = signIn(QStringLiteral("bob"));
    // SINGLE removes alice from bob's list alone. Alice still lists bob, so his page keeps the
    // friend rows and the call buttons, and the difference shows only when the call is checked.
    ASSERT_TRUE(run(bob->friendship().deleteFromFriendList({QStringLiteral("alice")}, SDK_FRIEND_TYPE_SINGLE)).code == 0);
    drain();
    open(QStringLiteral("bob"));
    QPushButton* voice = find<QPushButton>(QStringLiteral("userDetailVoice"));
    ASSERT_TRUE(voice);
    voice->click();
    ASSERT_TRUE(waitUntil([&] { return NoticeDialog::openDialog(&host_->window) != nullptr; }));
    EXPECT_EQ(NoticeDialog::openDialog(&host_->window)->title(), QStringLiteral("无法发起通话"));
    EXPECT_EQ(NoticeDialog::openDialog(&host_->window)->text(), QStringLiteral("只能与双向好友进行通话"));
    // Closes the notice before the next page opens on the same window.
    NoticeDialog::openDialog(&host_->window)->button()->click();

    // A two-way friend gets the launcher's refusal as a toast.
    open(QStringLiteral("carol"));
    find<QPushButton>(QStringLiteral("userDetailVideo"))->click();
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), QStringLiteral("暂不支持音视频通话"));
}

// Blocking is kept in two places, the service's black list and the local storage. The test walks
// through block, unblock and a refused block, and after each step reads the places that step
// should or should not have touched.
TEST_F(UserPagesTest, BlockSwitchChangesTheServiceAndTheLocalList) {
    open(QStringLiteral("dave"));
    find<QPushButton>(QStringLiteral("userDetailReport"))->click();
    ComplaintDialog* dialog = ComplaintDialog::openDialog(&host_->window);
    ASSERT_TRUE(dialog);
    // Asks the service afresh on each call, so the answer does not depend on what the page or the
    // local storage believes.
    const auto serviceList = [&] {
        const auto list = run(alice_->friendship().getBlackList());
        QStringList ids;
        if (list.data)
            for (const SdkFriendInfo& f : *list.data) ids.append(f.userID);
        return ids;
    };
    dialog->blockSwitch()->click();
    // The toast marks the end of the request, so the switch and both lists are read only after it.
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已屏蔽该用户"); }));
    EXPECT_TRUE(dialog->blockSwitch()->isChecked());
    EXPECT_TRUE(UserStorage::instance().isUserBlocked(QStringLiteral("dave")));
    EXPECT_EQ(serviceList(), QStringList{QStringLiteral("dave")});

    dialog->blockSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("已取消屏蔽"); }));
    EXPECT_FALSE(dialog->blockSwitch()->isChecked());
    EXPECT_FALSE(UserStorage::instance().isUserBlocked(QStringLiteral("dave")));
    EXPECT_TRUE(serviceList().isEmpty());

    // A refusal of the service leaves the local list alone.
    failOp(*core_, QStringLiteral("friend.addToBlackList"), 30001, QStringLiteral("refused"));
    dialog->blockSwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("屏蔽失败"); }));
    // As with muting, the click had already moved the switch; a refused block has to move it back.
    EXPECT_FALSE(dialog->blockSwitch()->isChecked());
    EXPECT_FALSE(UserStorage::instance().isUserBlocked(QStringLiteral("dave")));

    // The report goes nowhere and says so.
    dialog->submitButton()->click();
    // Read without waiting: the toast must be there as soon as the click returns.
    EXPECT_EQ(toast(), QStringLiteral("投诉已提交"));
}

}  // namespace
}  // namespace velora::test

namespace velora::test {
namespace {

// The add-friend page over a REST stand-in that finds one user, for an owner
// of the enterprise code.
class AddFriendPageTest : public UserPagesTest {
protected:
    // Adds the answer about the enterprise code and points the app's REST base at the local
    // server. Both are in place before any test opens a page, so the page's first requests already
    // go there.
    void SetUp() override {
        UserPagesTest::SetUp();
        if (HasFatalFailure()) return;
        rest_.answer(QStringLiteral("/api/chat/enterprise-code/current"),
                     {200, R"({"code":0,"success":true,"data":{"bound":true,"role":"OWNER"}})", {}});
        AppConfig config = AppConfig::builtIn();
        config.apiBaseUrl = rest_.base();
        AppConfig::replace(config);
    }
    // The pages go first, while the configuration still points at the server. The built-in
    // configuration is then put back, because it is shared and later tests would otherwise call a
    // server that is gone.
    void TearDown() override {
        UserPagesTest::TearDown();
        AppConfig::replace(AppConfig::builtIn());
    }
    // arg() replaces every %1 in one go, so "dave" gives the id "dave", the user name "v_dave" and
    // the nickname "Ndave".
    void finds(const QString& userId) {
        rest_.answer(QStringLiteral("/api/customer/user/search"),
                     {200,
                      QStringLiteral(R"({"code":0,"success":true,"data":{"found":true,"imUserId":"%1","username":"v_%1",)"
                                     R"("nickname":"N%1"}})")
                          .arg(userId)
                          .toUtf8(),
                      {}});
    }
    // With a keyword the page starts searching on its own; without one it waits for input.
    DesktopAddFriendPage* openPage(std::optional<QString> keyword = std::nullopt) {
        addPage_.reset(new DesktopAddFriendPage(container_.get(), std::move(keyword), &host_->window));
        addPage_->resize(host_->window.size());
        addPage_->show();
        settle();
        return addPage_.get();
    }
    // Read it again after each step and do not keep the reference, since it points into the
    // provider's current state.
    const SearchUserState& search() { return container_->read(searchUserProvider)->state(); }
    // A search that never began is not loading either, so the keyword has to be set as well before
    // the search counts as finished.
    bool searched() {
        return waitUntil([&] {
            settle();
            return !search().isLoading && !search().keyword.isEmpty();
        });
    }
    QString cardKeyword() {
        QPushButton* card = addPage_->searchCard();
        if (!card) return QStringLiteral("<none>");
        return card->findChild<QLabel*>(QStringLiteral("addFriendSearchCardKeyword"))->text();
    }

    TestServer rest_;
};

TEST_F(AddFriendPageTest, SearchCardRunsTheTypedSearch) {
    finds(QStringLiteral("dave"));
    DesktopAddFriendPage* page = openPage();
    EXPECT_FALSE(page->searchCard());
    // The blanks around the name must be gone both from the card and, further down, from the query
    // that is sent.
    QTest::keyClicks(page->searchEdit(), QStringLiteral(" dave "));
    settle();
    EXPECT_EQ(cardKeyword(), QStringLiteral("dave"));
    // Typing alone has searched for nothing, so "not found" may not be claimed yet.
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("addFriendNotFound")));

    page->searchCard()->click();
    ASSERT_TRUE(searched());
    EXPECT_EQ(QUrlQuery(rest_.last().url).queryItemValue(QStringLiteral("keyword")), QStringLiteral("dave"));
    ASSERT_EQ(search().results.size(), 1);
    EXPECT_FALSE(page->searchCard());
    EXPECT_TRUE(waitUntil([&] { return page->addButtonFor(QStringLiteral("dave")) != nullptr; }));
}

TEST_F(AddFriendPageTest, FriendsGetNoAddButton) {
    finds(QStringLiteral("bob"));
    DesktopAddFriendPage* page = openPage(QStringLiteral("bob"));
    ASSERT_TRUE(searched());
    ASSERT_EQ(search().results.size(), 1);
    // Lets late work finish, so that a button which merely came late would be noticed. The entry
    // check below shows that the user was listed and only the button is missing.
    drain();
    settle();
    EXPECT_FALSE(page->addButtonFor(QStringLiteral("bob")));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("addFriendEntry")));
}

TEST_F(AddFriendPageTest, AnErrorStatusReadsAsANetworkFailure) {
    // The body carries its own message, "down", but the page has to show its fixed network text
    // and not the server's words.
    rest_.answer(QStringLiteral("/api/customer/user/search"), {500, R"({"message":"down"})", {}});
    DesktopAddFriendPage* page = openPage();
    // The field has the focus when the page opens: the user types and presses Enter.
    ASSERT_TRUE(waitUntil([&] { return page->searchEdit()->hasFocus(); }));
    QTest::keyClicks(page->searchEdit(), QStringLiteral("dave"));
    QTest::keyClick(page->searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(searched());
    QLabel* error = nullptr;
    // settle() may replace the label, so it is looked up on each pass and the last pointer found
    // is the one read below.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        error = page->findChild<QLabel*>(QStringLiteral("addFriendError"));
        return error && error->isVisible();
    }));
    EXPECT_EQ(error->text(), QString::fromUtf8(SearchUser::kNetworkError));
}

// Opens the form twice for the same result: closing it must leave the search and dave's
// applications untouched, while sending must create one application and reset the page.
TEST_F(AddFriendPageTest, SentApplicationClearsTheSearchAndCloseKeepsIt) {
    finds(QStringLiteral("dave"));
    DesktopAddFriendPage* page = openPage();
    QTest::keyClicks(page->searchEdit(), QStringLiteral("dave"));
    QTest::keyClick(page->searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(searched());
    ASSERT_TRUE(waitUntil([&] { return page->addButtonFor(QStringLiteral("dave")) != nullptr; }));

    // × sends nothing and keeps the result.
    page->addButtonFor(QStringLiteral("dave"))->click();
    AddFriendDialog* form = AddFriendDialog::openDialog(&host_->window);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->remarkEdit()->text(), QStringLiteral("Ndave"));
    // Typed behind the suggested "Ndave", which makes 5 + 30 = 35 characters wanted; the field has
    // to stop at its limit.
    QTest::keyClicks(form->remarkEdit(), QString(30, QLatin1Char('r')));
    EXPECT_EQ(form->remarkEdit()->text().size(), AddFriendDialog::kFormRemarkLimit);
    form->closeButton()->click();
    settle();
    drain();
    EXPECT_EQ(search().results.size(), 1);
    EXPECT_EQ(page->searchEdit()->text(), QStringLiteral("dave"));
    auto dave = signIn(QStringLiteral("dave"));
    // Read through dave's own client, since alice's page alone could not show that nothing was
    // sent.
    const auto before = run(dave->friendship().getFriendApplicationList());
    ASSERT_TRUE(before.data);
    EXPECT_TRUE(before.data->applicationList.isEmpty());

    page->addButtonFor(QStringLiteral("dave"))->click();
    // The first form was closed, so its pointer is of no more use and the new form is fetched.
    form = AddFriendDialog::openDialog(&host_->window);
    ASSERT_TRUE(form);
    form->greetingEdit()->setText(QStringLiteral("  hi dave  "));
    form->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toast() == QStringLiteral("好友申请已发送"); }));
    settle();
    EXPECT_TRUE(page->searchEdit()->text().isEmpty());
    // Compared with a default state as a whole, so a leftover keyword, result or error would be
    // noticed too.
    EXPECT_EQ(search(), SearchUserState{});
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("addFriendEntry")));
    drain();
    const auto after = run(dave->friendship().getFriendApplicationList());
    ASSERT_TRUE(after.data);
    ASSERT_EQ(after.data->applicationList.size(), 1);
    // The greeting was entered with two blanks on each side; it must arrive without them.
    EXPECT_EQ(after.data->applicationList[0].addWording, QStringLiteral("hi dave"));
}

}  // namespace
}  // namespace velora::test
