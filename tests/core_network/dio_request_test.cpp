/*
 * Drives DioRequest against local HTTP servers and checks both the requests it sends and the
 * ApiResult it makes of the answers. The fixture signs a user in with token "tok-1" and enters two
 * servers in AppConfig as the API and file origins. A test then sets an answer for a path, runs
 * the returned coroutine to its end with test::run, and looks at the result and at the request the
 * server recorded. AppConfig, the unauthorized hook and its "already handling" state are shared by
 * the whole process, so they are set before each test and put back after it.
 */
#include "core/config/app_config.h"
#include "core/network/api_endpoints.h"
#include "core/network/dio_request.h"
#include "core/network/error_util.h"
#include "core/storage/user_storage.h"
#include "platform/clock/clock.h"

#include "test_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace velora;
using velora::test::TestServer;

namespace {

// Member order matters: the store needs the folder's path and the storage needs the store. In the
// reverse order of destruction the client goes before the servers and before the storage it points
// to.
class DioRequestTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath(QStringLiteral("preferences.json"))};
    UserStorage storage{store, dir.path()};
    TestServer api;
    TestServer files;
    // A copy taken before SetUp() changes the shared configuration; TearDown() puts it back.
    AppConfig savedConfig = AppConfig::instance();
    std::unique_ptr<DioRequest> client;
    int hookCalls = 0;

    void SetUp() override {
        // Port 0 means the server is not listening. A fatal failure here skips the test body, but
        // TearDown() still runs.
        ASSERT_NE(api.port(), 0);
        AppConfig config = savedConfig;
        config.apiBaseUrl = api.base();
        config.fileBaseUrl = files.base();
        AppConfig::replace(config);
        storage.saveLoginInfo(LoginResponse{QStringLiteral("tok-1"), QStringLiteral("u1"), QStringLiteral("sig")});
        storage.setLoggedIn(true);
        client = std::make_unique<DioRequest>(&storage);
        // The state outlives a single client. Left over from an earlier test, it would keep the
        // hook silent in this one.
        DioRequest::resetUnauthorizedState();
        // The hook captures the fixture, so TearDown() has to replace it with an empty one before
        // the fixture is destroyed.
        DioRequest::setOnUnauthorized([this]() { ++hookCalls; });
    }
    void TearDown() override {
        DioRequest::setOnUnauthorized({});
        DioRequest::resetUnauthorizedState();
        AppConfig::replace(savedConfig);
    }
    static QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }
};

// A token is stored throughout the first part, so a missing header shows a decision by path or
// origin and not a missing sign-in. Comparing with a list of one value also proves that the header
// was not sent twice.
TEST_F(DioRequestTest, BearerTokenGoesOnlyWhereItBelongs) {
    using Headers = DioRequest::HeaderList;
    test::run(client->post(QStringLiteral("/customer/auth/app/login/password"), object(R"({"a":1})")));
    EXPECT_TRUE(api.last().header("Authorization").isEmpty());
    EXPECT_EQ(api.last().url.path(), "/api/customer/auth/app/login/password");
    EXPECT_EQ(api.last().header("Content-Type").value(0), "application/json");
    EXPECT_EQ(api.last().body, R"({"a":1})");

    // "+86 138/0" has to travel as "%2B86%20138%2F0". The decoded path shows that the value
    // arrives whole, and the encoded one shows that its slash did not split it into two segments.
    test::run(client->get(QStringLiteral("/app/user/exists/") + APIEndpoints::pathSegment(QStringLiteral("+86 138/0"))));
    EXPECT_TRUE(api.last().header("Authorization").isEmpty());
    EXPECT_EQ(api.last().url.path(QUrl::FullyDecoded), "/api/app/user/exists/+86 138/0");
    EXPECT_TRUE(api.last().url.toEncoded().endsWith("/exists/%2B86%20138%2F0"));

    test::run(client->get(QStringLiteral("/auth/public-key")));
    EXPECT_EQ(api.last().header("Authorization"), QList<QByteArray>{"Bearer tok-1"});

    // The caller's header name is in lower case, yet it still takes the place of the stored token:
    // names are matched without regard to case.
    test::run(client->post(QStringLiteral("/chat/enterprise-code/bind"), QJsonObject(),
                           Headers{{QStringLiteral("authorization"), QStringLiteral("Bearer own")}}));
    EXPECT_EQ(api.last().header("Authorization"), QList<QByteArray>{"Bearer own"});

    test::run(client->put(QStringLiteral("/app/user/profile"), object(R"({"nickname":"n"})")));
    EXPECT_EQ(api.last().method, "PUT");
    EXPECT_EQ(api.last().header("Authorization"), QList<QByteArray>{"Bearer tok-1"});

    // The file server is a configured origin; any other origin is not.
    test::run(client->get(QStringLiteral("/file-types"), {}, files.base()));
    EXPECT_EQ(files.last().header("Authorization"), QList<QByteArray>{"Bearer tok-1"});
    // This server is not entered in AppConfig. The path is the one that carried the token to the
    // API server above, so only the origin can make the difference.
    TestServer elsewhere;
    test::run(client->get(QStringLiteral("/auth/public-key"), {}, elsewhere.base()));
    EXPECT_TRUE(elsewhere.last().header("Authorization").isEmpty());

    // No stored sign-in, or an empty token: no header.
    storage.saveLoginInfo(LoginResponse{QString(), QStringLiteral("u1"), QString()});
    test::run(client->get(QStringLiteral("/auth/public-key")));
    EXPECT_TRUE(api.last().header("Authorization").isEmpty());
    storage.removeLoginInfo();
    test::run(client->get(QStringLiteral("/auth/public-key")));
    EXPECT_TRUE(api.last().header("Authorization").isEmpty());
}

