// What the gateway does with frames it cannot take, and with requests that
// are no WebSocket of the chat path.
#include "devserver/server/chat_gateway.h"
#include "devserver/server/chat_service.h"
#include "gateway_fixture.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

namespace velora::test {

using FramesTest = GatewayTest;

namespace {
// A raw client of the gateway.
std::unique_ptr<QWebSocket> openRaw(const QUrl& url) {
    auto socket = std::make_unique<QWebSocket>();
    socket->open(url);
    // open() returns before the handshake is done. If the wait runs out, the socket is still
    // returned, and the caller's own checks fail on it.
    EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
    return socket;
}
}  // namespace

TEST_F(FramesTest, ABrokenFrameClosesOnlyItsOwnConnection) {
    auto alice = signIn(QStringLiteral("alice"));
    // Opened before the broken frames are sent, so this link has to outlive every one of them.
    auto bystander = openRaw(gatewayUrl());
    // One byte over the limit: each 'x' is a single byte in UTF-8, so the character count equals
    // the message size.
    const QString tooLarge(devserver::ChatGateway::kMaxMessageBytes + 1, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::function<void(QWebSocket&)> send;
        QWebSocketProtocol::CloseCode expected;
    };
    const std::vector<Case> cases = {
        {"not JSON", [](QWebSocket& s) { s.sendTextMessage(QStringLiteral("hello?")); },
         QWebSocketProtocol::CloseCodeWrongDatatype},
        {"JSON array", [](QWebSocket& s) { s.sendTextMessage(QStringLiteral("[1,2]")); },
         QWebSocketProtocol::CloseCodeWrongDatatype},
        {"request without id", [](QWebSocket& s) { s.sendTextMessage(QStringLiteral(R"({"op":"login"})")); },
         QWebSocketProtocol::CloseCodeWrongDatatype},
        {"binary message", [](QWebSocket& s) { s.sendBinaryMessage(QByteArray(16, '\x01')); },
         QWebSocketProtocol::CloseCodeDatatypeNotSupported},
        {"oversized message", [&tooLarge](QWebSocket& s) { s.sendTextMessage(tooLarge); },
         QWebSocketProtocol::CloseCodeTooMuchData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh connection, because the frame it sends ends the one it travels
        // on.
        auto socket = openRaw(gatewayUrl());
        c.send(*socket);
        ASSERT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, 60000));
        EXPECT_EQ(socket->closeCode(), c.expected);
    }

    // A request with an id but a bad op is answered, and the link stays.
    QSignalSpy answers(bystander.get(), &QWebSocket::textMessageReceived);
    // The id is what makes an answer possible: with 7 the gateway can address its error to this
    // request, whereas the request without an id above can only be met by closing. The op is a
    // number where a name belongs, hence the invalid parameters code.
    bystander->sendTextMessage(QStringLiteral(R"({"id":7,"op":42})"));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(answers.first().first().toString().toUtf8()).object().value("code").toInt(),
              SDK_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(bystander->state(), QAbstractSocket::ConnectedState);

    // The signed-in client never noticed.
    EXPECT_EQ(alice->rec->failed, 0);
    // A full round trip shows that Alice's link still carries requests, which the missing failure
    // callback alone would not prove.
    EXPECT_EQ(run(alice->sdk->conversations().getConversationList(QStringLiteral("0"))).code, 0);
    EXPECT_TRUE(server_->chat().isOnline(QStringLiteral("alice")));
    // The two links are Alice's and the bystander's; those of the five cases must have been taken
    // off the count.
    EXPECT_EQ(server_->chatService().gateway().linkCount(), 2);
}

TEST_F(FramesTest, OnlyTheChatPathUpgrades) {
    // A plain request to the chat path is told to upgrade.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, apiPort_);
    ASSERT_TRUE(waitUntil([&] { return plain.state() == QAbstractSocket::ConnectedState; }));
    // A well-formed HTTP request without any Upgrade header, so the path is right and only the
    // handshake is missing.
    plain.write("GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray head;
    ASSERT_TRUE(waitUntil([&] {
        // The reply may arrive in pieces, so they are gathered until the blank line that ends the
        // HTTP headers.
        head += plain.readAll();
        return head.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(head.startsWith("HTTP/1.1 426")) << head.toStdString();

    // The SDK's transport to another path fails to open.
    WebSocketTransport elsewhere(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/chat").arg(apiPort_)));
    // Both spies are attached before open(), so no signal can slip by, not even one sent from
    // inside the call.
    QSignalSpy failed(&elsewhere, &SdkTransport::failed);
    QSignalSpy opened(&elsewhere, &SdkTransport::opened);
    elsewhere.open();
    EXPECT_EQ(failed.count(), 0);  // never inside the call
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.first().first().toInt(), SDK_ERR_NETWORK);
    EXPECT_EQ(opened.count(), 0);
    // Neither the plain request nor the one to the wrong path may have been counted as a chat
    // link.
    EXPECT_EQ(server_->chatService().gateway().linkCount(), 0);
}

TEST_F(FramesTest, AnImageSentOverTheGatewayIsServedAtItsUrl) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = data_.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    const auto created = run(alice->sdk->messages().createImageMessage(path));
    ASSERT_TRUE(created.hasData());
    const auto sent = run(alice->sdk->messages().sendMessage(*created.data, QStringLiteral("bob"), {}));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));
    // This refers into Bob's list, which may move its elements when it grows, so the URL is copied
    // out before the event loop runs again.
    const auto& elem = bob->rec->received.first().imageElem;
    ASSERT_TRUE(elem && !elem->imageList.isEmpty());
    const QUrl url(elem->imageList.first().url);
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    // The image is served on the same port as the chat path, so the URL must carry the port this
    // server really got.
    EXPECT_EQ(url.port(), apiPort_);

    // Declared before the replies so that it is destroyed after them: a reply is a child of its
    // manager, which would otherwise delete it a second time.
    QNetworkAccessManager http;
    auto get = [&http](const QUrl& u) {
        std::unique_ptr<QNetworkReply> reply(http.get(QNetworkRequest(u)));
        // The reply is handed back finished, so callers can read its status and body without
        // waiting.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply;
    };
    auto reply = get(url);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
    QImage served;
    ASSERT_TRUE(served.loadFromData(reply->readAll(), "PNG"));
    EXPECT_EQ(served.size(), image.size());
    // Unknown and malformed keys are not found.
    QString unknown = url.toString();
    // Changes just the last character: a key ending in 0 now ends in 1, any other ending becomes
    // 0. The result has the form of a key but differs from the one issued.
    unknown.back() = unknown.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // Drops the last path segment, the key, and keeps everything before it.
    const QString base = url.toString().section(QLatin1Char('/'), 0, -2);
    // The encoded slash keeps the second entry a single path segment in the request, so it is
    // looked up as a key and must be refused like the others.
    for (const QString& u : QStringList{unknown, base + QStringLiteral("/..%2Fchat.sqlite"), base + QStringLiteral("/ABC")})
        EXPECT_EQ(get(QUrl(u))->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404) << u.toStdString();
}

}  // namespace velora::test
