// The enterprise code's records, the list of its users with paging, avatars,
// search and role changes, the batch selection, and the code and users pages.
#include "test_server.h"

#include "core/config/app_config.h"
#include "shared/utils/auth_links.h"
#include "features/profile/data/models/enterprise_code_current_resp.h"
#include "features/profile/data/models/invited_user.h"
#include "features/profile/presentation/pages/invite_code_detail_page.h"
#include "features/profile/presentation/pages/invite_codes_page.h"
#include "features/profile/presentation/pages/invite_user_list.h"
#include "features/profile/presentation/pages/invite_user_selection.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include "../support/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>

namespace velora {
namespace {

// Events delivered in one round may post new ones, so five rounds let short chains run out. The
// explicit DeferredDelete pass is needed because processEvents called from a test body, outside a
// running event loop, can leave deleteLater requests pending. Without it closed sheets and
// replaced rows could still be found.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The nickname key is left out when the text is empty, so such a user exercises the name fallback.
// The chat id is derived from the number: id 7 gives "u7".
QJsonObject userJson(qint64 id, const QString& role, const QString& nickname = {}) {
    QJsonObject o{{"id", id}, {"imUserId", QStringLiteral("u%1").arg(id)}, {"role", role}};
    if (!nickname.isEmpty()) o.insert("accountNickname", nickname);
    return o;
}

// The result of fromJson is dereferenced unchecked. That holds because userJson builds a JSON
// object, the kind of value fromJson accepts.
InvitedUser user(qint64 id, const QString& role) { return *InvitedUser::fromJson(userJson(id, role)); }

// ---- records ----

TEST(EnterpriseRecordsTest, LenientDecoding) {
    // Returns the optional itself, so the checks can tell a page that was not decoded from an
    // empty one. A total sent as text still counts ("25" gives 25), and a missing total is 0, not
    // the length of the list: one user without a total gives 0.
    const auto page = [](const char* json) { return InvitedUserPage::fromJson(QJsonDocument::fromJson(json).object()); };
    EXPECT_EQ(page(R"({"list":[],"total":"25"})")->total, 25);
    EXPECT_EQ(page(R"({"list":[{"id":1}]})")->total, 0);
    EXPECT_EQ(page(R"({"total":3})")->list.size(), 0);
    // Of the three elements the 7 is dropped, while the empty object still counts as a user with
    // id 0, so two remain.
    EXPECT_EQ(page(R"({"list":[{"id":"17"},{},7]})")->list.size(), 2);  // a non-object element is left out
    EXPECT_FALSE(InvitedUserPage::fromJson(QJsonValue(QStringLiteral("x"))));

    const auto one = [](const char* json) { return *InvitedUser::fromJson(QJsonDocument::fromJson(json).object()); };
    EXPECT_EQ(one(R"({"id":"17"})").id, 17);
    EXPECT_EQ(one(R"({})").id, 0);
    // The two ids fail differently: a missing "id" becomes 0, but an enterpriseCodeId that is no
    // number becomes nullopt, so callers can tell "none" from a value.
    EXPECT_EQ(one(R"({"enterpriseCodeId":"12"})").enterpriseCodeId, 12);
    EXPECT_EQ(one(R"({"enterpriseCodeId":"x"})").enterpriseCodeId, std::nullopt);
    // The phone arrives as a JSON number too large for 32 bits and must come out as its plain
    // digits, without rounding or an exponent.
    EXPECT_EQ(one(R"({"phone":13800001234})").phone, QStringLiteral("13800001234"));
    // userId prefers imUserId and falls back to accountId when the first is null. With neither it
    // is an empty string, which the list treats as "no avatar to ask for".
    EXPECT_EQ(one(R"({"imUserId":null,"accountId":"42"})").userId(), QStringLiteral("42"));
    EXPECT_EQ(one(R"({})").userId(), QString());

    const auto current = [](const char* json) {
        return *EnterpriseCodeCurrentResp::fromJson(QJsonDocument::fromJson(json).object());
    };
    // Flags are stricter than numbers: the text "true" does not count as true, only a JSON boolean
    // does. A code is therefore not taken as bound by accident.
    EXPECT_FALSE(current(R"({"bound":"true","available":"true"})").bound);
    EXPECT_TRUE(current(R"({"bound":true})").bound);
    EXPECT_EQ(current(R"({"enterpriseCodeId":"12"})").enterpriseCodeId, 12);
    EXPECT_EQ(current(R"({"enterpriseCodeId":"x"})").enterpriseCodeId, std::nullopt);
}

TEST(EnterpriseRecordsTest, NamesAndLabels) {
    struct Case {
        const char* json;
        const char* name;
    };
    // Each case removes the field that won in the case before, which pins the order: account
    // nickname, chat nickname, phone, then the fixed text for an unknown user.
    for (const Case& c : {Case{R"({"accountNickname":"A","imNickname":"B","phone":"1"})", "A"},
                          Case{R"({"imNickname":"B","phone":"1"})", "B"}, Case{R"({"phone":"1"})", "1"},
                          Case{R"({})", "未知用户"}})
        EXPECT_EQ(InvitedUser::fromJson(QJsonDocument::fromJson(c.json).object())->displayName(),
                  QString::fromUtf8(c.name))
            << c.json;

    EXPECT_EQ(enterpriseRoleLabel(QStringLiteral("OWNER")), QStringLiteral("管理员"));
    EXPECT_EQ(enterpriseRoleLabel(QStringLiteral("MANAGER")), QStringLiteral("白名单用户"));
    EXPECT_EQ(enterpriseRoleLabel(QStringLiteral("MEMBER")), QStringLiteral("普通用户"));
    // A missing role reads as an ordinary member. Below, only OWNER of the two roles tried blocks
    // a change; a role the labels do not list, such as GUEST, stays changeable.
    EXPECT_EQ(enterpriseRoleLabel(std::nullopt), QStringLiteral("普通用户"));
    EXPECT_FALSE(user(1, QStringLiteral("OWNER")).canModifyType());
    EXPECT_TRUE(user(1, QStringLiteral("GUEST")).canModifyType());

    struct State {
        bool available;
        const char* status;
        const char* label;
    };
    // The last case carries status ACTIVE with available false and expects the "unavailable"
    // label, so availability is decided before the status is looked at.
    for (const State& s : {State{true, "ACTIVE", "已激活"}, State{true, "REPLACED", "已更换"},
                           State{true, "REVOKED", "已撤销"}, State{true, "OTHER", "未知"},
                           State{false, "ACTIVE", "不可用"}}) {
        EnterpriseCodeCurrentResp code;
        code.available = s.available;
        code.status = QString::fromUtf8(s.status);
        EXPECT_EQ(code.stateLabel(), QString::fromUtf8(s.label)) << s.status;
    }
}

// ---- the users list ----

ApiError failure(const char* message) {
    ApiError error;
    error.message = QString::fromUtf8(message);
    return error;
}

// A fake enterprise service: its users in order, paged by 10, with a role
// change that takes effect on the next page asked. A set gate holds every
// users request until it fires.
struct FakeEnterprise {
    QList<QJsonObject> users;
    // When false, page() omits "total", which InvitedUserPage decodes as 0.
    bool sendTotal = true;
    bool failUsers = false;
    bool failRole = false;
    // Filled on entry, before the gate and the failure flag are looked at, so held and failed
    // requests are counted too.
    QList<int> askedPages;
    QList<QStringList> askedProfiles;
    QHash<QString, QString> faces;
    QPointer<QTimer> gate;