// The caller tries to set the platform header itself, and the client's own value "linux" is still
// the single one sent.
TEST_F(DioRequestTest, CommonHeadersAndQueryEncoding) {
    test::run(client->post(QStringLiteral("/x"), QJsonValue(QJsonValue::Undefined),
                           {{QStringLiteral("x-velora-platform"), QStringLiteral("other")}}));
    // Follows the client's rule: a blank version is sent as "1.0.0", any other as it is
    // configured, without trimming.
    const QString version = AppConfig::instance().appVersion.trimmed().isEmpty()
                                ? QStringLiteral("1.0.0")
                                : AppConfig::instance().appVersion;
    EXPECT_EQ(api.last().header("X-VELORA-VERSION"), QList<QByteArray>{version.toUtf8()});
    EXPECT_EQ(api.last().header("X-VELORA-PLATFORM"), QList<QByteArray>{"linux"});
    EXPECT_TRUE(api.last().header("X-VELORA-OS-VERSION").isEmpty());

    test::run(client->get(QStringLiteral("/search"),
                          {{QStringLiteral("phone"), QStringLiteral("+86 138")}, {QStringLiteral("q"), QStringLiteral("a&b=c")}}));
    const QUrlQuery query(api.last().url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("phone"), QUrl::FullyDecoded), "+86 138");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), "a&b=c");
    // The plus sign must be escaped in a query, because servers commonly decode a bare "+" there
    // as a space and would read " 86 138".
    EXPECT_TRUE(api.last().url.toEncoded().contains("phone=%2B86%20138"));
}

