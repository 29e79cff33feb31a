/*
 * Checks the text helpers of the network layer with plain values, without a server or stored data.
 * ErrorUtil turns request errors, exceptions and strings into the text a user sees,
 * ClientRequestHeaders builds the common headers from loaders passed to it, and APIEndpoints
 * encodes values into paths. The loaders are lambdas, so a test can count their calls or let them
 * return nothing.
 */
#include "core/network/api_endpoints.h"
#include "core/network/client_request_headers.h"
#include "core/network/error_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velora;

namespace {

const QString kNetwork = QStringLiteral("网络连接失败，请检查网络后重试");

// Status and body keep their defaults, so only the kind and the message can decide the result.
ApiError requestError(ApiError::Kind kind, const QString& message) {
    ApiError e;
    e.kind = kind;
    e.message = message;
    return e;
}

// Time-outs and connection errors give the network text whatever their message says. For the other
// kinds the message is searched for network phrases in any letter case, and only without a match
// is it shown itself, or a default when it is empty.
TEST(ErrorUtilTest, RequestErrors) {
    using K = ApiError::Kind;
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::ReceiveTimeout, "anything")), kNetwork);
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::ConnectionTimeout, "")), kNetwork);
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::ConnectionError, "boom")), kNetwork);
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::Unknown, "Connection REFUSED by peer")), kNetwork);
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::Unknown, "")), "未知错误");
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::BadResponse, "余额不足")), "余额不足");
    // A type error is not a request error: its text, with no prefix removed.
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::Type, " TypeException: x ")), "TypeException: x");
    // Network phrases are looked for in type errors too, before their text is used.
    EXPECT_EQ(ErrorUtil::extractMessage(requestError(K::Type, "SocketException: y")), kNetwork);
}

// A single leading "…Exception:" is removed and the rest trimmed, so "AException: a BException: b"
// keeps its second prefix. Passing false leaves the text whole.
TEST(ErrorUtilTest, OtherErrors) {
    EXPECT_EQ(ErrorUtil::extractMessage(std::runtime_error("InviteCodeInvalidException: 邀请码已失效")), "邀请码已失效");
    EXPECT_EQ(ErrorUtil::extractMessage(QStringLiteral("Exception:   spaced  ")), "spaced");
    EXPECT_EQ(ErrorUtil::extractMessage(QStringLiteral("AException: a BException: b")), "a BException: b");
    EXPECT_EQ(ErrorUtil::extractMessage(QStringLiteral("not at start Exception: z")), "not at start Exception: z");
    EXPECT_EQ(ErrorUtil::extractMessage(QStringLiteral("StateError: Exception: kept"), false), "StateError: Exception: kept");
    EXPECT_EQ(ErrorUtil::extractMessage(QStringLiteral("Failed host lookup: 'api'")), kNetwork);
    for (const char* phrase : {"connection reset by peer", "Connection timed out", "Network is unreachable",
                               "No route to host", "Software caused connection abort"})
        EXPECT_EQ(ErrorUtil::extractMessage(QString::fromUtf8(phrase)), kNetwork) << phrase;
    EXPECT_FALSE(ErrorUtil::isNetworkErrorText(QString()));
}

TEST(ClientRequestHeadersTest, VersionFallbackCachingAndOsVersion) {
    int versionLoads = 0;
    int osLoads = 0;
    ClientRequestHeaders blank([&]() -> std::optional<QString> { ++versionLoads; return QStringLiteral("  "); },
                               []() { return QStringLiteral("ios"); },
                               [&](const QString& p) -> std::optional<QString> {
                                   ++osLoads;
                                   return ClientRequestHeaders::formatOsVersion(p, QStringLiteral(" 17.2 "));
                               });
    // The first result is dropped on purpose: the second call must be served from the cache, so
    // both counters stay at 1.
    blank.buildHeaders();
    const auto headers = blank.buildHeaders();
    EXPECT_EQ(versionLoads, 1);
    EXPECT_EQ(osLoads, 1);
    const ClientRequestHeaders::HeaderList expected{
        {"X-VELORA-VERSION", "1.0.0"}, {"X-VELORA-PLATFORM", "ios"}, {"X-VELORA-OS-VERSION", "iOS 17.2"}};
    EXPECT_EQ(headers, expected);

    // With no platform function the platform is "linux", and an OS version that cannot be loaded
    // leaves its header out instead of sending it empty.
    ClientRequestHeaders failing([]() -> std::optional<QString> { return std::nullopt; }, {},
                                 [](const QString&) -> std::optional<QString> { return std::nullopt; });
    EXPECT_EQ(failing.buildHeaders(), (ClientRequestHeaders::HeaderList{{"X-VELORA-VERSION", "1.0.0"},
                                                                         {"X-VELORA-PLATFORM", "linux"}}));

    // The platform's name is put in front unless the version already starts with it in any letter
    // case. A platform other than these two, or an empty version, gives an empty text.
    EXPECT_EQ(ClientRequestHeaders::formatOsVersion("android", "14"), "Android 14");
    EXPECT_EQ(ClientRequestHeaders::formatOsVersion("android", "ANDROID 14"), "ANDROID 14");
    EXPECT_EQ(ClientRequestHeaders::formatOsVersion("ios", ""), "");
    EXPECT_EQ(ClientRequestHeaders::formatOsVersion("macos", "14.1"), "");
    EXPECT_EQ(ClientRequestHeaders::formatOsVersion("linux", "12"), "");
}

TEST(APIEndpointsTest, ValuesBecomeOneEncodedSegment) {
    EXPECT_EQ(APIEndpoints::notificationDetail("n-1"), "/customer/notice/n-1");
    EXPECT_EQ(APIEndpoints::notificationDetail("a/b?c"), "/customer/notice/a%2Fb%3Fc");
    EXPECT_EQ(APIEndpoints::enterpriseCodeUserRole(42), "/chat/enterprise-code/current/users/42/role");
    EXPECT_EQ(APIEndpoints::pathSegment("+86 138"), "%2B86%20138");
    // Dots are normally left alone by percent-encoding, but a bare ".." segment would be resolved
    // as a step up the path, so they are escaped here.
    EXPECT_EQ(APIEndpoints::pathSegment(".."), "%2E%2E");
}

}  // namespace
