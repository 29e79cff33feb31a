#pragma once

#include <QString>

namespace velora {

// Chinese time texts from seconds since the epoch, in local time. "Now" comes
// from the Clock.
class TimeFormatter {
public:
    static QString formatConversationTime(qint64 seconds);
    static QString formatMessageTime(qint64 seconds);
    static QString formatSystemNotificationTime(qint64 seconds);
};

}  // namespace velora
