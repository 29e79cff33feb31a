// The content port's own HTTP reading: request heads and byte ranges.
#include "devserver/server/byte_range.h"
#include "devserver/server/http_head.h"

#include <gtest/gtest.h>

namespace velora::devserver {
namespace {

TEST(ContentHttpParsing, RequestHeads) {
    const auto put = parseRequestHead("PUT /abc.mp4?exp=1&sig=x HTTP/1.1\r\nHost: localhost\r\nContent-Length: 12\r\n"
                                      "X-Empty:\r\nCONNECTION: Keep-Alive, close");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->method, "PUT");
    EXPECT_EQ(put->path, "/abc.mp4");
    EXPECT_EQ(put->query, "exp=1&sig=x");
    EXPECT_EQ(put->contentLength, 12);
    EXPECT_EQ(put->header("host"), "localhost");
    EXPECT_TRUE(put->hasHeader("x-empty"));
    EXPECT_FALSE(put->keepAlive());

    EXPECT_TRUE(parseRequestHead("GET / HTTP/1.1")->keepAlive());
    EXPECT_FALSE(parseRequestHead("GET / HTTP/1.0")->keepAlive());
    EXPECT_TRUE(parseRequestHead("GET / HTTP/1.0\r\nConnection: keep-alive")->keepAlive());
    EXPECT_EQ(parseRequestHead("PUT /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5")->contentLength, 5);

    for (const char* bad : {"PUT /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6",  // conflicting lengths
                            "PUT /a HTTP/1.1\r\nContent-Length: -1", "PUT /a HTTP/1.1\r\nContent-Length: 1e3",
                            "PUT /a HTTP/1.1\r\nContent-Length: 99999999999999999999",
                            "GET /a HTTP/1.1\r\nHost: x\r\n folded", "GET /a HTTP/1.1\r\nBad Name: x",
                            "GET http://evil/a HTTP/1.1", "GET /a HTTP/2.0", "GET /a", "GET  /a HTTP/1.1", ""}) {
        EXPECT_FALSE(parseRequestHead(bad)) << bad;
    }
}

TEST(ContentHttpParsing, ByteRangesOfAnEmptyBody) {
    EXPECT_EQ(resolveRange("bytes=0-", 0).kind, RangeAnswer::Kind::Unsatisfiable);
    EXPECT_EQ(resolveRange("bytes=-1", 0).kind, RangeAnswer::Kind::Unsatisfiable);
    EXPECT_EQ(resolveRange("bytes=-0", 10).kind, RangeAnswer::Kind::Unsatisfiable);
    EXPECT_EQ(resolveRange("", 0).kind, RangeAnswer::Kind::Whole);
    EXPECT_EQ(resolveRange("bytes=-", 10).kind, RangeAnswer::Kind::Whole);
}

}  // namespace
}  // namespace velora::devserver
