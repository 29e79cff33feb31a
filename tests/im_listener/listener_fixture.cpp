/*
 * Builds the surroundings of the listener tests and takes them down again. SetUp() starts an
 * in-process core, gives alice an SDK whose link a test can cut, puts recording objects into the
 * global registries, and only then reads the manager from a new container. TearDown() releases the
 * container before the SDK and the SDK before the core, since each uses the next. The send helpers
 * end with drain(), so alice's callbacks have run by the time they return.
 */
#include "listener_fixture.h"

#include "chat_core_harness.h"

#include "app/im/im_core.h"
#include "core/config/app_config.h"
#include "im/im_managers/im_sdk.h"
#include "core/storage/user_storage.h"
#include "devserver/core/in_process_transport.h"
#include "shared/notifications/friend_request_push_shadow_suppression.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {

namespace {

// The in-process link, cut and refused as the test's switch says.
class SwitchedTransport final : public SdkTransport {
public:
    SwitchedTransport(devserver::ChatCore& core, std::shared_ptr<ListenerFixture::LinkSwitch> sw)
        : inner_(core, this), switch_(std::move(sw)) {
        // Signals are passed on one to one, so the SDK deals only with this object and cannot tell
        // a simulated failure from one of the inner link.
        connect(&inner_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(&inner_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(&inner_, &SdkTransport::closed, this, &SdkTransport::closed);
        connect(&inner_, &SdkTransport::frameReceived, this, &SdkTransport::frameReceived);
    }

    void open() override {
        if (!switch_->down) return inner_.open();
        // Queued so that open() returns before the failure arrives and the caller is not
        // re-entered from its own call.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT failed(SDK_ERR_NETWORK, QStringLiteral("link down")); }, Qt::QueuedConnection);
    }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    // Passes frames through until one carries the op named in cutAt. That frame is dropped, never
    // reaching the core, and the link is lost with it. The empty check comes first because a frame
    // without an op also yields an empty string.
    void sendFrame(const QByteArray& frame) override {
        const QString op = QJsonDocument::fromJson(frame).object().value(QStringLiteral("op")).toString();
        if (switch_->cutAt.isEmpty() || op != switch_->cutAt) return inner_.sendFrame(frame);
        // Clearing cutAt makes the cut happen once. Setting down makes later open() calls fail
        // until the test sets it back to false.
        switch_->cutAt.clear();
        switch_->down = true;
        inner_.close();
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT closed(SDK_ERR_NETWORK, QStringLiteral("link lost")); }, Qt::QueuedConnection);
    }

private:
    devserver::InProcessTransport inner_;
    // Shared with the fixture and with every transport the factory makes, so the switch keeps its
    // state across reconnects.
    std::shared_ptr<ListenerFixture::LinkSwitch> switch_;
};

}  // namespace

void ListenerFixture::SetUp() {
    installImAppPorts();
    core_ = openAliceCore();
    ASSERT_TRUE(core_);

    devserver::ChatCore* core = core_.get();
    // The factory may run again for a new link. It holds the core as a bare pointer, so core_ has
    // to outlive alice_, but owns a share of the switch.
    alice_ = std::make_unique<ChatSdk>([core, sw = link_]() -> std::unique_ptr<SdkTransport> {
        return std::make_unique<SwitchedTransport>(*core, sw);
    });
    setImSdkForTests(alice_.get());

    holders_ = std::make_shared<RecordingHolders>(&log_);
    ImStateHolders& registered = ImStateHolders::registered();
    // One object stands in for three holders, so a test sets values such as openConversation in a
    // single place.
    registered.conversationList = holders_;
    registered.chatStates = holders_;
    registered.groupList = holders_;
    registered.contactList = std::make_shared<RecordingContacts>(&log_);
    registered.friendRequests = std::make_shared<RecordingRequests>(&log_);
    registered.groupDetails = std::make_shared<RecordingGroupDetails>(&log_);
    registered.groupMembers = std::make_shared<RecordingGroupMembers>(&log_);
    auth_ = std::make_shared<RecordingAuth>(&log_);
    ImAuthGateway::install(auth_);
    ui_.context = &page_;
    ImUiPorts::setForTests(&ui_);
    FriendRequestPushShadowSuppression::resetForTest();

    container_ = std::make_unique<ProviderContainer>();
    // The container owns the manager; this pointer goes stale as soon as the provider is disposed
    // or the container reset.
    manager_ = container_->read(iMListenerManagerProvider);
}