    // Pages count from 1. With 12 users page 2 covers indexes 10 and 11, and a page past the end
    // gives an empty list. The total is sent as text on purpose of form: the record must accept it
    // that way.
    QJsonObject page(int n) const {
        QJsonArray list;
        for (int i = (n - 1) * 10; i < qMin(users.size(), n * 10); ++i) list.append(users[i]);
        QJsonObject o{{"list", list}};
        if (sendTotal) o.insert("total", QString::number(users.size()));
        return o;
    }
    void setRole(qint64 id, const QString& role) {
        for (QJsonObject& u : users)
            if (u.value("id").toInteger() == id) u.insert("role", role);
    }

    // A static coroutine takes the fake as a parameter, which is kept in the coroutine's frame.
    // The task therefore does not depend on the lambda that started it, only on the fake, which
    // must live until the task ends.
    static QCoro::Task<ApiOutcome<QJsonValue>> usersFor(FakeEnterprise* f, int page) {
        f->askedPages.append(page);
        if (f->gate) {
            // The gate is read once, on entry. Clearing f->gate later frees only requests made
            // afterwards; this one still waits for the timeout. The answer is built after the
            // wait, so it shows the users and flags as they are at release.
            QPointer<QTimer> gate = f->gate;
            co_await awaitSignal(gate.data(), &QTimer::timeout);
        }
        if (f->failUsers) co_return ApiOutcome<QJsonValue>{std::nullopt, failure("offline")};
        co_return ApiOutcome<QJsonValue>{QJsonValue(f->page(page)), std::nullopt};
    }
    // The failure is decided before any user is touched, so a refused change leaves every role as
    // it was. Ids that match nobody are passed over and the answer is still true.
    static QCoro::Task<ApiOutcome<bool>> roleFor(FakeEnterprise* f, QList<qint64> ids, QString role) {
        if (f->failRole) co_return ApiOutcome<bool>{std::nullopt, failure("denied")};
        for (qint64 id : ids) f->setRole(id, role);
        co_return ApiOutcome<bool>{true, std::nullopt};
    }
    // Gives one profile per id in the order asked. An id missing from faces gets an empty faceUrl,
    // not an error. The asked ids are stored as one entry per request, so a test can check both
    // batching and content.
    static QCoro::Task<SdkResult<QList<SdkUserFullInfo>>> profilesFor(FakeEnterprise* f, QStringList ids) {
        f->askedProfiles.append(ids);
        QList<SdkUserFullInfo> out;
        for (const QString& id : ids) {
            SdkUserFullInfo profile;
            profile.userID = id;
            profile.faceUrl = f->faces.value(id);
            out.append(profile);
        }
        co_return SdkResult<QList<SdkUserFullInfo>>{0, {}, out};
    }

