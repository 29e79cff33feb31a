/*
 * Converts the SDK's friend applications into the form the pages show, and orders them by time.
 */
#include "im/im_managers/contact_application.h"

#include "platform/chat_sdk/sdk_friend.h"

#include <algorithm>

namespace velora {

ContactApplication ContactApplication::fromSdkFriendApplication(const SdkFriendApplication& application) {
    ContactApplication a;
    a.userID = application.userID;
    a.nickname = application.nickname;
    a.faceUrl = application.faceUrl;
    // An empty wording stays absent, so readers need to test just the optional.
    if (!application.addWording.isEmpty()) a.addWording = application.addWording;
    // The SDK's seconds become milliseconds: 1700 is passed on as 1700000.
    if (application.addTime != 0) a.addTime = QDateTime::fromMSecsSinceEpoch(application.addTime * 1000);
    a.type = application.type;
    return a;
}

void ContactApplication::sortNewestFirst(QList<ContactApplication>& applications) {
    const auto millis = [](const ContactApplication& a) { return a.addTime ? a.addTime->toMSecsSinceEpoch() : 0; };
    // The stable sort keeps applications with equal times, or with none, in their given order.
    std::stable_sort(applications.begin(), applications.end(),
                     [&millis](const ContactApplication& a, const ContactApplication& b) {
                         return millis(a) > millis(b);
                     });
}

}  // namespace velora
