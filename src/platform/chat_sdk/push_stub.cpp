/*
 * Keeps the registration state and the listener list, with nothing that delivers a message.
 * Registering and unregistering change the state at once, while the answer follows from the event
 * loop, so isRegistered() is already up to date before the awaited code arrives.
 */
#include "platform/chat_sdk/push_stub.h"

#include "platform/chat_sdk/sdk_awaiters.h"

#include <algorithm>

namespace velora {

QString OfflinePushMessage::toLogText() const {
    return QStringLiteral("OfflinePushMessage{msgID=%1, title=%2 chars, desc=%3 chars, ext=%4 chars}")
        .arg(msgID)
        .arg(title.size())
        .arg(desc.size())
        .arg(ext.size());
}

OfflinePush& OfflinePush::instance() {
    static OfflinePush push;
    return push;
}

QCoro::Task<SdkCode> OfflinePush::registerPush(ClickCallback onNotificationClicked) {
    registered_ = true;
    onClicked_ = std::move(onNotificationClicked);  // kept, never called: nothing is pushed here
    SdkPostedResume resume;
    co_await resume;
    co_return SdkCode{};
}

QCoro::Task<SdkCode> OfflinePush::unRegisterPush() {
    registered_ = false;
    onClicked_ = nullptr;
    SdkPostedResume resume;
    co_await resume;
    co_return SdkCode{};
}

// Null and repeated listeners are ignored, so one removal is enough. The pointers are not owned.
void OfflinePush::addPushListener(OfflinePushListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void OfflinePush::removePushListener(OfflinePushListener* listener) {
    // Removing an unknown listener leaves the list as it was.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace velora