    // The callbacks capture this, so the fake must stay in place and outlive the list using it.
    // The tests declare the server before the list for that reason. A single role change goes
    // through roleFor as a list of one id.
    InviteUserRequests requests() {
        return InviteUserRequests{
            [this](int page) { return usersFor(this, page); },
            [this](qint64 id, QString role) { return roleFor(this, {id}, std::move(role)); },
            [this](QList<qint64> ids, QString role) { return roleFor(this, std::move(ids), std::move(role)); },
            [this](QStringList ids) { return profilesFor(this, std::move(ids)); },
        };
    }
};

QList<qint64> idsOf(const QList<InvitedUser>& users) {
    QList<qint64> ids;
    for (const InvitedUser& u : users) ids.append(u.id);
    return ids;
}

TEST(InviteUserListTest, PagesMoveOwnersFirstAndStopAtTheTotal) {
    FakeEnterprise server;
    // The owner is number 11, so it arrives only with page 2. Moving owners first must then
    // reorder the merged list, not just the page that came in.
    for (int i = 1; i <= 12; ++i) server.users.append(userJson(i, i == 11 ? "OWNER" : "MEMBER"));
    InviteUserList list(server.requests());
    test::run(list.loadUsers());
    EXPECT_EQ(list.state().size(), 10);
    EXPECT_EQ(list.total(), 12);
    EXPECT_TRUE(list.hasMore());
    // currentPage is the next page to ask for, not the last one loaded: after page 1 it is 2. With
    // 10 of 12 users loaded there is more; at 12 of 12 loadMore sends no request.
    EXPECT_EQ(list.currentPage(), 2);
    test::run(list.loadMore());
    EXPECT_EQ(idsOf(list.state()).first(), 11);  // the owner of page 2 leads
    EXPECT_EQ(list.state().size(), 12);
    EXPECT_FALSE(list.hasMore());
    test::run(list.loadMore());  // nothing more to ask
    EXPECT_EQ(server.askedPages, (QList<int>{1, 2}));

    // Without a total the count is 0, and ten loaded users already exceed it. The list stops after
    // page 1 although the fake holds twelve users.
    FakeEnterprise noTotal;
    noTotal.sendTotal = false;
    for (int i = 1; i <= 12; ++i) noTotal.users.append(userJson(i, "MEMBER"));
    InviteUserList short_(noTotal.requests());
    test::run(short_.loadUsers());
    EXPECT_EQ(short_.total(), 0);
    EXPECT_FALSE(short_.hasMore());
}

TEST(InviteUserListTest, FailedRefreshKeepsTheListAndTheNextPage) {
    FakeEnterprise server;
    for (int i = 1; i <= 25; ++i) server.users.append(userJson(i, "MEMBER"));
    InviteUserList list(server.requests());
    test::run(list.loadUsers());
    test::run(list.loadMore());
    ASSERT_EQ(list.state().size(), 20);
    server.failUsers = true;
    // The refresh asks for page 1 and fails. It must not reset the paging: the next loadMore asks
    // for page 3, so the five last users join the twenty kept ones.
    test::run(list.refresh());
    EXPECT_EQ(list.state().size(), 20);  // the old list stays
    EXPECT_FALSE(list.isLoading());
    server.failUsers = false;
    test::run(list.loadMore());
    EXPECT_EQ(server.askedPages.last(), 3);
    const QList<qint64> ids = idsOf(list.state());
    EXPECT_EQ(ids.size(), 25);
    // Comparing the set's size with the list's shows that no user was added twice, which a
    // repeated page 2 would have caused.
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), 25);
}

