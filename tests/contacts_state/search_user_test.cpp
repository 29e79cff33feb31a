/*
 * Runs SearchUser against requests that answer from the fixture's own tables, and once against a
 * local REST server. A test sets the role with setRole(), fills the tables, awaits searchUsers()
 * with run() and then reads state(). The request lambdas look at the tables at the moment they are
 * called, so an answer can be changed between two searches of the same SearchUser. Two things
 * decide whether a found user is shown: the role held by enterpriseCodeStatusProvider and, for a
 * role other than OWNER or MANAGER, the managers list.
 */
#include "features/contacts/presentation/providers/search_user_provider.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "platform/state/provider_container.h"
#include "test_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace velora::test {
namespace {

// Derives the names from the id so that a result can be traced back to its keyword: "bob" gives
// the username "name_bob" and the nickname "Nick bob", which the visibility test expects again as
// veloraId() and nickName.
CustomerUserSearchResp foundUser(const QString& imUserId) {
    CustomerUserSearchResp r;
    r.found = true;
    r.imUserId = imUserId;
    r.username = QStringLiteral("name_") + imUserId;
    r.nickname = QStringLiteral("Nick ") + imUserId;
    return r;
}

// A search whose requests answer from the test's tables; a keyword listed in
// `delays` answers after that many milliseconds.
class SearchUserTest : public ::testing::Test {
protected:
    // MEMBER is the role for which the managers list matters. Tests that are not about visibility
    // switch to OWNER, so that an empty managers_ cannot hide their results.
    void SetUp() override { setRole(QStringLiteral("MEMBER")); }

    // Writes the state straight into the provider, so no request for the role is needed. The code
    // counts as bound in both cases; nullopt means bound but without a role.
    void setRole(const std::optional<QString>& role) {
        EnterpriseCodeCurrentResp current;
        current.bound = true;
        current.role = role;
        container_.read(enterpriseCodeStatusProvider)->setState(EnterpriseCodeState{current, false});
    }
    // Builds the SearchUser on first use and then returns the same one, so results and errors
    // carry over from one search to the next within a test. Resetting search_ makes the next call
    // start with a fresh state.
    SearchUser& search() {
        if (!search_) {
            SearchUserRequests requests;
            requests.search = [this](QString keyword) -> QCoro::Task<ApiOutcome<CustomerUserSearchResp>> {
                // Recorded before the delay and before any error, so the list shows what was sent
                // and in which order, even for a search that is answered late or fails.
                sentKeywords_.append(keyword);
                // A keyword missing from the table gives 0 and is answered without waiting on a
                // timer.
                if (const int ms = delays_.value(keyword); ms > 0) {
                    QTimer timer;
                    timer.start(ms);
                    co_await timer;
                }
                // Checked after the delay, so what counts is the error set when the answer is due,
                // not when the request was sent.
                if (searchError_) co_return ApiOutcome<CustomerUserSearchResp>{std::nullopt, searchError_};
                co_return ApiOutcome<CustomerUserSearchResp>{foundUser(keyword), std::nullopt};
            };
            requests.managers = [this]() -> QCoro::Task<ApiOutcome<QJsonValue>> {
                if (managersError_) co_return ApiOutcome<QJsonValue>{std::nullopt, ApiError{}};
                co_return ApiOutcome<QJsonValue>{QJsonValue(managers_), std::nullopt};
            };
            search_ = std::make_unique<SearchUser>(container_, requests);
        }
        return *search_;
    }