void ListenerFixture::TearDown() {
    drain();
    // Goes first, while the SDK and the registered holders that the manager works with still
    // exist. The drain after it runs the work that disposal queued.
    container_.reset();
    drain();
    setImSdkForTests(nullptr);
    alice_.reset();
    core_.reset();
    drain();
    ImStateHolders::registered() = ImStateHolders{};
    ImAuthGateway::install(nullptr);
    ImUiPorts::setForTests(nullptr);
    // UserStorage is a singleton, so uploads and login data left here would reach the next test.
    UserStorage::instance().clearPendingFileUploads();
    UserStorage::instance().removeLoginInfo();
}

// A failed ASSERT returns from this method only; the calling test goes on. The closing drain()
// lets the sync that follows sign-in finish, so tests start outside a sync window.
void ListenerFixture::startAlice(qint64 sigValidSecs) {
    ASSERT_TRUE(run(manager_->initSDK()));
    const SdkCode login =
        run(alice_->base().login(QStringLiteral("alice"), core_->issueUserSig(QStringLiteral("alice"), sigValidSecs)));
    ASSERT_EQ(login.code, 0) << login.desc.toStdString();
    drain();
}

std::unique_ptr<ChatSdk> ListenerFixture::signIn(const QString& userID) {
    return signedInSdk(*core_, AppConfig::instance().chatAppId, userID);
}

namespace {
SdkMessage sendCreated(ChatSdk& from, const SdkResult<SdkMessage>& created, const QString& to, bool onlineOnly) {
    EXPECT_TRUE(created.hasData());
    // EXPECT does not stop the run, so this return keeps the empty optional from being
    // dereferenced below.
    if (!created.hasData()) return {};
    const bool group = to.startsWith(QLatin1Char('@'));  // "@" + group id sends to a group
    // Exactly one of the two targets is filled: "@10000001" gives group "10000001" and no
    // receiver, "alice" gives receiver "alice" and no group.
    const QString receiver = group ? QString() : to;
    const QString groupID = group ? to.mid(1) : QString();
    const auto sent =
        run(from.messages().sendMessage(*created.data, receiver, groupID, SDK_PRIORITY_DEFAULT, onlineOnly));
    EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
    return sent.data.value_or(SdkMessage{});
}
}  // namespace

SdkMessage ListenerFixture::sendText(ChatSdk& from, const QString& to, const QString& text) {
    const auto created = run(from.messages().createTextMessage(text));
    const SdkMessage sent = sendCreated(from, created, to, false);
    drain();
    return sent;
}

SdkMessage ListenerFixture::sendCustom(ChatSdk& from, const QString& to, const QString& data, const QString& desc,
                                       bool onlineOnly) {
    const auto created = run(from.messages().createCustomMessage(data, desc));
    const SdkMessage sent = sendCreated(from, created, to, onlineOnly);
    drain();
    return sent;
}

// Queued events can leave work for the clock, and that work can queue events again, hence several
// rounds. Advancing by 0 ms runs what is already due without moving time. A chain longer than
// three rounds needs another call.
void ListenerFixture::drain() {
    for (int i = 0; i < 3; ++i) {
        drainEvents();
        clock_->advance(Clock::Ms(0));
    }
}

// A plain prefix match: a longer method name with the same beginning is returned too, so add the
// opening bracket to keep them apart.
QStringList ListenerFixture::calls(const QString& prefix) const {
    QStringList out;
    for (const QString& line : log_)
        if (line.startsWith(prefix)) out << line;
    return out;
}

// groupID stays empty, which is what makes the message one-to-one.
SdkMessage ListenerFixture::incomingText(const QString& msgID, const QString& text, qint64 timestamp) {
    SdkMessage m;
    m.msgID = msgID;
    m.sender = QStringLiteral("bob");
    m.userID = QStringLiteral("bob");
    m.nickName = QStringLiteral("Bob");
    m.elemType = 1;
    m.textElem = SdkTextElem{text};
    m.timestamp = timestamp;
    return m;
}

}  // namespace velora::test