TEST(InviteUserListTest, LoadsDoNotOverlapAndARoleChangeMeanwhileShowsAfterwards) {
    FakeEnterprise server;
    for (int i = 1; i <= 3; ++i) server.users.append(userJson(i, "MEMBER"));
    InviteUserList list(server.requests());
    test::run(list.loadUsers());
    // The timer is not started yet, so the next users request stays held until the test decides to
    // release it.
    auto* gate = new QTimer;
    gate->setSingleShot(true);
    server.gate = gate;
    auto running = list.loadUsers();  // held at the gate
    EXPECT_TRUE(list.isLoading());
    // A load is already running, so this call ends without a request: the two recorded ones are
    // the first load and the held one. If it waited for the held load, run would not return, since
    // the gate has not been started.
    test::run(list.loadMore());  // returns at once
    EXPECT_EQ(server.askedPages, (QList<int>{1, 1}));

    // The change itself finishes while the load is still held. Its refresh cannot start now, so
    // the list remembers it and runs it when the load ends.
    const ApiOutcome<bool> changed = test::run(list.updateUserRole(2, QStringLiteral("MANAGER")));
    EXPECT_TRUE(changed.ok());
    // The gate is cleared before the timer starts. It fires only once, so if the remembered
    // refresh were also to stop at the gate, it would wait for a second timeout that never comes.
    server.gate = nullptr;
    gate->start(0);
    ASSERT_TRUE(test::waitUntil([&] { return running.isReady() && !list.isLoading(); }));
    EXPECT_EQ(server.askedPages, (QList<int>{1, 1, 1}));  // the remembered refresh ran
    EXPECT_EQ(list.state()[1].role, QStringLiteral("MANAGER"));
    delete gate;

    server.failRole = true;
    const ApiOutcome<bool> refused = test::run(list.batchUpdateUserRole({1, 3}, QStringLiteral("MANAGER")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->message, QStringLiteral("denied"));
    EXPECT_EQ(server.askedPages.size(), 3);  // no refresh after a failure
}

TEST(InviteUserListTest, AvatarsComeFromTheChatServiceForUsersWithAnId) {
    FakeEnterprise server;
    server.users = {userJson(1, "MEMBER"), QJsonObject{{"id", 2}, {"role", "MEMBER"}},
                    QJsonObject{{"id", 3}, {"accountId", 77}}};
    server.faces = {{QStringLiteral("u1"), QStringLiteral("http://faces/1.png")},
                    {QStringLiteral("77"), QStringLiteral("http://faces/77.png")}};
    InviteUserList list(server.requests());
    test::run(list.loadUsers());
    // The whole page is asked for in one profile request. User 2 has neither a chat id nor an
    // account id and is left out; user 3 is asked for by its account number as text, "77".
    ASSERT_EQ(server.askedProfiles.size(), 1);
    EXPECT_EQ(server.askedProfiles[0], (QStringList{QStringLiteral("u1"), QStringLiteral("77")}));
    EXPECT_EQ(list.state()[0].faceUrl, QStringLiteral("http://faces/1.png"));
    EXPECT_EQ(list.state()[1].faceUrl, std::nullopt);
    EXPECT_EQ(list.state()[2].faceUrl, QStringLiteral("http://faces/77.png"));
}

TEST(InviteUserListTest, SearchMatchesNamesIgnoringCaseAndPhonesAsStored) {
    FakeEnterprise server;
    server.users = {userJson(1, "MEMBER", QStringLiteral("xabc")), QJsonObject{{"id", 2}},
                    QJsonObject{{"id", 3}, {"accountNickname", "y"}, {"phone", "138ab"}},
                    QJsonObject{{"id", 4}, {"accountNickname", "z"}, {"phone", "139AB"}}};
    InviteUserList list(server.requests());
    test::run(list.loadUsers());
    // Connected after the load, so only the searches are counted. Three different queries give
    // three notifications, one for each call to setSearchQuery.
    int redraws = 0;
    QObject::connect(&list, &NotifierBase::changed, [&] { ++redraws; });
    const auto found = [&](const QString& query) {
        list.setSearchQuery(query);
        return idsOf(list.filteredUsers());
    };
    // User 2 has no name or phone and is found through the fallback text it is shown with, so the
    // search works on the displayed name.
    EXPECT_EQ(found(QStringLiteral("未知")), (QList<qint64>{2}));
    EXPECT_EQ(found(QStringLiteral("AB")), (QList<qint64>{1, 3}));  // "139AB" is not lower-cased
    EXPECT_EQ(found(QString()), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(redraws, 3);
    // The spaces are part of the query, so not even "xabc" matches " ab ". Trimming here would
    // change both the hits and the text handed back by searchQuery.
    EXPECT_EQ(found(QStringLiteral(" ab ")), QList<qint64>{});  // kept untrimmed
    EXPECT_EQ(list.searchQuery(), QStringLiteral(" ab "));
}

// ---- the batch selection ----

TEST(InviteUserSelectionTest, SelectAllSkipsOwnersAndToggles) {
    const QList<InvitedUser> onlyOwner{user(1, QStringLiteral("OWNER"))};
    EXPECT_TRUE(selectableInviteUserIds(onlyOwner).isEmpty());
    // With nobody to select, "all selected" is false rather than true by default, so a list
    // holding only the owner does not show a ticked mark.
    EXPECT_FALSE(areAllSelectableInviteUsersSelected(onlyOwner, {}));
    EXPECT_TRUE(toggleInviteUserSelectAll(onlyOwner, {}).isEmpty());

    const QList<InvitedUser> users{user(1, QStringLiteral("OWNER")), user(2, QStringLiteral("MEMBER")),
                                   user(3, QStringLiteral("MANAGER"))};
    EXPECT_EQ(selectableInviteUserIds(users), (QList<qint64>{2, 3}));
    EXPECT_FALSE(areAllSelectableInviteUsersSelected(users, {3}));
    // A partial selection is filled up in list order, and only a complete one is emptied. The
    // order of picking does not matter for completeness: {3, 2} counts as all of {2, 3}.
    EXPECT_EQ(toggleInviteUserSelectAll(users, {3}), (QList<qint64>{2, 3}));
    EXPECT_TRUE(areAllSelectableInviteUsersSelected(users, {3, 2}));
    EXPECT_TRUE(toggleInviteUserSelectAll(users, {3, 2}).isEmpty());
}

// ---- the pages ----

QByteArray envelope(const QJsonValue& data) {
    return QJsonDocument(QJsonObject{{"code", 0}, {"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

test::TestServer::Reply reply(const QByteArray& body, int status = 200) {
    test::TestServer::Reply r;
    r.status = status;
    r.body = body;
    return r;
}

// A page in a shown window over a canned REST server.
class InvitePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config = AppConfig::builtIn();
        // The configuration is shared by the whole process, so it is replaced before a page is
        // built and its requests reach the canned server. TearDown puts the built-in one back for
        // the tests that follow.
        config.apiBaseUrl = rest.base();
        config.shopUrl = QStringLiteral("https://shop.example/codes");
        AppConfig::replace(config);
        window.resize(900, 700);
        container.setParent(&window);
    }
    void TearDown() override { AppConfig::replace(AppConfig::builtIn()); }

    void answerCurrent(const QJsonObject& code) {
        rest.answer(QStringLiteral("/api/chat/enterprise-code/current"), reply(envelope(code)));
    }
    void answerUsers(const QJsonArray& list, int total) {
        rest.answer(QStringLiteral("/api/chat/enterprise-code/current/users"),
                    reply(envelope(QJsonObject{{"list", list}, {"total", total}})));
    }
    // Compares the full path, so neither requests for the current code nor role changes below
    // ".../users/" are counted, only fetches of the list.
    int usersAsked() const {
        int n = 0;
        for (const auto& seen : rest.seen())
            if (seen.url.path() == QStringLiteral("/api/chat/enterprise-code/current/users")) ++n;
        return n;
    }
    template <typename Page>
    Page* show() {
        // The window owns the page. It is created before window.show(), so it appears together
        // with the window, and it is sized by hand because the window has no layout.
        auto* page = new Page(&container, &window);
        page->resize(window.size());
        window.show();
        settle();
        return page;
    }

    // The order of these members matters. The container is a child of the window but declared
    // after it, so it is destroyed first and detaches itself; otherwise the window would delete a
    // member. The server is declared first and outlives both.
    test::TestServer rest;
    QWidget window;
    ProviderContainer container;
};

TEST_F(InvitePagesTest, CodePageShowsTheCardOnlyToTheOwner) {
    QJsonObject code{{"bound", true}, {"available", true}, {"enterpriseCode", "AB12CD"}, {"role", "MEMBER"},
                     {"status", "ACTIVE"}};
    answerCurrent(code);
    auto* page = show<InviteCodesPage>();
    ASSERT_TRUE(test::waitUntil([&] { return page->bodyKind() == QStringLiteral("empty"); }));
    EXPECT_EQ(page->emptyTitle()->text(), QStringLiteral("无权限"));
    EXPECT_EQ(page->emptyLine()->text(), QStringLiteral("仅拥有者可查看企业号详情"));
    EXPECT_TRUE(page->buyButton()->isVisible());
    QUrl opened;
    // The opener catches the link instead of handing it to the system. It refers to the local
    // variable opened, so it has to be reset before the test returns.
    AuthLinks::setUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(page->buyButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://shop.example/codes")));
    AuthLinks::setUrlOpener({});

    code.insert("role", "OWNER");
    answerCurrent(code);
    test::run(page->refresh());
    EXPECT_EQ(page->bodyKind(), QStringLiteral("card"));
    EXPECT_EQ(page->codeLabel()->text(), QStringLiteral("AB12CD"));
    EXPECT_EQ(page->tagLabel()->text(), QStringLiteral("已激活"));
    // The answer holds neither counts nor an expiry date, so this also shows the defaults: 0/0 and
    // valid forever.
    EXPECT_EQ(page->invitedLabel()->text(), QStringLiteral("已邀请 0/0"));
    EXPECT_EQ(page->validityLabel()->text(), QStringLiteral("有效期：永久有效"));
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("AB12CD"));
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("企业号已复制"));

    // A failed fetch keeps the card.
    rest.answer(QStringLiteral("/api/chat/enterprise-code/current"), reply("{}", 500));
    test::run(page->refresh());
    EXPECT_EQ(page->bodyKind(), QStringLiteral("card"));
}

TEST_F(InvitePagesTest, CodePageWithoutACodeSaysSo) {
    rest.answer(QStringLiteral("/api/chat/enterprise-code/current"), reply("{}", 500));
    // Built directly and not through show(), which runs events: the answer could arrive there and
    // replace the spinner before it is checked.
    auto* page = new InviteCodesPage(&container, &window);
    EXPECT_EQ(page->bodyKind(), QStringLiteral("spinner"));  // loading, no code yet
    ASSERT_TRUE(test::waitUntil([&] { return page->bodyKind() == QStringLiteral("empty"); }));
    EXPECT_EQ(page->emptyTitle()->text(), QStringLiteral("暂无企业号"));
    EXPECT_EQ(page->emptyLine()->text(), QStringLiteral("您还没有创建任何企业号"));
}

TEST(InviteCodesPageTest, CardTexts) {
    EnterpriseCodeCurrentResp code;
    code.expireTime = QStringLiteral("2027-01-01");
    EXPECT_EQ(InviteCodesPage::validityText(code), QStringLiteral("有效期：2027-01-01"));
    code.startTime = QStringLiteral("2026-01-01");
    EXPECT_EQ(InviteCodesPage::validityText(code), QStringLiteral("有效期：2026-01-01 - 2027-01-01"));
    // An empty expiry date means "valid forever" even though the start date is still set, so the
    // start alone never makes a range.
    code.expireTime = QString();
    EXPECT_EQ(InviteCodesPage::validityText(code), QStringLiteral("有效期：永久有效"));
    code.bindCount = 3;
    code.maxUserCount = 50;
    EXPECT_EQ(InviteCodesPage::invitedText(code), QStringLiteral("已邀请 3/50"));

    const QColor green(0x00, 0xC5, 0x53), red(0xFF, 0x3B, 0x30);
    struct Case {
        bool available;
        const char* status;
        const char* text;
        QColor background;
    };
    // Colour follows the same order as the label: an unavailable code is red although its status
    // is ACTIVE. REPLACED and a status the page does not know share the grey.
    for (const Case& c : {Case{true, "ACTIVE", "已激活", green}, Case{false, "ACTIVE", "不可用", red},
                          Case{true, "REVOKED", "已撤销", red}, Case{true, "REPLACED", "已更换", QColor(0xE5, 0xE5, 0xE5)},
                          Case{true, "NEW", "未知", QColor(0xE5, 0xE5, 0xE5)}}) {
        code.available = c.available;
        code.status = QString::fromUtf8(c.status);
        const InviteCodesPage::Tag tag = InviteCodesPage::stateTag(code);
        EXPECT_EQ(tag.text, QString::fromUtf8(c.text));
        EXPECT_EQ(tag.background, c.background) << c.status;
    }
}

// Gives ten users, one full page: the owner with id 1 and members 2 to 10. The total is passed
// separately, 10 for a complete list and 12 or 40 for one with further pages.
QJsonArray twelveUsers() {
    QJsonArray list{userJson(1, "OWNER", QStringLiteral("老板"))};
    for (int i = 2; i <= 10; ++i) list.append(userJson(i, "MEMBER", QStringLiteral("成员%1").arg(i)));
    return list;
}

TEST_F(InvitePagesTest, UsersPageSelectionMode) {
    answerUsers(twelveUsers(), 10);
    auto* page = show<InviteCodeDetailPage>();
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == 10; }));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("邀请好友"));

    // The owner's pill only says why not, in both modes.
    QTest::mouseClick(page->rolePill(0), Qt::LeftButton);
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("管理员身份不可修改"));
    EXPECT_FALSE(WindowCard::openIn<InviteUserRoleSheet>(page));

    QTest::mouseClick(page->actionButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(page->isSelectionMode());
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("已选 0 项"));
    EXPECT_TRUE(page->batchBar()->isVisible());
    QTest::mouseClick(page->rolePill(0), Qt::LeftButton);
    EXPECT_FALSE(WindowCard::openIn<InviteUserRoleSheet>(page));

    // The row is looked up on each tap, so no pointer is kept across the redraw that settle lets
    // through. A failed ASSERT_TRUE leaves only the lambda, not the test.
    const auto tapRow = [&](int index) {
        QWidget* row = page->rows().value(index);
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 20, row->height() / 2));
        settle();
    };
    tapRow(0);  // the owner: nothing
    EXPECT_TRUE(page->selectedIds().isEmpty());
    EXPECT_TRUE(page->isSelectionMode());
    tapRow(2);
    tapRow(1);
    // Row index is id minus one here, so tapping rows 2 and 1 selects ids 3 and 2. They are kept
    // in the order of tapping, not of the list.
    EXPECT_EQ(page->selectedIds(), (QList<qint64>{3, 2}));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("已选 2 项"));
    tapRow(1);
    tapRow(2);  // the last one leaves the mode
    EXPECT_FALSE(page->isSelectionMode());
    EXPECT_FALSE(page->batchBar()->isVisible());

    // "全选" selects users the search hides; again empties the selection and
    // keeps the mode, where the batch buttons do nothing.
    QTest::mouseClick(page->actionButton(), Qt::LeftButton);
    // Only member 2 contains this text, so one row remains. Select-all still yields nine ids, the
    // ten loaded users without the owner.
    page->searchEdit()->setText(QStringLiteral("成员2"));
    settle();
    EXPECT_EQ(page->rows().size(), 1);
    page->toggleSelectAll();
    EXPECT_EQ(page->selectedIds().size(), 9);
    EXPECT_TRUE(page->selectAllMark()->isChecked());
    page->toggleSelectAll();
    EXPECT_TRUE(page->selectedIds().isEmpty());
    EXPECT_TRUE(page->isSelectionMode());
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("已选 0 项"));
    QTest::mouseClick(page->managerButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(DialogUtil::openDialog(page));

    page->searchEdit()->setText(QStringLiteral("nobody"));
    settle();
    EXPECT_EQ(page->bodyKind(), QStringLiteral("empty"));
}