// Each row is a body sent with HTTP status 200 and what the client must make of it. Code 0
// succeeds as a number or as text, and "success":true wins even over code 500. An empty or blank
// body is a success with null data. Any other row fails with the server's msg, or with a default
// text when there is none.
TEST_F(DioRequestTest, EnvelopeTable) {
    struct Row {
        const char* body;
        // An empty optional and a null QJsonValue differ here: {"code":0} succeeds with null data,
        // while {"code":1} has no data at all because the call fails.
        std::optional<QJsonValue> data;  // nothing: the call fails
        QString message;
        bool hook;
    };
    // The hook rows are exact about type: 401 raises the hook as a number and as text, but 40001
    // does so only as a number.
    const Row rows[] = {
        {R"({"code":"0","data":{"a":1}})", QJsonObject{{"a", 1}}, {}, false},
        {R"({"code":0,"data":[1]})", QJsonArray{1}, {}, false},
        {R"({"code":500,"success":true,"data":5})", QJsonValue(5), {}, false},
        {R"({"code":0})", QJsonValue(), {}, false},
        {"", QJsonValue(), {}, false},
        {"  \n ", QJsonValue(), {}, false},
        {R"({"code":1})", std::nullopt, QStringLiteral("加载数据失败"), false},
        {R"({"code":1,"msg":"余额不足"})", std::nullopt, QStringLiteral("余额不足"), false},
        {R"({"code":"40001","msg":"m"})", std::nullopt, QStringLiteral("m"), false},
        {R"({"code":40001})", std::nullopt, QStringLiteral("加载数据失败"), true},
        {R"({"code":401})", std::nullopt, QStringLiteral("加载数据失败"), true},
        {R"({"code":"401","msg":"过期"})", std::nullopt, QStringLiteral("过期"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        api.answer(QStringLiteral("/api/e"), {200, row.body, {}});
        // The hook fires once until it is reset, so without these two lines the row for 40001
        // would silence the 401 rows after it.
        hookCalls = 0;
        DioRequest::resetUnauthorizedState();
        const ApiResult result = test::run(client->get(QStringLiteral("/e")));
        if (row.data) {
            ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
            EXPECT_EQ(result.data, *row.data);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error->kind, ApiError::Kind::Unknown);
            EXPECT_EQ(result.error->message, row.message);
        }
        EXPECT_EQ(hookCalls, row.hook ? 1 : 0);
    }
    // A body that is not a JSON object cannot be an envelope. An array, a JSON string and text
    // that is not JSON are all reported as a type error, apart from the Unknown kind of a refused
    // envelope.
    for (const char* body : {"[1,2]", "plain text", "\"text\""}) {
        api.answer(QStringLiteral("/api/e"), {200, body, {}});
        const ApiResult result = test::run(client->get(QStringLiteral("/e")));
        ASSERT_FALSE(result.ok()) << body;
        EXPECT_EQ(result.error->kind, ApiError::Kind::Type) << body;
    }
}

TEST_F(DioRequestTest, ConcurrentExpiryEnvelopesRaiseTheHookOnceUntilReset) {
    api.answer(QStringLiteral("/api/expired"), {200, R"({"code":40001,"msg":"登录已过期"})", {}});
    std::vector<QCoro::Task<ApiResult>> tasks;
    // A QCoro task starts running when it is created, so all ten requests are under way before the
    // first one is waited for.
    for (int i = 0; i < 10; ++i) tasks.push_back(client->get(QStringLiteral("/expired")));
    for (auto& task : tasks) EXPECT_FALSE(test::run(std::move(task)).ok());
    // All ten requests reached the server, so the single hook call comes from the shared state and
    // not from requests being held back.
    EXPECT_EQ(api.seen().size(), 10);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(DioRequest::isHandlingUnauthorized());

    // Once the state is reset, the next expired answer counts as news again and takes the count
    // from 1 to 2.
    DioRequest::resetUnauthorizedState();
    test::run(client->get(QStringLiteral("/expired")));
    EXPECT_EQ(hookCalls, 2);
}

// An expiry answer speaks only of the session it was sent with, and only while
// that session is still the live one: a request of a session that has ended or
// is being signed out (a start signing out an earlier run's session), or one
// sent with no session, raises nothing.
TEST_F(DioRequestTest, ExpiryOfASessionNoLongerLiveRaisesNoHook) {
    api.answer(QStringLiteral("/api/expired"), {200, R"({"code":401,"msg":"登录已过期"})", {}});
    // Sends a request, changes the session through the callback, and only then lets the answer be
    // handled. That order works because the answer needs the event loop, which runs in
    // test::run(). State and counter are cleared first, so the return value is the number of hook
    // calls from this one request.
    const auto expireWith = [&](const std::function<void()>& meanwhile) {
        DioRequest::resetUnauthorizedState();
        hookCalls = 0;
        QCoro::Task<ApiResult> pending = client->get(QStringLiteral("/expired"));  // sent now
        meanwhile();
        EXPECT_FALSE(test::run(std::move(pending)).ok());
        return hookCalls;
    };
    // The control case: with the session untouched the hook does fire, which gives the zeros below
    // their meaning.
    EXPECT_EQ(expireWith([] {}), 1);
    // Signed out while the answer was on its way; a sign-out under way.
    EXPECT_EQ(expireWith([&] { storage.clearAll(); }), 0);
    storage.saveLoginInfo(LoginResponse{QStringLiteral("tok-1"), QStringLiteral("u1"), QStringLiteral("sig")});
    EXPECT_EQ(expireWith([&] { storage.setLoggedIn(false); }), 0);
    // The flag is still false from the call before, so this request is sent and answered while
    // signed out, with the login info still stored.
    EXPECT_EQ(expireWith([] {}), 0);
    // Another sign-in meanwhile: the answer was about the one before.
    storage.setLoggedIn(true);
    // The user id and signature stay the same and only the token changes, so comparing user ids
    // would not be enough to tell the two sessions apart.
    EXPECT_EQ(expireWith([&] {
        storage.saveLoginInfo(LoginResponse{QStringLiteral("tok-2"), QStringLiteral("u1"), QStringLiteral("sig")});
    }), 0);
    // This request goes out with "tok-2", the live session, so its expiry counts.
    EXPECT_EQ(expireWith([] {}), 1);
    // No session at all: no token went with the request.
    storage.clearAll();
    EXPECT_EQ(expireWith([] {}), 0);
    EXPECT_TRUE(api.seen().constLast().header("Authorization").isEmpty());
}

// For 502, 503 and 504 the user sees a fixed text and not the server's own "gateway". The status
// stays available in the error.
TEST_F(DioRequestTest, HttpStatusFailures) {
    for (int status : {502, 503, 504}) {
        api.answer(QStringLiteral("/api/s"), {status, R"({"msg":"gateway"})", {}});
        const ApiResult result = test::run(client->get(QStringLiteral("/s")));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->kind, ApiError::Kind::BadResponse);
        EXPECT_EQ(result.error->statusCode, status);
        EXPECT_EQ(ErrorUtil::extractMessage(*result.error), "服务器暂时不可用，请联系管理员");
    }
    // Another status keeps the client's own description; 401 raises no hook.
    api.answer(QStringLiteral("/api/s"), {401, R"({"code":401,"msg":"no"})", {}});
    // The body holds the same code that raises the hook when it comes with status 200. Here the
    // HTTP status decides first, and the body is only kept unread in the error.
    const ApiResult result = test::run(client->get(QStringLiteral("/s")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, ApiError::Kind::BadResponse);
    EXPECT_TRUE(result.error->message.contains(QStringLiteral("401")));
    EXPECT_EQ(result.error->responseBody, R"({"code":401,"msg":"no"})");
    EXPECT_EQ(hookCalls, 0);
}

// The first server received the token, which makes the check on the second one meaningful. The
// loop holds whether the redirect is not followed at all or is followed without the header.
TEST_F(DioRequestTest, RedirectToAnotherOriginCarriesNoToken) {
    TestServer other;
    api.answer(QStringLiteral("/api/moved"), {302, "{}", (other.base() + QStringLiteral("/steal")).toUtf8()});
    const ApiResult result = test::run(client->get(QStringLiteral("/moved")));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(api.last().header("Authorization"), QList<QByteArray>{"Bearer tok-1"});
    for (const auto& seen : other.seen()) EXPECT_TRUE(seen.header("Authorization").isEmpty());
}

TEST_F(DioRequestTest, StalledServerTimesOutOnTheClock) {
    // Must be in place before the request is sent, so that the time-out is measured on the virtual
    // clock and the test need not wait in real time.
    ScopedVirtualClock clock;
    test::StalledServer stalled;
    QCoro::Task<ApiResult> task = client->get(QStringLiteral("/slow"), {}, stalled.base());
    // The blank line ends the request's headers. Waiting for it makes sure that the connection
    // stands and the request was sent, so that what runs out is the wait for an answer.
    ASSERT_TRUE(test::waitUntil([&]() { return stalled.received().contains("\r\n\r\n"); }));
    QCoreApplication::processEvents();
    // Stops one millisecond short of the limit, where the task must still be pending. The single
    // millisecond added below then has to end it, which fixes the limit exactly.
    clock->advance(DioRequest::kTimeout - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    const ApiResult result = test::run(std::move(task));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, ApiError::Kind::ReceiveTimeout);
    EXPECT_EQ(ErrorUtil::extractMessage(*result.error), "网络连接失败，请检查网络后重试");
}

TEST_F(DioRequestTest, RefusedConnectionIsANetworkFailure) {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. After the close nothing listens on it, so the
    // connection is refused at once.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
    probe.close();
    const ApiResult result = test::run(client->get(QStringLiteral("/x"), {}, base));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, ApiError::Kind::ConnectionError);
    // No HTTP answer ever arrived, which sets this case apart from BadResponse.
    EXPECT_FALSE(result.error->hasResponse());
    EXPECT_EQ(ErrorUtil::extractMessage(*result.error), "网络连接失败，请检查网络后重试");
}

}  // namespace