    ProviderContainer container_;
    // Declared after container_, so it is destroyed before the container it was built with.
    std::unique_ptr<SearchUser> search_;
    QHash<QString, int> delays_;
    QStringList sentKeywords_;
    std::optional<ApiError> searchError_;
    QJsonArray managers_;
    bool managersError_ = false;
};

// An owner or manager sees the user even when the managers request fails. Anyone else sees the
// user only when the list loads and contains that user. A hidden user is not an error: the results
// are empty and error stays unset in all six rows.
TEST_F(SearchUserTest, VisibilityByRoleAndManagersList) {
    struct Case {
        const char* name;
        std::optional<QString> role;
        QJsonArray managers;
        bool managersFail;
        bool shown;
    };
    const QJsonObject bobById{{"imUserId", "bob"}, {"role", "MANAGER"}};
    // The same account id once as a number and once as text; both have to match the searched user
    // id "1234".
    const QJsonObject byAccountId{{"accountId", 1234}, {"role", "MANAGER"}};
    const QJsonObject byAccountText{{"accountId", "1234"}};
    const QJsonObject other{{"imUserId", "carol"}};
    const QList<Case> cases{
        {"owner", QStringLiteral("OWNER"), {}, true, true},
        {"manager", QStringLiteral("MANAGER"), {}, true, true},
        {"member, user among managers", QStringLiteral("MEMBER"), {other, bobById}, false, true},
        {"member, user not among managers", QStringLiteral("MEMBER"), {other}, false, false},
        {"no role, user not among managers", std::nullopt, {other}, false, false},
        {"member, managers list fails", QStringLiteral("MEMBER"), {bobById}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the row with a new SearchUser, so that a result left by the row before cannot
        // pass for this one's.
        search_.reset();
        setRole(c.role);
        managers_ = c.managers;
        managersError_ = c.managersFail;
        run(search().searchUsers(QStringLiteral("bob")));
        const SearchUserState& s = search().state();
        EXPECT_FALSE(s.isLoading);
        EXPECT_FALSE(s.error);
        // Stops the test on a wrong size, because results[0] is read below.
        ASSERT_EQ(s.results.size(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(s.results[0].userID, QStringLiteral("bob"));
            EXPECT_EQ(s.results[0].nickName, QStringLiteral("Nick bob"));
            EXPECT_EQ(s.results[0].veloraId(), QStringLiteral("name_bob"));
        }
    }
    // A manager entry without a chat user id matches by its account id in decimal.
    for (const QJsonObject& entry : {byAccountId, byAccountText}) {
        // The role is still MEMBER from the last row, so the user is shown only if this entry
        // matches.
        managers_ = {entry};
        managersError_ = false;
        run(search().searchUsers(QStringLiteral("1234")));
        EXPECT_EQ(search().state().results.size(), 1);
    }
}

TEST_F(SearchUserTest, ErrorTextsByFailureKind) {
    using K = ApiError::Kind;
    // Eight of the nine kinds share the network text, among them BadResponse and Cancel; Type
    // alone gets the other one.
    const QString network = QString::fromUtf8(SearchUser::kNetworkError);
    const QString other = QString::fromUtf8(SearchUser::kSearchError);
    const QList<std::pair<K, QString>> cases{
        {K::ConnectionTimeout, network}, {K::SendTimeout, network}, {K::ReceiveTimeout, network},
        {K::ConnectionError, network},   {K::Unknown, network},     {K::BadResponse, network},
        {K::Cancel, network},            {K::BadCertificate, network}, {K::Type, other},
    };
    setRole(QStringLiteral("OWNER"));
    // A search that succeeds comes first, so that the first failure below has a result to remove.
    run(search().searchUsers(QStringLiteral("bob")));
    ASSERT_EQ(search().state().results.size(), 1);
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(int(kind));
        ApiError e;
        e.kind = kind;
        // The expected texts are constants of SearchUser, so this message must not turn up in the
        // state.
        e.message = QStringLiteral("failed");
        searchError_ = e;
        run(search().searchUsers(QStringLiteral("bob")));
        EXPECT_EQ(search().state().error, text);
        EXPECT_TRUE(search().state().results.isEmpty());
        EXPECT_FALSE(search().state().isLoading);
    }
    // A search that works again drops the error.
    searchError_.reset();
    run(search().searchUsers(QStringLiteral("bob")));
    EXPECT_FALSE(search().state().error);
}

TEST_F(SearchUserTest, KeepsKeywordAsTypedAndSendsItTrimmed) {
    setRole(QStringLiteral("OWNER"));
    run(search().searchUsers(QStringLiteral("  bob ")));
    EXPECT_EQ(sentKeywords_, QStringList{QStringLiteral("bob")});
    EXPECT_EQ(search().state().keyword, QStringLiteral("  bob "));
    EXPECT_EQ(search().state().results.size(), 1);

    // A blank keyword searches nothing and empties the result.
    run(search().searchUsers(QStringLiteral("   ")));
    // Still the one keyword from the first search: the blank one sent no request.
    EXPECT_EQ(sentKeywords_.size(), 1);
    // The blank text stays in the state as typed, while clear() below drops the keyword too.
    EXPECT_EQ(search().state(), (SearchUserState{{}, false, std::nullopt, QStringLiteral("   ")}));

    search().clear();
    EXPECT_EQ(search().state(), SearchUserState{});
}

TEST_F(SearchUserTest, OlderSearchAnsweringLastDoesNotReplaceNewerResult) {
    setRole(QStringLiteral("OWNER"));
    delays_.insert(QStringLiteral("slow"), 80);
    // A QCoro task runs on being called up to its first suspension, so "slow" is already waiting
    // on its 80 ms timer when "fast" is searched. The task is kept to be awaited afterwards.
    auto older = search().searchUsers(QStringLiteral("slow"));
    run(search().searchUsers(QStringLiteral("fast")));
    ASSERT_EQ(search().state().results.size(), 1);
    EXPECT_EQ(search().state().results[0].userID, QStringLiteral("fast"));
    // Lets the late answer arrive. Without a check for the newest search it would put "slow" into
    // the results here.
    run(std::move(older));
    EXPECT_EQ(search().state().results[0].userID, QStringLiteral("fast"));
    EXPECT_EQ(search().state().keyword, QStringLiteral("fast"));
    EXPECT_FALSE(search().state().isLoading);

    // Clearing while a search runs: its answer does not bring the result back.
    auto cleared = search().searchUsers(QStringLiteral("slow"));
    search().clear();
    run(std::move(cleared));
    EXPECT_EQ(search().state(), SearchUserState{});
}

// Through the real REST client: the role is fetched when none is held, and a
// "+" in the keyword reaches the server as typed.
TEST(SearchUserRestTest, FetchesRoleAndSendsPlusAsTyped) {
    TestServer rest;
    rest.answer(QStringLiteral("/api/chat/enterprise-code/current"),
                {200, R"({"code":0,"success":true,"data":{"bound":true,"role":"OWNER"}})", {}});
    rest.answer(QStringLiteral("/api/customer/user/search"),
                {200, R"({"code":0,"success":true,"data":{"found":true,"imUserId":"7","username":"u7"}})", {}});
    AppConfig config = AppConfig::builtIn();
    config.apiBaseUrl = rest.base();
    // The configuration is shared by the whole process, so the built-in one is put back at the
    // end. The inner block makes sure that the client is gone by then.
    AppConfig::replace(config);
    {
        DioRequest client;
        ProviderContainer container;
        // Creates the provider without giving it a role, which is what makes the search fetch one.
        container.read(enterpriseCodeStatusProvider);
        SearchUser search(container, SearchUserRequests::through(&client));
        run(search.searchUsers(QStringLiteral("+8613800000000")));
        ASSERT_EQ(search.state().results.size(), 1);
        EXPECT_EQ(search.state().results[0].userID, QStringLiteral("7"));
        QStringList paths;
        for (const auto& seen : rest.seen()) paths.append(seen.url.path());
        // The role has to be known before the user is searched. As it is OWNER, no request for the
        // managers list appears between the two or after them.
        EXPECT_EQ(paths, (QStringList{QStringLiteral("/api/chat/enterprise-code/current"),
                                      QStringLiteral("/api/customer/user/search")}));
        const QUrl url = rest.last().url;
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded),
                  QStringLiteral("+8613800000000"));
        // The check above would pass for a bare "+" as well, since QUrlQuery does not turn it into
        // a space, while a server that reads the query as form data does. The encoded form shows
        // that it was escaped.
        EXPECT_TRUE(url.query(QUrl::FullyEncoded).contains(QStringLiteral("%2B86"))) << url.toString().toStdString();
    }
    AppConfig::replace(AppConfig::builtIn());
}

}  // namespace
}  // namespace velora::test