TEST_F(InvitePagesTest, UsersPagePagesOnlyOutsideSelectionMode) {
    answerUsers(twelveUsers(), 40);
    window.resize(900, 400);
    auto* page = show<InviteCodeDetailPage>();
    // Also waits for the load to end: one still running would turn away the next page and blur the
    // request count.
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == 10 && !page->list()->isLoading(); }));
    const int before = usersAsked();
    QTest::mouseClick(page->actionButton(), Qt::LeftButton);
    settle();
    QScrollBar* bar = page->listArea()->verticalScrollBar();
    // Guards the test itself. If the ten rows fitted into the low window, no scrolling would
    // happen and the check below would pass without proving anything.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(usersAsked(), before);
    QTest::mouseClick(page->actionButton(), Qt::LeftButton);  // leaves the mode
    // The bar already stands at its maximum, and setting the same value again emits no signal.
    // Going to 0 first makes the second call a real scroll to the end.
    bar->setValue(0);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::waitUntil([&] { return usersAsked() > before; }));
    const auto seen = rest.last();
    EXPECT_EQ(seen.url.query(), QStringLiteral("page=2&size=10"));
}

// A refresh clicked while a load runs (the reload after a role change) is
// kept for its end: the button stays off until the list has answered it.
TEST_F(InvitePagesTest, ARefreshClickedWhileALoadRunsWaitsForItsAnswer) {
    answerUsers(twelveUsers(), 12);
    auto* page = show<InviteCodeDetailPage>();
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == 10 && !page->list()->isLoading(); }));
    const int before = usersAsked();
    auto running = page->list()->loadUsers();
    ASSERT_TRUE(page->list()->isLoading());
    auto* refresh = page->findChild<QPushButton*>(QStringLiteral("inviteUsersRefresh"));
    ASSERT_TRUE(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_FALSE(refresh->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return refresh->isEnabled(); }));
    // One request for the load already running and one for the remembered refresh. Had the click
    // been dropped, there would be only one.
    EXPECT_EQ(usersAsked(), before + 2);
    EXPECT_TRUE(running.isReady());
}

