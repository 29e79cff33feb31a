/*
 * Gives contacts tests a chat client that talks to an in-process server core and can have the
 * answers to one operation held back. HoldingTransport notes the IDs of matching requests, keeps
 * their answers and passes them on at release(). ContactsFixture builds core, client and container
 * in that order and tears them down in reverse; signing in is a separate step for the test.
 */
#include "contacts_fixture.h"

#include "chat_core_harness.h"

#include "core/config/app_config.h"
#include "im/im_listener/im_state_holders.h"
#include "im/im_managers/im_sdk.h"
#include "core/storage/user_storage.h"
#include "devserver/core/in_process_transport.h"
#include "features/auth/presentation/providers/auth_session_hooks.h"
#include "features/contacts/presentation/providers/contacts_state_install.h"
#include "shared/services/shell_neighbours.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velora::test {

namespace {
// Without decimals or exponent, a numeric ID such as 1234567 stays distinct; the default format
// would shorten it to 1.23457e+06.
QString idOf(const QJsonObject& frame) {
    const QJsonValue id = frame.value("id");
    return id.isString() ? id.toString() : QString::number(id.toDouble(), 'f', 0);
}
}  // namespace

HoldingTransport::HoldingTransport(devserver::ChatCore& core)
    : inner_(std::make_unique<devserver::InProcessTransport>(core)) {
    connect(inner_.get(), &SdkTransport::opened, this, &SdkTransport::opened);
    connect(inner_.get(), &SdkTransport::failed, this, &SdkTransport::failed);
    connect(inner_.get(), &SdkTransport::closed, this, &SdkTransport::closed);
    connect(inner_.get(), &SdkTransport::frameReceived, this, &HoldingTransport::received);
}

void HoldingTransport::sendFrame(const QByteArray& frame) {
    const QJsonObject request = QJsonDocument::fromJson(frame).object();
    // The ID is noted before the frame is passed on, in case the answer arrives during the send.
    // The server still carries out the request.
    if (!heldOp_.isEmpty() && request.value("op").toString() == heldOp_) heldIds_.insert(idOf(request));
    inner_->sendFrame(frame);
}

void HoldingTransport::received(const QByteArray& frame) {
    const QJsonObject answer = QJsonDocument::fromJson(frame).object();
    // Removing the ID makes the hold work once per request; frames without an ID pass straight
    // through.
    if (answer.contains("id") && heldIds_.remove(idOf(answer))) {
        held_.append(frame);
        return;
    }
    Q_EMIT frameReceived(frame);
}

void HoldingTransport::release() {
    heldOp_.clear();
    // The list is emptied before emitting, so a receiver that sends again cannot change the frames
    // being looped over.
    const QByteArrayList frames = std::exchange(held_, {});
    for (const QByteArray& frame : frames) Q_EMIT frameReceived(frame);
}

void ContactsFixture::SetUp() {
    core_ = openAliceCore();
    ASSERT_TRUE(core_);

    devserver::ChatCore* core = core_.get();
    // Follows the newest transport and turns null when the client destroys it.
    QPointer<HoldingTransport>* link = &aliceLink_;
    alice_ = std::make_unique<ChatSdk>([core, link]() -> std::unique_ptr<SdkTransport> {
        auto transport = std::make_unique<HoldingTransport>(*core);
        *link = transport.get();
        return transport;
    });
    setImSdkForTests(alice_.get());

    container_ = std::make_unique<ProviderContainer>();
    installContactsState(container_.get());
}

void ContactsFixture::TearDown() {
    drain();
    container_.reset();
    drain();
    // The global pointer is cleared before the client it refers to is destroyed.
    setImSdkForTests(nullptr);
    alice_.reset();
    core_.reset();
    drain();
    ImStateHolders::registered() = ImStateHolders{};
    AuthSessionHooks::registered().loadContacts = {};
    ShellNeighbours::reset();
    UserStorage::instance().removeLoginInfo();
}

void ContactsFixture::signInAlice() {
    const SdkCode init = run(alice_->base().initSdk(AppConfig::instance().chatAppId, SDK_LOG_NONE, nullptr));
    ASSERT_EQ(init.code, 0);
    ASSERT_EQ(signInAs(*alice_, *core_, QStringLiteral("alice")).code, 0);
    drain();
}

void ContactsFixture::startListener() {
    ASSERT_TRUE(run(container_->read(iMListenerManagerProvider)->initSDK()));
    ASSERT_EQ(signInAs(*alice_, *core_, QStringLiteral("alice")).code, 0);
    drain();
}

std::unique_ptr<ChatSdk> ContactsFixture::signIn(const QString& userID) {
    return signedInSdk(*core_, AppConfig::instance().chatAppId, userID);
}

void ContactsFixture::drain() {
    // Work done in one round may queue more for the next; advancing by zero keeps the test's time
    // unchanged.
    for (int i = 0; i < 3; ++i) {
        drainEvents();
        clock_->advance(Clock::Ms(0));
    }
}

}  // namespace velora::test
