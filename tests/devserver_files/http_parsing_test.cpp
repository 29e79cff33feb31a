// The content port's own HTTP reading: request heads, their deadline and
// byte ranges.
#include "devserver/server/byte_range.h"
#include "chat_core_harness.h"
#include "devserver/server/dev_server.h"
#include "devserver/server/http_head.h"
#include "platform/clock/clock.h"
#include "test_util.h"

#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velora::devserver {
namespace {

// Tests the content port's request reading on two levels. Heads and ranges are passed as text
// straight to parseRequestHead and resolveRange, where an empty result means a refused head and
// the answer's kind tells how a range is treated. The deadline for a head needs a whole DevServer,
// run inside the test process and reached over real sockets. There the test moves a virtual clock
// by hand and turns the Qt event loop itself, so the seconds pass without waiting.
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
    // In a list of Connection values "close" wins, although "Keep-Alive" comes first and HTTP/1.1
    // would keep the connection by default.
    EXPECT_FALSE(put->keepAlive());

    EXPECT_TRUE(parseRequestHead("GET / HTTP/1.1")->keepAlive());
    EXPECT_FALSE(parseRequestHead("GET / HTTP/1.0")->keepAlive());
    EXPECT_TRUE(parseRequestHead("GET / HTTP/1.0\r\nConnection: keep-alive")->keepAlive());
    // A repeated length is accepted when both values agree; the first bad head below shows that
    // differing ones are refused.
    EXPECT_EQ(parseRequestHead("PUT /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5")->contentLength, 5);

    // The length cases matter because a wrong length would shift where the next request begins;
    // the long row of nines does not fit into 64 bits. The others break the request line or header
    // syntax, down to a second space after the method.
    for (const char* bad : {"PUT /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6",  // conflicting lengths
                            "PUT /a HTTP/1.1\r\nContent-Length: -1", "PUT /a HTTP/1.1\r\nContent-Length: 1e3",
                            "PUT /a HTTP/1.1\r\nContent-Length: 99999999999999999999",
                            "GET /a HTTP/1.1\r\nHost: x\r\n folded", "GET /a HTTP/1.1\r\nBad Name: x",
                            "GET http://evil/a HTTP/1.1", "GET /a HTTP/2.0", "GET /a", "GET  /a HTTP/1.1", ""}) {
        EXPECT_FALSE(parseRequestHead(bad)) << bad;
    }
}

TEST(ContentHttpParsing, ByteRangesOfAnEmptyBody) {
    // An empty body has no byte 0, so even a range from 0 cannot be met, and "-0" asks for the
    // last zero bytes of ten. No range, or one without any number, gives the whole body instead.
    EXPECT_EQ(resolveRange("bytes=0-", 0).kind, RangeAnswer::Kind::Unsatisfiable);
    EXPECT_EQ(resolveRange("bytes=-1", 0).kind, RangeAnswer::Kind::Unsatisfiable);
    EXPECT_EQ(resolveRange("bytes=-0", 10).kind, RangeAnswer::Kind::Unsatisfiable);
    EXPECT_EQ(resolveRange("", 0).kind, RangeAnswer::Kind::Whole);
    EXPECT_EQ(resolveRange("bytes=-", 10).kind, RangeAnswer::Kind::Whole);
}

// The services in process on virtual time; a head sent slowly gets 10 s.
TEST(ContentHttpParsing, AHeadMustArriveWholeWithin10Seconds) {
    // Declared first, so the virtual clock is in place before the server is built and is destroyed
    // after it.
    ScopedVirtualClock clock;
    QTemporaryDir data;
    DevServerOptions options;
    options.dataDir = data.path();
    test::checkCoreStatements();
    DevServer server(options);
    ASSERT_FALSE(server.start());
    // One turn of the event loop may not carry bytes from one socket to the other and back, hence
    // several turns in a row.
    auto pump = [] {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };
    auto connectTo = [&](QTcpSocket& socket, QByteArray& answer) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, server.contentPort());
        return test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    };

    QTcpSocket slow;
    QByteArray slowAnswer;
    ASSERT_TRUE(connectTo(slow, slowAnswer));
    slow.write("GET /agreement HTTP/1.1\r\n");
    // Pumping comes before each step, so the server has read the request line before the clock
    // first moves. After nine steps 9 seconds have passed and no answer may be there; the tenth,
    // below, brings the 408 although lines kept arriving.
    for (int second = 0; second < 9; ++second) {  // a line a second keeps the connection busy
        pump();
        clock->advance(std::chrono::seconds(1));
        slow.write("X-Slow: 1\r\n");
    }
    pump();
    EXPECT_TRUE(slowAnswer.isEmpty());
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return !slowAnswer.isEmpty(); }));
    EXPECT_TRUE(slowAnswer.startsWith("HTTP/1.1 408")) << slowAnswer.toStdString();

    // Time spent idle before a head does not count.
    QTcpSocket quick;
    QByteArray quickAnswer;
    ASSERT_TRUE(connectTo(quick, quickAnswer));
    // Three times the deadline passes before the first byte is sent, and the request must still
    // get its page.
    clock->advance(std::chrono::seconds(30));
    quick.write("GET /agreement HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return quickAnswer.contains("</html>"); }));
    EXPECT_TRUE(quickAnswer.startsWith("HTTP/1.1 200")) << quickAnswer.left(80).toStdString();
}

}  // namespace
}  // namespace velora::devserver