TEST_F(InvitePagesTest, RoleSheetAndBatchChangesReportTheirOutcome) {
    answerUsers(twelveUsers(), 10);
    auto* page = show<InviteCodeDetailPage>();
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == 10; }));

    QTest::mouseClick(page->rolePill(1), Qt::LeftButton);
    settle();
    InviteUserRoleSheet* sheet = WindowCard::openIn<InviteUserRoleSheet>(page);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->optionButton(QStringLiteral("MEMBER"))->property("current").toBool());
    EXPECT_FALSE(sheet->optionButton(QStringLiteral("MANAGER"))->property("current").toBool());
    QTest::mouseClick(sheet->optionButton(QStringLiteral("MANAGER")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("已设置为白名单用户"); }));
    bool sawPut = false;
    // Every request is searched, since the reload after a successful change can follow the PUT and
    // be the latest one.
    for (const auto& seen : rest.seen())
        if (seen.method == "PUT" && seen.url.path() == QStringLiteral("/api/chat/enterprise-code/current/users/2/role"))
            sawPut = QJsonDocument::fromJson(seen.body).object().value("role") == QStringLiteral("MANAGER");
    EXPECT_TRUE(sawPut);

    rest.answer(QStringLiteral("/api/chat/enterprise-code/current/users/3/role"), reply("{}", 500));
    QTest::mouseClick(page->rolePill(2), Qt::LeftButton);
    settle();
    sheet = WindowCard::openIn<InviteUserRoleSheet>(page);
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->optionButton(QStringLiteral("MEMBER")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("更新失败"); }));

    // Batch: confirmed, then success leaves the mode; a failure keeps it.
    page->setSelectionMode(true);
    page->toggleSelectAll();
    QTest::mouseClick(page->memberButton(), Qt::LeftButton);
    settle();
    ConfirmDialog* dialog = DialogUtil::openDialog(page);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("设置成功"); }));
    EXPECT_FALSE(page->isSelectionMode());
    // The reload of the list is the latest request, so the batch change is the one before it. It
    // carries nine ids, the owner excluded.
    const QJsonObject body = QJsonDocument::fromJson(rest.seen().at(rest.seen().size() - 2).body).object();
    EXPECT_EQ(body.value("userIds").toArray().size(), 9);
    EXPECT_EQ(body.value("role"), QStringLiteral("MEMBER"));

    rest.answer(QStringLiteral("/api/chat/enterprise-code/current/users/role"), reply("{}", 500));
    page->setSelectionMode(true);
    // Ends with nine ids again only because leaving the mode had emptied the selection; a
    // selection left over would have been cleared by this toggle.
    page->toggleSelectAll();
    QTest::mouseClick(page->managerButton(), Qt::LeftButton);
    settle();
    dialog = DialogUtil::openDialog(page);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("设置失败"); }));
    EXPECT_TRUE(page->isSelectionMode());
    EXPECT_EQ(page->selectedIds().size(), 9);
}

TEST_F(InvitePagesTest, BatchBarWrapsWhenNarrow) {
    answerUsers(twelveUsers(), 10);
    auto* page = show<InviteCodeDetailPage>();
    page->setSelectionMode(true);
    const int needed = InviteCodeDetailPage::batchBarNeededWidth(1.0);
    EXPECT_GT(InviteCodeDetailPage::batchBarNeededWidth(1.5), needed);
    // Checks the breakpoint to the pixel: needed + 32 keeps one row and needed + 31 wraps, so 32
    // pixels of the page's width are not available to the bar.
    page->resize(needed + 32, 600);
    settle();
    EXPECT_TRUE(page->batchBarIsOneRow());
    EXPECT_EQ(page->memberButton()->y(), page->selectAllButton()->y() +
                                             (page->selectAllButton()->height() - page->memberButton()->height()) / 2);
    page->resize(needed + 31, 600);
    settle();
    EXPECT_FALSE(page->batchBarIsOneRow());
    EXPECT_GT(page->memberButton()->y(), page->selectAllButton()->y());
    EXPECT_NEAR(page->memberButton()->width(), page->managerButton()->width(), 1);
}

}  // namespace
}  // namespace velora
